// What the player tells a demo's author at load: the mistakes real authors make, each with the
// line it stands on, each said once; and the place of a fatal reading error.
#include "player/core/check.h"
#include "player/core/demo.h"
#include "tests/core/core_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A clean demo; the numbers are its line numbers. Every case below changes a few lines.
const std::vector<std::string> kClean = {
    "version2",    //  1
    "1",           //  2
    "0",           //  3 the last start-up command
    "0",           //  4
    "rec alpha 1", //  5 the start-up command
    "",            //  6
    "",            //  7
    "plugins\\",   //  8
    "",            //  9
    "Check Demo",  // 10
    "1",           // 11 two layers
    "main",        // 12
    "1",           // 13 two content lines
    "0",           // 14 one block
    "0",           // 15 one block-content name
    "rec alpha 2", // 16
    "rec draw 3",  // 17
    "0",           // 18 block start
    "1600",        // 19 block end (10 s)
    "rec",         // 20 block content
    "end",         // 21
    "0",           // 22
    "0",           // 23
    "-1",          // 24
    "Exit",        // 25
    "1600",        // 26
    "1700",        // 27
    "0",           // 28 one instance
    "rec",         // 29
    "recorder",    // 30
};

// Ends each element with a newline, the last one too, so element i stands on line i + 1 of the
// written file. The line numbers in the expected warnings rest on this.
std::string Text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The tests below start from kClean or from a list of lines of their own and compare exact text,
// so a change to the wording of a warning, or a line added to kClean, has to be carried into the
// expected strings here.
class LoadTimeWarnings : public DemoFolderTest {
protected:
    // Loads `lines` as demo.dmo and returns what the load said on stderr, line by line.
    std::vector<std::string> Load(const std::vector<std::string>& lines) {
        // LoadProject gets the bare name, because the warnings begin with the name as it was
        // passed: "demo.dmo:17", not a path into the test's folder.
        dir.Write("demo.dmo", Text(lines));
        TDemo demo;
        // The capture spans the load alone. Load is for projects that can be read: an exception
        // from LoadProject would leave before GetCapturedStderr ends the capture, and the tests of
        // fatal errors below call LoadProject themselves.
        testing::internal::CaptureStderr();
        demo.LoadProject("demo.dmo");
        std::vector<std::string> said;
        std::istringstream err(testing::internal::GetCapturedStderr());
        // getline drops the newline, so each element is one whole warning; a load that prints
        // nothing gives an empty vector, which the tests of correct demos compare with.
        for (std::string line; std::getline(err, line);) {
            said.push_back(line);
        }
        return said;
    }
};

// The baseline for the cases below: if kClean itself drew a warning, a line told for a changed
// copy could no longer be put down to the change.
TEST_F(LoadTimeWarnings, CleanDemoSaysNothing) {
    EXPECT_EQ(Load(kClean), std::vector<std::string>{});
}

