/*
 * Works out, without running a command, when each layer's lines can run, and from that where the
 * demo ends. Sites flattens the start-up commands and the layers' content into one list. Reach
 * turns the DoStack and Call lines in it into edges between layers and walks them from the
 * start-up commands and from the layers' own blocks. FindEnd and ExitsOnTimeline look up the layer
 * of an Exit line in that result, SummarizeDemo adds the counts, and SummaryLine puts them into
 * words. Positions stay in ticks until Seconds formats them.
 */
#include "player/core/check_sites.h"

#include "player/core/demo.h"
#include "player/core/interpreter.h"
#include "player/core/timeline.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

namespace {

// Layers run from position 40 on (no layer runs at 0 and 20), in steps of 20 ticks.

// When each layer's lines run: from its own blocks, and through the DoStack and Call lines that
// reach it.
struct TReach {
    std::vector<int64_t> earliest; // per layer: first position its lines run at, or -1
    std::vector<bool> atLoad;      // per layer: its lines run while the demo loads
};

// Two walks over the same edges: one marks what runs at load, the other gives each layer its
// earliest position. Both visit a layer once, so the cost stays linear in layers and edges, and
// layers that run each other in a circle do not loop.
TReach Reach(const TDemo& demo, const std::vector<TSite>& sites) {
    const int32_t layerCount = demo.Layers->Count() + 1;
    TReach reach;
    reach.earliest.assign(static_cast<size_t>(layerCount), -1);
    reach.atLoad.assign(static_cast<size_t>(layerCount), false);

    // DoStack runs a layer's lines whatever its blocks; Call only where its own block covers
    // the position, where the timeline runs it anyway - except at load, at position 0.
    std::vector<std::vector<int32_t>> doStack(static_cast<size_t>(layerCount));
    // Needed for the load walk alone: on the timeline a Call adds no position that the target's
    // own blocks do not give already.
    std::vector<std::vector<int32_t>> callAtZero(static_cast<size_t>(layerCount));
    std::vector<int32_t> loadRoots;
    for (const TSite& site : sites) {
        const TCommandParts parts = SplitCommand(*site.Text);
        const bool isDoStack = VerbOf(parts.FirstWord) == TVerb::DoStack;
        if (!isDoStack && VerbOf(parts.FirstWord) != TVerb::Call) {
            continue;
        }
        const int32_t target = demo.Layers->IndexOf(parts.SecondWord);
        // A name that matches no layer adds no edge, and neither does a Call whose target has no
        // block covering position 0.
        if (target == -1 || (!isDoStack && demo.Layers->Items(target).BlockAt(0) == -1)) {
            continue;
        }
        if (site.Layer == -1) {
            loadRoots.push_back(target);
        } else {
            (isDoStack ? doStack : callAtZero)[static_cast<size_t>(site.Layer)].push_back(target);
        }
    }

    // At load: what the start-up commands run, and what that runs in turn.
    std::vector<int32_t> pending = loadRoots;
    while (!pending.empty()) {
        const int32_t layer = pending.back();
        pending.pop_back();
        // A layer can be pending more than once, or reach itself through DoStack; the mark ends
        // both cases.
        if (reach.atLoad[static_cast<size_t>(layer)]) {
            continue;
        }
        reach.atLoad[static_cast<size_t>(layer)] = true;
        for (const auto* edges : {&doStack, &callAtZero}) {
            const auto& next = (*edges)[static_cast<size_t>(layer)];
            pending.insert(pending.end(), next.begin(), next.end());
        }
    }

    // On the timeline: each layer from its own blocks, then through DoStack from the layer
    // that runs earliest (layers taken in the order of their own first position).
    std::vector<std::pair<int64_t, int32_t>> starts;
    for (int32_t l = 0; l < layerCount; ++l) {
        const TDemoLayer& layer = demo.Layers->Items(l);
        int64_t first = -1;
        // The blocks need not be in time order, so the smallest position of them all is kept.
        // BlockCount() is the last index, hence the inclusive bound; the placeholder block 0..0
        // gives -1 and leaves the layer without a start of its own.
        for (int32_t b = 0; b <= layer.BlockCount(); ++b) {
            const int64_t position = FirstRunPosition(layer.Blocks()[b]);
            if (position != -1 && (first == -1 || position < first)) {
                first = position;
            }
        }
        if (first != -1) {
            starts.emplace_back(first, l);
        }
    }
    // The order is what makes a single visit enough: the first root to reach a layer is also the
    // earliest. If layer A starts at 40 and has a DoStack to B, whose own block starts at 200, B
    // gets 40 and is skipped when its own turn comes.
    std::sort(starts.begin(), starts.end());
    for (const auto& [position, root] : starts) {
        pending.assign(1, root);
        while (!pending.empty()) {
            const int32_t layer = pending.back();
            pending.pop_back();
            if (reach.earliest[static_cast<size_t>(layer)] != -1) {
                continue;
            }
            reach.earliest[static_cast<size_t>(layer)] = position;
            const auto& next = doStack[static_cast<size_t>(layer)];
            pending.insert(pending.end(), next.begin(), next.end());
        }
    }
    return reach;
}

} // namespace

