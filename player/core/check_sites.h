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
#include <vector>

class TDemo;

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

// The first position at which a layer runs in `block`, or -1 when the timeline never stands
// inside it.
int64_t FirstRunPosition(const TDemoBlock& block);

// Sets summary.End, EndTick, EndLayer and EndLine: where the first Exit that can run is reached,
// from the layers' blocks and the DoStack and Call lines between them.
void FindEnd(const TDemo& demo, const std::vector<TSite>& sites, TDemoSummary& summary);
