#include "player/core/demo.h"
#include "player/core/project.h"
#include "player/core/text_file.h"
#include "tests/core/core_fixture.h"

#include <gtest/gtest.h>

namespace {

// A demo with one recorder instance "rec" and the layers given in the file's layer-section
// syntax.
class Scheduler : public DemoFolderTest {
protected:
    void Load(const std::string& layerSection) {
        auto file = TTextFile::FromBytes(layerSection);
        demo.Layers->AddLayers(ReadLayerSection(*file));
        demo.SetPluginPath("plugins\\");
        demo.Instances->AddInstance("recorder", "rec");
        demo.Platform.Ticks = [this] { return now; };
        demo.StartClock();
    }
    std::string Frame(int32_t position, uint32_t ms = 1000) {
        ClearLog("recorder");
        now = ms;
        demo.UpdateClock();
        demo.SetPosition(position);
        demo.RunAllLayers();
        return LogOf("recorder");
    }
    uint32_t now = 0;
    TDemo demo;
};

TEST_F(Scheduler, BlockInfoThenContentWhileCovered) {
    Load("0\nmain\n1\n0\n2\nrec alpha a\nrec beta b\n16\n160\nrec\n\nrec\n");
    EXPECT_EQ(Frame(16), "getBlockInfo(100,1000,1000)\n"
                         "getBlockInfo(100,1000,1000)\n"
                         "ExecuteDLL(alpha)\nalpha(a)\nExecuteDLL(beta)\nbeta(b)\n");
    EXPECT_EQ(Frame(160, 7), "getBlockInfo(100,1000,7)\ngetBlockInfo(100,1000,7)\n"
                             "ExecuteDLL(alpha)\nalpha(a)\nExecuteDLL(beta)\nbeta(b)\n");
    EXPECT_EQ(Frame(15), ""); // not covered: not even block information
    EXPECT_EQ(Frame(161), "");
}

TEST_F(Scheduler, BoundsInMillisecondsRoundHalfToEven) {
    Load("0\nmain\n-1\n4\n0\n1\n1\n2\n2\n3\n3\n6\n6\n10\n10\nrec\n");
    const struct {
        int32_t ticks;
        const char* expected;
    } cases[] = {{1, "getBlockInfo(6,6,0)\n"},
                 {2, "getBlockInfo(12,12,0)\n"},
                 {3, "getBlockInfo(19,19,0)\n"},
                 {6, "getBlockInfo(38,38,0)\n"},
                 {10, "getBlockInfo(62,62,0)\n"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Frame(c.ticks, 0), c.expected) << c.ticks;
    }
}

TEST_F(Scheduler, LayersRunInOrderAndOnlyTheirFirstCoveringBlockCounts) {
    Load("1\nfirst\n0\n1\n-1\nrec alpha 1\n0\n100\n50\n200\n"
         "second\n0\n0\n-1\nrec beta 2\n90\n95\n");
    EXPECT_EQ(Frame(92), "ExecuteDLL(alpha)\nalpha(1)\nExecuteDLL(beta)\nbeta(2)\n");
    EXPECT_EQ(Frame(150), "ExecuteDLL(alpha)\nalpha(1)\n");
}

TEST_F(Scheduler, CallRunsTheFirstLayerOfThatNameInPlace) {
    Load("2\nmain\n2\n0\n-1\nrec alpha before\nCall shared\nrec alpha after\n0\n1000\n"
         "shared\n0\n0\n-1\nrec beta one\n2000\n3000\n"
         "shared\n0\n0\n-1\nrec beta two\n0\n1000\n");
    // The first "shared" is not covered at 500, so the call runs nothing; the second one is
    // never considered by Call but runs on its own as a layer.
    EXPECT_EQ(Frame(500), "ExecuteDLL(alpha)\nalpha(before)\nExecuteDLL(alpha)\nalpha(after)\n"
                          "ExecuteDLL(beta)\nbeta(two)\n");
}

TEST_F(Scheduler, DoStackIgnoresBlocks) {
    Load("1\nmain\n0\n0\n-1\nDoStack hidden\n0\n1000\n"
         "hidden\n0\n0\n-1\nrec beta h\n5000\n6000\n");
    EXPECT_EQ(Frame(40), "ExecuteDLL(beta)\nbeta(h)\n");
}

TEST_F(Scheduler, LayerCallingItselfRunsOncePerPass) {
    Load("0\nloop\n2\n0\n-1\nrec alpha x\nCall loop\nDoStack loop\n0\n1000\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Frame(40), "ExecuteDLL(alpha)\nalpha(x)\n");
    EXPECT_EQ(Frame(60), "ExecuteDLL(alpha)\nalpha(x)\n");
    const std::string err = testing::internal::GetCapturedStderr();
    // One report for the layer, not one per frame or per call.
    EXPECT_EQ(err, "quorin: layer 'loop' runs itself again (through Call or DoStack); the inner "
                   "run is skipped\n");
}

TEST_F(Scheduler, CycleThroughTwoLayersEnds) {
    Load("1\na\n1\n0\n-1\nrec alpha a\nCall b\n0\n1000\n"
         "b\n1\n0\n-1\nrec beta b\nDoStack a\n0\n1000\n");
    testing::internal::CaptureStderr();
    // a, then b inside it (whose DoStack a is dropped); then b as a layer, with a inside it.
    EXPECT_EQ(Frame(40), "ExecuteDLL(alpha)\nalpha(a)\nExecuteDLL(beta)\nbeta(b)\n"
                         "ExecuteDLL(beta)\nbeta(b)\nExecuteDLL(alpha)\nalpha(a)\n");
    testing::internal::GetCapturedStderr();
}

// A layer section of `count` layers L0, L1, ..., each covering positions 0 to 100000 and
// running "rec alpha <its number>" and then "<verb> L<the next number>", the verb taken in turn
// from `verbs`.
std::string Chain(int count, const std::vector<std::string>& verbs) {
    std::string text = std::to_string(count - 1) + "\n";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "L" + n + "\n1\n0\n-1\nrec alpha " + n + "\n" +
                verbs[static_cast<size_t>(i) % verbs.size()] + " L" + std::to_string(i + 1) +
                "\n0\n100000\n";
    }
    return text;
}

size_t Count(const std::string& log, const std::string& call) {
    size_t count = 0;
    for (size_t at = log.find(call); at != std::string::npos; at = log.find(call, at + 1)) {
        ++count;
    }
    return count;
}

// 50,000 layers each running the next by Call or DoStack in turn (a made-up project to exhaust
// the stack): the chain is cut at the depth limit, once said.
TEST_F(Scheduler, ChainsDeeperThanTheLimitAreCut) {
    constexpr int kLayers = 50000;
    constexpr int kDepth = TDemo::MaxLayerDepth;
    Load(Chain(kLayers, {"Call", "DoStack"}));
    demo.SetPosition(40);
    testing::internal::CaptureStderr();
    const struct {
        const char* entry;
        int first; // the layer the chain starts at
    } entries[] = {{"Call L0", 0}, {"DoStack L0", 0}, {"Call L1", 1}};
    for (const auto& e : entries) {
        ClearLog("recorder");
        demo.RunCommand(e.entry);
        const std::string log = LogOf("recorder");
        EXPECT_EQ(Count(log, "alpha("), static_cast<size_t>(kDepth)) << e.entry;
        // The deepest layer run is the limit's number of layers down the chain.
        const std::string deepest = "alpha(" + std::to_string(e.first + kDepth - 1) + ")\n";
        EXPECT_EQ(log.substr(log.size() - std::min(log.size(), deepest.size())), deepest)
            << e.entry;
    }
    // Said once for the run, though the limit was met three times.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quorin: layers calling layers (Call, DoStack) nest deeper than " +
                  std::to_string(kDepth) + " levels at layer 'L" + std::to_string(kDepth) +
                  "'; deeper calls are skipped\n");
}

