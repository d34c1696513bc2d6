// What the look over a demo (check.h) and its summary share: the demo's command lines with
// their places, the verbs, and where the timeline first runs a block and an Exit.
#pragma once

#include "player/core/check.h"
#include "player/core/layers.h"
#include "player/core/verbs.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

class TDemo;

// Collects warnings up to the limit and counts the rest.
class TWarnings {
public:
    // False once the limit is reached: the caller then only counts, and spares itself the
    // making of the text.
    bool Wanted() {
        if (list_.size() < kMaxDemoWarnings) {
            return true;
        }
        ++omitted_;
        return false;
    }
    void Add(int32_t line, std::string text) { list_.push_back({line, std::move(text)}); }

    std::vector<TDemoWarning> Take() {
        if (omitted_ > 0) {
            list_.push_back({0, std::to_string(omitted_) + " more warning" +
                                    (omitted_ == 1 ? "" : "s") + " like these not shown"});
        }
        return std::move(list_);
    }

private:
    std::vector<TDemoWarning> list_;
    size_t omitted_ = 0;
};

// A command line of the project and where it stands.
struct TSite {
    const std::string* Text;
    int32_t Line;
    int32_t Layer; // -1: a start-up command (the data stack)
};

// Every non-empty command line: the start-up commands, then each layer's content, in file order.
std::vector<TSite> Sites(const TDemo& demo);

// Ticks as seconds: 4800 -> "30 s", 2580 -> "16.125 s".
std::string Seconds(int64_t ticks);
// Seconds with up to three decimals: 80.2 -> "80.2 s", 32.026122 -> "32.026 s".
std::string SecondsOf(double seconds);

// The first position at which a layer runs in `block`, or -1 when the timeline never stands
// inside it.
int64_t FirstRunPosition(const TDemoBlock& block);

// An Exit line in a layer and the first position at which the timeline runs it.
struct TExitOnTimeline {
    int32_t Line;
    int32_t Layer;
    int64_t Position;
};

// Every Exit line that the timeline runs, in file order; none that runs only at load.
std::vector<TExitOnTimeline> ExitsOnTimeline(const TDemo& demo, const std::vector<TSite>& sites);

// Sets summary.End, EndTick, EndLayer and EndLine: where the first Exit that can run is reached,
// from the layers' blocks and the DoStack and Call lines between them.
void FindEnd(const TDemo& demo, const std::vector<TSite>& sites, TDemoSummary& summary);