std::string Seconds(int64_t ticks) {
    return SecondsOf(TicksToSeconds(ticks));
}

std::string SecondsOf(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    std::string out = text;
    // "%.3f" leaves a decimal point in the text, so the trimming stops there and keeps the zeros
    // of the whole part: "30.000" becomes "30." and then "30", while "16.125" stays as it is.
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.') {
        out.pop_back();
    }
    return out + " s";
}

// The start is raised to the first layer position and rounded up to a whole step; the end is
// inclusive. With steps of 20, a block 50..70 first runs at 60, while 41..59 falls between two
// steps and gives -1, as does a block that ends before it starts. The 64-bit arithmetic keeps the
// rounding from overflowing near the top of the 32-bit range.
int64_t FirstRunPosition(const TDemoBlock& block) {
    int64_t position = std::max<int64_t>(block.StartPos, kFirstLayerPosition);
    position = (position + kTicksPerStep - 1) / kTicksPerStep * kTicksPerStep;
    return position <= block.EndPos ? position : -1;
}

// The sites point into the demo's own strings, so the list is valid only while the demo lives and
// its commands stay unchanged.
std::vector<TSite> Sites(const TDemo& demo) {
    std::vector<TSite> sites;
    for (size_t i = 0; i < demo.DataStack.size(); ++i) {
        if (!demo.DataStack[i].empty()) {
            const int32_t line = i < demo.DataStackLines.size() ? demo.DataStackLines[i] : 0;
            sites.push_back({&demo.DataStack[i], line, -1});
        }
    }
    for (int32_t l = 0; l <= demo.Layers->Count(); ++l) {
        const TDemoLayer& layer = demo.Layers->Items(l);
        for (int32_t c = 0; c <= layer.ContentCount(); ++c) {
            if (!layer.Content()[c].empty()) {
                sites.push_back({&layer.Content()[c], layer.ContentLine(c), l});
            }
        }
    }
    return sites;
}

std::vector<TExitOnTimeline> ExitsOnTimeline(const TDemo& demo, const std::vector<TSite>& sites) {
    const TReach reach = Reach(demo, sites);
    std::vector<TExitOnTimeline> exits;
    for (const TSite& site : sites) {
        if (site.Layer == -1 || VerbOf(SplitCommand(*site.Text).FirstWord) != TVerb::Exit) {
            continue;
        }
        // -1 here means that neither a block nor a DoStack chain brings the timeline to this
        // layer, even if its lines run at load.
        const int64_t position = reach.earliest[static_cast<size_t>(site.Layer)];
        if (position != -1) {
            exits.push_back({site.Line, site.Layer, position});
        }
    }
    return exits;
}