// Every layer of a chain active: each runs once on its own and once for every layer before it
// that reaches it within the depth limit.
TEST_F(Scheduler, EveryLayerOfAChainRunsAsOftenAsTheChainsReachingIt) {
    constexpr int kLayers = 300;
    constexpr int kDepth = TDemo::MaxLayerDepth;
    Load(Chain(kLayers, {"Call"}));
    testing::internal::CaptureStderr();
    const std::string log = Frame(40);
    testing::internal::GetCapturedStderr();
    for (const int layer : {0, 1, 100, kDepth - 1, kDepth, kLayers - 1}) {
        EXPECT_EQ(Count(log, "alpha(" + std::to_string(layer) + ")\n"),
                  static_cast<size_t>(std::min(layer + 1, kDepth)))
            << "layer " << layer;
    }
}

TEST_F(Scheduler, BlockContentWithASpaceSplitsInTheInterpreter) {
    Load("0\nmain\n-1\n0\n0\n0\n100\nrec extra\n");
    EXPECT_EQ(Frame(50, 1000), "getBlockInfo(extra0,625,1000)\n");
}

// The matrix stacks a frame's layers leave. The recorder stands in for a plug-in that pushes:
// "alpha push" / "alpha pop" move the modelview stack, "alpha proj" the projection stack, as the
// platform would report them; every frame starts again from depth 1.
TEST_F(Scheduler, ALayerThatLeavesMatricesPushedIsToldOnce) {
    struct Case {
        const char* what;
        std::string layers;
        std::string said; // after three frames
    };
    const std::string pushed =
        " leaves matrices pushed (the modelview stack at depth 2 at the end of the frame): is a "
        "pop missing? Every frame starts again from depth 1\n";
    const Case cases[] = {
        {"a push alone", "0\norb\n0\n0\n-1\nrec alpha push\n0\n100\n",
         "quorin: layer 'orb'" + pushed},
        {"a push and its pop in one layer",
         "0\norb\n1\n0\n-1\nrec alpha push\nrec alpha pop\n0\n100\n", ""},
        {"a push in one layer, its pop in a later one",
         "1\nopen\n0\n0\n-1\nrec alpha push\n0\n100\nclose\n0\n0\n-1\nrec alpha pop\n0\n100\n", ""},
        {"paired, then a push alone in a third layer",
         "2\nopen\n0\n0\n-1\nrec alpha push\n0\n100\nclose\n0\n0\n-1\nrec alpha pop\n0\n100\n"
         "gem\n0\n0\n-1\nrec alpha push\n0\n100\n",
         "quorin: layer 'gem'" + pushed},
        {"the first of two layers that push, though a layer that runs nothing follows",
         "2\nfirst\n0\n0\n-1\nrec alpha push\n0\n100\nsecond\n0\n0\n-1\nrec alpha push\n0\n100\n"
         "later\n0\n0\n-1\nrec alpha pop\n500\n600\n",
         "quorin: layer 'first' leaves matrices pushed (the modelview stack at depth 3 at the end "
         "of the frame): is a pop missing? Every frame starts again from depth 1\n"},
        {"a push in a layer that DoStack runs: the timeline's layer is named",
         "1\nmain\n0\n0\n-1\nDoStack hidden\n0\n100\nhidden\n0\n0\n-1\nrec alpha push\n500\n600\n",
         "quorin: layer 'main'" + pushed},
        {"the projection stack", "0\nsky\n0\n0\n-1\nrec alpha proj\n0\n100\n",
         "quorin: layer 'sky' leaves matrices pushed (the projection stack at depth 2 at the end "
         "of the frame): is a pop missing? Every frame starts again from depth 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDemo local; // nothing told for the case before
        local.Layers->AddLayers(ReadLayerSection(*TTextFile::FromBytes(c.layers)));
        local.SetPluginPath("plugins\\");
        local.Instances->AddInstance("recorder", "rec");
        local.Platform.MatrixDepths = [this] {
            const std::string log = LogOf("recorder");
            TMatrixDepths depths;
            depths.Modelview += static_cast<int32_t>(Count(log, "alpha(push)\n")) -
                                static_cast<int32_t>(Count(log, "alpha(pop)\n"));
            depths.Projection += static_cast<int32_t>(Count(log, "alpha(proj)\n"));
            return depths;
        };
        testing::internal::CaptureStderr();
        for (int frame = 0; frame < 3; ++frame) {
            ClearLog("recorder");
            local.SetPosition(50);
            local.RunAllLayers();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    }
}

} // namespace