// A mistake an author makes: the lines of the clean demo it changes, and all the load says.
struct MistakeCase {
    const char* mistake;
    // Numbers count from 1 in kClean as it stands, before any text is split, and must be in
    // ascending order, since the changes are applied from the back.
    std::vector<std::pair<int, std::string>> changes; // line number, new text ("\n" splits)
    std::string methodList;                           // empty: the recorder's own
    std::vector<std::string> said;                    // each exactly once, in this order
};
const MistakeCase kMistakes[] = {
    {"a method the plug-in does not list",
     {{17, "rec drawx 3"}},
     "",
     {"quorin: demo.dmo:17: instance 'rec' (plug-in 'plugins\\recorder') has no method "
      "'drawx'; did you mean 'draw'?"}},
    {"a method that is nothing like a listed one",
     {{17, "rec paint 3"}},
     "",
     {"quorin: demo.dmo:17: instance 'rec' (plug-in 'plugins\\recorder') has no method "
      "'paint'; its methods are: alpha beta draw draw2"}},
    {"an instance name in the wrong case",
     {{16, "Rec alpha 2"}},
     "",
     {"quorin: demo.dmo:16: 'Rec' is no instance: neither the instance section nor a Create "
      "declares it; did you mean 'rec'?"}},
    {"an instance name one letter off, in the start-up commands",
     {{5, "recc alpha 1"}},
     "",
     {"quorin: demo.dmo:5: 'recc' is no instance: neither the instance section nor a Create "
      "declares it; did you mean 'rec'?"}},
    {"an instance nobody declared, in the block content",
     {{20, "cubes"}},
     "",
     {"quorin: demo.dmo:20: block content: 'cubes' is no instance: neither the instance "
      "section nor a Create declares it"}},
    {"a block whose end is before its start",
     {{18, "1600"}, {19, "160"}},
     "",
     {"quorin: demo.dmo:18: block 0 of layer 'main' (1600 to 160) ends at 1 s before it "
      "starts at 10 s: it never runs"}},
    {"two blocks of one layer that overlap",
     {{14, "1"}, {19, "1600\n800\n2000"}},
     "",
     {"quorin: demo.dmo:20: block 1 of layer 'main' (800 to 2000) overlaps block 0 of layer "
      "'main' (0 to 1600): where both cover the position, only block 0 counts"}},
    {"the instance count one too low",
     {{28, "-1"}},
     "",
     {"quorin: demo.dmo:5: 'rec' is no instance: neither the instance section nor a Create "
      "declares it",
      "quorin: demo.dmo:29: 2 lines follow the instance section and are never read: is a "
      "count one too low?"}},
    {"exit in lower case",
     {{25, "exit"}},
     "",
     {"quorin: demo.dmo:25: 'exit' is no verb: verbs are case-sensitive; did you mean "
      "'Exit'?",
      "quorin: demo.dmo: no Exit is ever reached, so the demo plays until Escape: put Exit "
      "in a layer with a block the timeline reaches"}},
    {"the Exit block reversed",
     {{26, "1700"}, {27, "1600"}},
     "",
     {"quorin: demo.dmo:26: block 0 of layer 'end' (1700 to 1600) ends at 10 s before it "
      "starts at 10.625 s: it never runs",
      "quorin: demo.dmo: no Exit is ever reached, so the demo plays until Escape: put Exit "
      "in a layer with a block the timeline reaches"}},
    {"tabs between words",
     {{16, "rec\talpha 2"}, {17, "rec draw\t3"}},
     "",
     {"quorin: demo.dmo:16: a tab in \"rec\\talpha 2\": only spaces separate the words of a "
      "command, and a tab is part of its word",
      "quorin: demo.dmo:17: a tab in \"rec draw\\t3\": only spaces separate the words of a "
      "command, and a tab is part of its word"}},
    {"a method name on one of the method list's two ignored lines",
     {},
     "Recording plug-in\nalpha\nbeta\ndraw\ndraw2\n",
     {"quorin: demo.dmo:29: plug-in 'plugins\\recorder': its method list "
      "plugins/recorder.inf names 'alpha' on line 2, but the first two lines are ignored: "
      "method names start on line 3",
      "quorin: demo.dmo:5: instance 'rec' (plug-in 'plugins\\recorder') has no method "
      "'alpha'; its methods are: beta draw draw2"}},
    {"a Call of a layer name one letter off",
     {{17, "Call mian"}},
     "",
     {"quorin: demo.dmo:17: Call: 'mian' is no layer; did you mean 'main'?"}},
    {"a command indented by a space",
     {{16, " rec alpha 2"}},
     "",
     {"quorin: demo.dmo:16: \" rec alpha 2\" begins with a space: its first word is empty, "
      "so it does nothing"}},
    {"a model loaded in a layer, which runs every frame (the start-up one is right)",
     {{5, "rec loadModel data\\a.3ds"}, {17, "rec loadModel data\\b.3ds"}},
     "Recording plug-in\n\nalpha\nbeta\ndraw\ndraw2\nloadModel\n",
     {"quorin: demo.dmo:17: loadModel in layer 'main' runs every frame its block covers: "
      "load the model once in the header's data stack and draw it here"}},
    {"two spaces after the instance name",
     {{17, "rec  draw 3"}},
     "",
     {"quorin: demo.dmo:17: two spaces after 'rec' leave the method name empty: no method "
      "is called"}},
};

