#include "common/message.h"
#include "player/core/demo.h"
#include "player/core/host_services.h"
#include "player/core/int_text.h"

#include <cmath>

namespace {

// Block bounds travel to plug-ins in milliseconds: ticks × 6.25, rounded half to even (the
// rounding mode the player sets at start). 64 bits, since a huge tick count overflows 32.
std::string TicksToMilliseconds(int32_t ticks) {
    return std::to_string(std::llrint(static_cast<double>(ticks) * 6.25));
}

} // namespace

TDemo::TRunningLayer::TRunningLayer(TDemo& demo, int32_t index) : demo_(demo), index_(index) {
    if (demo_.running_.size() <= static_cast<size_t>(index_)) {
        demo_.running_.resize(static_cast<size_t>(demo_.Layers->Count()) + 1);
    }
    demo_.running_[static_cast<size_t>(index_)] = 1;
    ++demo_.depth_;
}

TDemo::TRunningLayer::~TRunningLayer() {
    demo_.running_[static_cast<size_t>(index_)] = 0;
    --demo_.depth_;
}

void TDemo::RunAllLayers() {
    for (int32_t i = 0; i <= Layers->Count(); ++i) {
        RunLayerAtPosition(i);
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
