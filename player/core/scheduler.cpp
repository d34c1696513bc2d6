#include "common/message.h"
#include "player/core/demo.h"
#include "player/core/host_services.h"
#include "player/core/int_text.h"
#include "player/core/timeline.h"

#include <algorithm>
#include <cmath>

namespace {

// Block bounds travel to plug-ins in milliseconds: ticks × 6.25, rounded half to even (the
// rounding mode the player sets at start). 64 bits, since a huge tick count overflows 32.
std::string TicksToMilliseconds(int32_t ticks) {
    return std::to_string(TicksToMs(ticks));
}

bool Deeper(const TMatrixDepths& depths) {
    return depths.Modelview > 1 || depths.Projection > 1 || depths.Texture > 1;
}

// "the modelview stack at depth 3, the texture stack at depth 2".
std::string DescribeDepths(const TMatrixDepths& depths) {
    std::string text;
    const auto add = [&text](const char* stack, int32_t depth) {
        if (depth > 1) {
            text += (text.empty() ? "the " : ", the ") + std::string(stack) + " stack at depth " +
                    std::to_string(depth);
        }
    };
    add("modelview", depths.Modelview);
    add("projection", depths.Projection);
    add("texture", depths.Texture);
    return text;
}

} // namespace

TDemo::TRunningLayer::TRunningLayer(TDemo& demo, int32_t index) : demo_(demo), index_(index) {
    if (demo_.running_.size() <= static_cast<size_t>(index_)) {
        demo_.running_.resize(static_cast<size_t>(demo_.Layers->Count()) + 1);
    }
    demo_.running_[static_cast<size_t>(index_)] = 1;
    ++demo_.depth_;
    ++demo_.layerRuns_;
}

TDemo::TRunningLayer::~TRunningLayer() {
    demo_.running_[static_cast<size_t>(index_)] = 0;
    --demo_.depth_;
}

void TDemo::RunAllLayers() {
    // Pushes and pops may pair up across layers; what counts is the end of the frame. The stacks
    // are looked at after every layer that ran: the layer after which they were deeper than 1
    // from then on is the one that left them so.
    const bool watch = static_cast<bool>(Platform.MatrixDepths);
    int32_t pushedBy = -1;
    TMatrixDepths depths;
    for (int32_t i = 0; i <= Layers->Count(); ++i) {
        const uint64_t runsBefore = layerRuns_;
        RunLayerAtPosition(i);
        if (watch && layerRuns_ != runsBefore) {
            depths = Platform.MatrixDepths();
            if (!Deeper(depths)) {
                pushedBy = -1;
            } else if (pushedBy == -1) {
                pushedBy = i;
            }
        }
    }
    if (pushedBy != -1 && reportedPushes_.insert(pushedBy).second) {
        Diagnostic("layer '" + Layers->Items(pushedBy).LayerName + "' leaves matrices pushed (" +
                   DescribeDepths(depths) +
                   " at the end of the frame): is a pop missing? Every frame starts again from "
                   "depth 1");
    }
}

void TDemo::RunLayerAtPosition(int32_t index) {
    if (!Active) {
        return;
    }
    const TDemoLayer& layer = Layers->Items(index);
    const int32_t block = layer.BlockAt(Position);
    if (block == -1) {
        return;
    }
    TRunningLayer running(*this, index);
    // Most layers name no instance in their block content: the text is made only when needed.
    std::string info;
    for (int32_t k = 0; k <= layer.BlockContentCount(); ++k) {
        const std::string& name = layer.BlockContent()[k];
        if (name.empty()) {
            continue;
        }
        if (info.empty()) {
            const TDemoBlock& bounds = layer.Blocks()[block];
            info = TicksToMilliseconds(bounds.StartPos) + "," + TicksToMilliseconds(bounds.EndPos) +
                   "," + IntToText(CurrentTime());
        }
        const THostPlaceScope place(layer.BlockContentLine(k));
        RunCommand("SendBlockInfo " + name + " " + info);
    }
    for (int32_t c = 0; c <= layer.ContentCount(); ++c) {
        const THostPlaceScope place(layer.ContentLine(c));
        RunCommand(layer.Content()[c]);
    }
}

bool TDemo::CannotRun(int32_t index) {
    if (static_cast<size_t>(index) < running_.size() && running_[static_cast<size_t>(index)]) {
        // Nothing changes between two passes of a layer within one frame, so running a layer
        // again from inside itself would repeat without end. The inner run is dropped instead.
        if (reportedCycles_.insert(index).second) {
            Diagnostic("layer '" + Layers->Items(index).LayerName +
                       "' runs itself again (through Call or DoStack); the inner run is skipped");
        }
        return true;
    }
    if (depth_ >= MaxLayerDepth) {
        if (!reportedDepth_) {
            reportedDepth_ = true;
            Diagnostic("layers calling layers (Call, DoStack) nest deeper than " +
                       std::to_string(MaxLayerDepth) + " levels at layer '" +
                       Layers->Items(index).LayerName + "'; deeper calls are skipped");
        }
        return true;
    }
    return false;
}

void TDemo::RunLayerByName(const std::string& name) {
    const int32_t index = Layers->IndexOf(name);
    if (index != -1 && !CannotRun(index)) {
        RunLayerAtPosition(index);
    }
}

void TDemo::RunLayerContent(int32_t index) {
    if (CannotRun(index)) {
        return;
    }
    TRunningLayer running(*this, index);
    const TDemoLayer& layer = Layers->Items(index);
    for (int32_t c = 0; c <= layer.ContentCount(); ++c) {
        const THostPlaceScope place(layer.ContentLine(c));
        RunCommand(layer.Content()[c]);
    }
}

void TDemo::RunLayersAtTheirBlocks() {
    for (int32_t i = 0; i <= Layers->Count(); ++i) {
        const TDemoLayer& layer = Layers->Items(i);
        if (!layer.Blocks().Used()) {
            continue; // the placeholder block 0..0 is never reached
        }
        for (int32_t b = 0; b <= layer.BlockCount(); ++b) {
            const TDemoBlock& block = layer.Blocks()[b];
            // Frames stand on multiples of 20 ticks, and positions 0 and 20 run no layer.
            const int64_t first = std::max<int64_t>(40, (int64_t{block.StartPos} + 19) / 20 * 20);
            if (first > block.EndPos) {
                continue;
            }
            const auto position = static_cast<int32_t>(first);
            const int32_t ms = position / 20 * 125;
            SetCurrentTime(ms);
            SetPosition(position);
            HostState().TimeMs = ms;
            Instances->SetTime(ms);
            RunLayerAtPosition(i);
        }
    }
}