TEST_F(LoadTimeWarnings, EachMistakeIsToldOnceWithItsLine) {
    for (const MistakeCase& c : kMistakes) {
        SCOPED_TRACE(c.mistake);
        // The plug-in's files outlast a single pass of the loop, so a case with its own method
        // list installs it here, and the recorder's usual list is put back at the end of the pass.
        // Without that, later cases would be checked against the wrong method names.
        if (!c.methodList.empty()) {
            InstallPlugin("recorder", "recorder", c.methodList);
        }
        // A fresh copy for each case, so that no change carries over into the next one.
        std::vector<std::string> lines = kClean;
        // From the last line up, so that a change that adds lines moves none of the others.
        for (auto it = c.changes.rbegin(); it != c.changes.rend(); ++it) {
            lines[static_cast<size_t>(it->first - 1)] = it->second;
        }
        // Makes one element per file line again after the changes. "1600\n800\n2000" becomes three
        // elements, and an empty string stays one empty element, which matters because blank
        // header lines hold a place in the format.
        std::vector<std::string> split;
        for (const std::string& line : lines) {
            for (size_t start = 0;;) {
                const size_t end = line.find('\n', start);
                // When no newline is left, end is npos and end - start is more than what remains,
                // so substr takes the rest of the text; the loop then stops after that last piece.
                split.push_back(line.substr(start, end - start));
                if (end == std::string::npos) {
                    break;
                }
                start = end + 1;
            }
        }
        const std::vector<std::string> said = Load(split);
        std::vector<std::string> expected;
        // Goes through what was said, not what was wanted, so the result keeps the order and the
        // repeats of the load: a warning that is missing, told twice or out of order makes the two
        // lists differ. Lines that match no wanted one are not compared and show only in the
        // failure message.
        for (const std::string& line : said) {
            for (const std::string& wanted : c.said) {
                if (line == wanted) {
                    expected.push_back(line);
                }
            }
        }
        EXPECT_EQ(expected, c.said) << "all that was said:\n" << testing::PrintToString(said);
        if (!c.methodList.empty()) {
            InstallPlugin("recorder", "recorder");
        }
    }
}

// Counts in this format are last indexes, so "1" announces the two start-up commands, and the -1
// in the record of 'quit' gives it no block. Its Exit counts as reached only because the check
// follows DoStack from 'main', whose block runs from 0 to 1600. The final -1 leaves the instance
// section empty. The file also begins without "version2", straight at the header's flag.
TEST_F(LoadTimeWarnings, CreateDeclaresAnInstanceAndLayersReachedByDoStackCanExit) {
    // The instance comes from the start-up commands; Exit sits in a layer without blocks that a
    // running layer reaches with DoStack.
    const std::vector<std::string> lines = {"1",
                                            "1",
                                            "0",
                                            "SelectPlugin recorder",
                                            "Create made",
                                            "",
                                            "",
                                            "plugins\\",
                                            "",
                                            "T",
                                            "1",
                                            "main",
                                            "0",
                                            "0",
                                            "-1",
                                            "DoStack quit",
                                            "0",
                                            "1600",
                                            "quit",
                                            "0",
                                            "-1",
                                            "-1",
                                            "Exit",
                                            "-1"};
    EXPECT_EQ(Load(lines), std::vector<std::string>{});
}

// The header announces no start-up command (-1), one layer (0) and 300 content lines (299),
// followed by the layer's one block and no instances, so every ghost name is undeclared.
TEST_F(LoadTimeWarnings, TooManyWarningsEndWithACount) {
    std::vector<std::string> lines = {"1", "-1", "0",    "",    "",  "plugins\\", "",
                                      "T", "0",  "main", "299", "0", "-1"};
    // A different name on each line, so that no warning repeats another.
    for (int i = 0; i < 300; ++i) {
        lines.push_back("ghost" + std::to_string(i) + " draw");
    }
    lines.insert(lines.end(), {"0", "1600", "-1"});
    const std::vector<std::string> said = Load(lines);
    // An assertion that stops the test, since back() on an empty vector would be undefined. The
    // 300 unknown names and the missing Exit make 301 warnings; 201 untold leaves 100 told, plus
    // the closing count line. The 201 below therefore has to change whenever kMaxDemoWarnings
    // does.
    ASSERT_EQ(said.size(), kMaxDemoWarnings + 1);
    EXPECT_EQ(said.back(), "quorin: demo.dmo: 201 more warnings like these not shown");
}

