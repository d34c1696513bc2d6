/*
 * Checks how one line of project text becomes calls into a plug-in. SplitCommand is tested alone
 * on a table of lines. The fixture then gives a TDemo one recorder instance named rec, feeds
 * command lines through RunCommand and compares the log the plug-in kept. Because that log belongs
 * to the library and outlives single calls, it is cleared before each group of lines.
 */
#include "player/core/demo.h"
#include "player/core/interpreter.h"
#include "tests/core/core_fixture.h"

#include <gtest/gtest.h>

namespace {

// Single spaces split the line, so two in a row or one at the start give an empty word. Later
// spaces are dropped from the rest: "cube draw 1,2 3" leaves "1,23". A tab does not split.
TEST(SplitCommand, WordsAndRest) {
    const struct {
        const char* line;
        const char* first;
        const char* second;
        const char* rest;
    } cases[] = {
        {"cube draw 1,2 3", "cube", "draw", "1,23"},
        {"Exit", "Exit", "", ""},
        {"a  b c", "a", "", "bc"},
        {" x y", "", "x", "y"},
        {"a ", "a", "", ""},
        {"a b ", "a", "b", ""},
        {"a\tb c", "a\tb", "c", ""},
        {"m draw 1 2", "m", "draw", "12"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const TCommandParts parts = SplitCommand(c.line);
        EXPECT_EQ(parts.FirstWord, c.first) << '"' << c.line << '"';
        EXPECT_EQ(parts.SecondWord, c.second) << '"' << c.line << '"';
        EXPECT_EQ(parts.Rest, c.rest) << '"' << c.line << '"';
    }
}

class Interpreter : public DemoFolderTest {
protected:
    // The path must be set before AddInstance, which loads the library from it. Clearing the log
    // drops the InitDLL line of that load.
    Interpreter() {
        demo.SetPluginPath("plugins\\");
        demo.Instances->AddInstance("recorder", "rec");
        ClearLog("recorder");
    }
    std::string Run(std::initializer_list<const char*> lines) {
        ClearLog("recorder");
        for (const char* line : lines) {
            demo.RunCommand(line);
        }
        return LogOf("recorder");
    }
    TDemo demo;
};

TEST_F(Interpreter, InstanceCalls) {
    EXPECT_EQ(Run({"rec alpha 1, 2"}), "ExecuteDLL(alpha)\nalpha(1,2)\n");
    EXPECT_EQ(Run({"rec draw"}), "ExecuteDLL(draw)\ndraw()\n");
    EXPECT_EQ(Run({"rec"}), "ExecuteDLL()\n");              // instance name alone
    EXPECT_EQ(Run({"rec gamma 3"}), "ExecuteDLL(gamma)\n"); // not listed: no method
    EXPECT_EQ(Run({"rec  alpha"}), "ExecuteDLL()\n");       // second word empty
    // None of these names an instance: names are case-sensitive, and "Init" is here just an
    // unknown first word.
    EXPECT_EQ(Run({"Rec alpha", "nobody alpha", "", "Init rec"}), "");
}

TEST_F(Interpreter, VerbsAreCaseSensitiveAndComeFirst) {
    demo.Instances->AddInstance("recorder", "Call");
    demo.Instances->AddInstance("recorder", "exit");
    ClearLog("recorder");
    EXPECT_EQ(Run({"Call alpha"}), ""); // the verb wins: the instance is unreachable
    EXPECT_EQ(Run({"exit alpha"}), "ExecuteDLL(alpha)\nalpha()\n");
    EXPECT_FALSE(demo.ExitRequested);
    demo.RunCommand("Exit now please");
    EXPECT_TRUE(demo.ExitRequested);
}

TEST_F(Interpreter, SendBlockInfoReachesGetBlockInfo) {
    EXPECT_EQ(Run({"SendBlockInfo rec 100,1000,1000", "SendBlockInfo nobody 1"}),
              "getBlockInfo(100,1000,1000)\n");
}

TEST_F(Interpreter, SelectPluginAndCreate) {
    InstallPlugin("recorder", "second");
    demo.RunCommand("SelectPlugin second");
    demo.RunCommand("Create made");
    demo.RunCommand("Create rec"); // taken name: ignored
    EXPECT_EQ(demo.SelectedPlugin, "second");
    // rec holds index 0, so the new instance gets 1. Count() is the last index, hence 1 for two
    // instances.
    ASSERT_EQ(demo.Instances->IndexOf("made"), 1);
    EXPECT_EQ(demo.Instances->Items(1).PluginName, "second");
    EXPECT_EQ(LogOf("second"), "InitDLL(0)\n");
    EXPECT_EQ(demo.Instances->Count(), 1);
}

TEST_F(Interpreter, NothingRunsWhileInactive) {
    demo.Active = false;
    EXPECT_EQ(Run({"rec alpha", "Exit"}), "");
    EXPECT_FALSE(demo.ExitRequested);
}

} // namespace