void FindEnd(const TDemo& demo, const std::vector<TSite>& sites, TDemoSummary& summary) {
    const TReach reach = Reach(demo, sites);
    summary.End = TDemoSummary::TEnd::Never;
    for (const TSite& site : sites) {
        if (VerbOf(SplitCommand(*site.Text).FirstWord) != TVerb::Exit) {
            continue;
        }
        const bool atLoad = site.Layer == -1 || reach.atLoad[static_cast<size_t>(site.Layer)];
        if (atLoad) {
            // The first Exit at load wins for good: it replaces a position found earlier, and the
            // test below lets no position replace it.
            if (summary.End != TDemoSummary::TEnd::AtLoad) {
                summary.End = TDemoSummary::TEnd::AtLoad;
                summary.EndLayer = site.Layer == -1 ? "" : demo.Layers->Items(site.Layer).LayerName;
                summary.EndLine = site.Line;
            }
            continue;
        }
        const int64_t position = reach.earliest[static_cast<size_t>(site.Layer)];
        // The strict comparison keeps the Exit that comes first in file order when two share a
        // position.
        if (position != -1 &&
            (summary.End == TDemoSummary::TEnd::Never ||
             (summary.End == TDemoSummary::TEnd::AtPosition && position < summary.EndTick))) {
            summary.End = TDemoSummary::TEnd::AtPosition;
            // The cast loses nothing, as the position never exceeds the 32-bit end of the block it
            // came from.
            summary.EndTick = static_cast<int32_t>(position);
            summary.EndLayer = demo.Layers->Items(site.Layer).LayerName;
            summary.EndLine = site.Line;
        }
    }
}

TDemoSummary SummarizeDemo(const TDemo& demo) {
    const std::vector<TSite> sites = Sites(demo);
    TDemoSummary summary;
    summary.Layers = demo.Layers->Count() + 1;
    // Count() is 0 both for no instance and for one, so Empty() has to tell them apart.
    summary.Instances = demo.Instances->Empty() ? 0 : demo.Instances->Count() + 1;
    for (int32_t l = 0; l <= demo.Layers->Count(); ++l) {
        const TDemoLayer& layer = demo.Layers->Items(l);
        // A layer that was given no block still holds the placeholder, which must not be counted.
        if (!layer.Blocks().Used()) {
            continue;
        }
        summary.Blocks += layer.BlockCount() + 1;
        for (int32_t b = 0; b <= layer.BlockCount(); ++b) {
            // A block that the timeline never stands in does not lengthen the demo, however late
            // its end.
            if (FirstRunPosition(layer.Blocks()[b]) != -1) {
                summary.LastTick = std::max(summary.LastTick, layer.Blocks()[b].EndPos);
            }
        }
    }
    std::set<std::string> models;
    for (const TSite& site : sites) {
        const TCommandParts parts = SplitCommand(*site.Text);
        // The first word must be something other than a verb, so that loadModel stands where a
        // method name does. The set compares the whole rest of the line, so the same text in
        // several commands counts once.
        if (parts.SecondWord == "loadModel" && !IsVerb(parts.FirstWord)) {
            models.insert(parts.Rest);
        }
    }
    summary.Models = static_cast<int32_t>(models.size());
    FindEnd(demo, sites, summary);
    return summary;
}

std::string SummaryLine(const std::string& file, const TDemoSummary& summary) {
    const auto count = [](int32_t n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    std::string line =
        file + ": " + count(summary.Layers, "layer") + ", " + count(summary.Blocks, "block") +
        ", " + count(summary.Instances, "instance") + ", " + count(summary.Models, "model") + "; ";
    line += summary.LastTick >= 0 ? "the timeline runs to " + Seconds(summary.LastTick)
                                  : "no block of the timeline ever runs";
    // Built for each outcome but used only when an Exit is reached; an empty layer name selects
    // the start-up wording.
    const std::string where =
        " (Exit " +
        (summary.EndLayer.empty() ? std::string("in the start-up commands")
                                  : "in layer '" + summary.EndLayer + "'") +
        (summary.EndLine > 0 ? ", line " + std::to_string(summary.EndLine) : "") + ")";
    switch (summary.End) {
    case TDemoSummary::TEnd::AtLoad:
        line += "; it ends after its first frame" + where;
        break;
    case TDemoSummary::TEnd::AtPosition:
        line += "; it ends at " + Seconds(summary.EndTick) + where;
        break;
    case TDemoSummary::TEnd::Never:
        line += "; no Exit is reached: it plays until Escape";
        break;
    }
    return line;
}