// The box keeps saying "I/O error 106"; the detail says where, what and what was found.
TEST_F(LoadTimeWarnings, FatalReadingErrorNamesItsPlace) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> changes;
        std::string detail;
    };
    const Case cases[] = {
        {"a version line in the wrong case",
         {{1, "Version2"}},
         "demo.dmo:1: expected a whole number (the header's first number, a flag), found "
         "\"Version2\""},
        {"a content count one too high", // the block's start is taken as a content line
         {{13, "2"}},
         "demo.dmo:20: expected a whole number (the end of a block of layer 'main', whose "
         "record begins on line 12), found \"rec\""},
        {"a layer count one too high",
         {{11, "2"}},
         "demo.dmo:29: expected a whole number (the last index of the content lines of layer "
         "'0', whose record begins on line 28), found \"rec\""},
        {"a word where the instance count stands",
         {{28, "rec"}},
         "demo.dmo:28: expected a whole number (the last instance index), found \"rec\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = kClean;
        for (const auto& [line, text] : c.changes) {
            lines[static_cast<size_t>(line - 1)] = text;
        }
        dir.Write("demo.dmo", Text(lines));
        // A new demo for each case, as a load that throws may leave the object partly filled.
        TDemo demo;
        try {
            demo.LoadProject("demo.dmo");
            ADD_FAILURE() << "loaded";
        } catch (const TIOError& error) {
            // The code and the text of what() are the same for all the cases; only Detail() tells
            // them apart.
            EXPECT_EQ(error.Code(), 106);
            EXPECT_STREQ(error.what(), "I/O error 106");
            EXPECT_EQ(error.Detail(), c.detail);
        }
    }
}

TEST_F(LoadTimeWarnings, MissingMethodListNamesTheFileAndTheInstance) {
    std::filesystem::remove(dir / "plugins" / "recorder.inf");
    dir.Write("demo.dmo", Text(kClean));
    TDemo demo;
    try {
        demo.LoadProject("demo.dmo");
        ADD_FAILURE() << "loaded";
    } catch (const TIOError& error) {
        EXPECT_EQ(error.Code(), 2);
        EXPECT_EQ(error.Detail(), "demo.dmo:29: the method list of plug-in 'plugins\\recorder': "
                                  "cannot read plugins/recorder.inf: not found");
    }
}

TEST(DemoSummary, SaysWhatTheDemoHoldsAndWhereItEnds) {
    // A new TDemo already holds one layer, hence "1 layer" here and the Rename of layer 0 below
    // instead of an AddLayer.
    TDemo demo;
    EXPECT_EQ(SummaryLine("demo.dmo", SummarizeDemo(demo)),
              "demo.dmo: 1 layer, 0 blocks, 0 instances, 0 models; no block of the timeline ever "
              "runs; no Exit is reached: it plays until Escape");

    // Three loads of two different files: the summary counts distinct models, so it says 2.
    demo.AddStackItem("models loadModel data\\a.3ds", 5);
    demo.AddStackItem("models loadModel data\\b.3ds", 6);
    demo.AddStackItem("models loadModel data\\a.3ds", 7);
    demo.Layers->Rename(0, "show");
    demo.Layers->Items(0).AddBlock({0, 5120});
    demo.Layers->AddLayer("end");
    // The second argument is the source line that the summary quotes for this Exit.
    demo.Layers->Items(1).AddContent("Exit", 40);
    demo.Layers->Items(1).AddBlock({2580, 5120});
    // This block lies after the Exit, yet its end sets the length of the timeline: 9100 / 160 =
    // 56.875 s. The demo's end comes from the start of the layer's first block, 2580 / 160 =
    // 16.125 s.
    demo.Layers->Items(1).AddBlock({9000, 9100});
    EXPECT_EQ(SummaryLine("demo.dmo", SummarizeDemo(demo)),
              "demo.dmo: 2 layers, 3 blocks, 0 instances, 2 models; the timeline runs to "
              "56.875 s; it ends at 16.125 s (Exit in layer 'end', line 40)");

    demo.AddStackItem("DoStack end", 8);
    EXPECT_EQ(SummaryLine("demo.dmo", SummarizeDemo(demo)),
              "demo.dmo: 2 layers, 3 blocks, 0 instances, 2 models; the timeline runs to "
              "56.875 s; it ends after its first frame (Exit in layer 'end', line 40)");
}

} // namespace
