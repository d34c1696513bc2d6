// The table of options against what is made of it and what is written beside it: the parser
// takes every option of the table in the runs the table names and refuses it in the others,
// --help lists them all, the usage text and the manual page name the same options and values,
// and the messages of malformed command lines, word for word.

#include "player/tools/option_table.h"
#include "player/tools/options.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Joined(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        line += (line.empty() ? "" : " ") + arg;
    }
    return line;
}

// A value of the kind `value` that the option takes.
std::string GoodValue(const TOptionEntry& entry) {
    switch (entry.value) {
    case TOptionValue::None:
        return "";
    case TOptionValue::Seconds:
        return "1.5";
    case TOptionValue::SecondsRange:
        return "1:2";
    case TOptionValue::Number:
        return "2";
    case TOptionValue::Size:
        return "64x48";
    case TOptionValue::FrameRange:
        return "0:9";
    case TOptionValue::Word:
        return "music";
    case TOptionValue::Address:
        return "localhost:1400";
    case TOptionValue::Folder:
    case TOptionValue::Files:
        return "out";
    }
    return "";
}

// The option, with a good value when it takes one.
std::vector<std::string> Given(const TOptionEntry& entry) {
    if (entry.value == TOptionValue::None) {
        return {entry.name};
    }
    return {entry.name, GoodValue(entry)};
}

// The smallest command line of each kind of run.
struct RunLine {
    TRunKind run;
    std::vector<std::string> args;
};
const RunLine kRunLines[] = {
    {kPlayRun, {}},
    {kEditRun, {"--edit"}},
    {kCaptureRun, {"--capture", "frames", "--fps", "25"}},
    {kCheckRun, {"--check"}},
    {kFolderRun, {"--bundle"}},
};

// The options whose presence picks the kind of run: added to a plain play, they change it.
bool PicksTheRun(const TOptionEntry& entry) {
    for (const TOptionId id : {TOptionId::Edit, TOptionId::Capture, TOptionId::Check,
                               TOptionId::NewDemo, TOptionId::Bundle}) {
        if (entry.id == id) {
            return true;
        }
    }
    return false;
}

TEST(OptionTableTest, EntriesAreWhole) {
    std::set<std::string> names;
    for (const TOptionEntry& entry : OptionTable()) {
        const std::string name = entry.name;
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second) << "twice in the table";
        EXPECT_EQ(&OptionEntry(entry.id), &entry);
        EXPECT_EQ(FindOptionEntry(name), &entry);
        ASSERT_GT(name.size(), 2u);
        EXPECT_EQ(name.substr(0, 2), "--");
        EXPECT_EQ(name.find_first_not_of("-abcdefghijklmnopqrstuvwxyz", 2), std::string::npos);
        EXPECT_EQ(*entry.valueName == '\0', entry.value == TOptionValue::None);
        EXPECT_EQ(*entry.wants == '\0', entry.value == TOptionValue::None);
        EXPECT_NE(entry.scope & kEveryRun, 0u);
        // Only --convert's own command line is read apart.
        EXPECT_EQ(entry.apply == nullptr, entry.scope == kConvertRun);
    }
    EXPECT_EQ(FindOptionEntry("--nothing"), nullptr);
    EXPECT_EQ(FindOptionEntry("windowed"), nullptr);
}

// Each option is taken in every run its scope names, with a value of its kind, and refused in
// every other run (--convert's own options are read apart, below).
TEST(OptionTableTest, TheParserTakesEachOptionInTheRunsOfItsScopeOnly) {
    for (const TOptionEntry& entry : OptionTable()) {
        if (entry.scope == kConvertRun) {
            continue;
        }
        for (const RunLine& line : kRunLines) {
            if (line.run == kPlayRun && PicksTheRun(entry)) {
                continue;
            }
            std::vector<std::string> args = line.args;
            const std::vector<std::string> option = Given(entry);
            args.insert(args.end(), option.begin(), option.end());
            SCOPED_TRACE(Joined(args));
            const ParsedOptions parsed = ParseOptions(args);
            if ((entry.scope & line.run) == 0) {
                EXPECT_EQ(parsed.action, OptionsAction::Error);
                continue;
            }
            ASSERT_NE(parsed.action, OptionsAction::Error) << parsed.error;
            if (entry.id == TOptionId::Help || entry.id == TOptionId::Version) {
                EXPECT_EQ(parsed.action, entry.id == TOptionId::Help ? OptionsAction::Help
                                                                     : OptionsAction::Version);
            } else {
                EXPECT_EQ(parsed.run, line.run);
            }
        }
    }
}

// Each option picks its run alone, or with what it needs.
TEST(OptionTableTest, OptionsThatPickARunPickIt) {
    const std::pair<std::vector<std::string>, TRunKind> cases[] = {
        {{}, kPlayRun},
        {{"--edit"}, kEditRun},
        {{"--capture", "frames", "--fps", "25"}, kCaptureRun},
        {{"--check"}, kCheckRun},
        {{"--bundle"}, kFolderRun},
        {{"--new-demo", "mine"}, kFolderRun},
        {{"--convert", "demo.dmo", "demo.toml"}, kConvertRun},
    };
    for (const auto& [args, run] : cases) {
        SCOPED_TRACE(Joined(args));
        const ParsedOptions parsed = ParseOptions(args);
        ASSERT_NE(parsed.action, OptionsAction::Error) << parsed.error;
        EXPECT_EQ(parsed.run, run);
    }
}

TEST(OptionTableTest, EveryOptionSaysWhenItsValueIsMissingOrUnwanted) {
    for (const TOptionEntry& entry : OptionTable()) {
        if (entry.scope == kConvertRun) {
            continue;
        }
        const std::string name = entry.name;
        const ParsedOptions parsed =
            ParseOptions({entry.value == TOptionValue::None ? name + "=yes" : name});
        EXPECT_EQ(parsed.action, OptionsAction::Error) << name;
        EXPECT_EQ(parsed.error,
                  "option '" + name + "' " +
                      (entry.value == TOptionValue::None ? "takes no value" : "needs a value"));
    }
}

// A malformed value of each kind is refused with what the option wants and what it got.
TEST(OptionTableTest, EveryOptionSaysWhatItsValueMustBe) {
    const std::pair<TOptionValue, std::vector<std::string>> malformed[] = {
        {TOptionValue::Seconds, {"soon", "-1", "1e3", ""}},
        {TOptionValue::SecondsRange, {"2:1", "3", ":", ""}},
        {TOptionValue::Number, {"many", "-2", "99999", "1.5", ""}},
        {TOptionValue::Size, {"wide", "0x10", "10x", ""}},
        {TOptionValue::FrameRange, {"9:1", "5", "a:b", ""}},
        {TOptionValue::Word, {"sometimes", "MUSIC", ""}},
        {TOptionValue::Address, {"localhost:99999", "localhost:port"}},
        {TOptionValue::Folder, {""}},
    };
    int checked = 0;
    for (const TOptionEntry& entry : OptionTable()) {
        for (const auto& [kind, values] : malformed) {
            if (kind != entry.value) {
                continue;
            }
            for (const std::string& value : values) {
                const std::string arg = std::string(entry.name) + "=" + value;
                const ParsedOptions parsed = ParseOptions({arg});
                EXPECT_EQ(parsed.action, OptionsAction::Error) << arg;
                const std::string wants = std::string(entry.name) + " wants " + entry.wants;
                EXPECT_EQ(parsed.error,
                          kind == TOptionValue::Folder ? wants : wants + " (got '" + value + "')");
            }
            ++checked;
        }
    }
    // Every option with a value but --convert's has a kind above.
    for (const TOptionEntry& entry : OptionTable()) {
        bool listed = entry.value == TOptionValue::None || entry.value == TOptionValue::Files;
        for (const auto& [kind, values] : malformed) {
            listed = listed || kind == entry.value;
        }
        EXPECT_TRUE(listed) << entry.name;
    }
    EXPECT_GT(checked, 0);
}

TEST(OptionTableTest, HelpListsEveryOptionInTheOrderOfTheTable) {
    const std::string help = HelpText("QuorinPlayerSmall");
    size_t from = 0;
    for (const TOptionEntry& entry : OptionTable()) {
        SCOPED_TRACE(entry.name);
        if (*entry.help == '\0') {
            // Told in another option's lines.
            EXPECT_NE(help.find(entry.name), std::string::npos);
            continue;
        }
        std::string head = std::string("\n  ") + entry.name;
        if (entry.value != TOptionValue::None) {
            head += std::string(" ") + entry.valueName;
        }
        const size_t at = help.find(head + " ", from);
        ASSERT_NE(at, std::string::npos);
        // The first line of the text starts in the same column for every option.
        EXPECT_EQ(help.find_first_not_of(' ', at + head.size()), at + 25);
        const std::string lines = entry.help;
        const std::string first = lines.substr(0, lines.find('\n'));
        EXPECT_EQ(help.substr(at + 25, first.size() + 1), first + "\n");
        from = at + 1;
    }
}

// The usage shown under an error names every option that does something, with its value.
TEST(OptionTableTest, UsageNamesEveryOptionWithItsValue) {
    const std::string usage = UsageText("QuorinPlayerSmall");
    for (const TOptionEntry& entry : OptionTable()) {
        if (entry.id == TOptionId::Help || entry.id == TOptionId::Version) {
            continue;
        }
        std::string named = entry.name;
        if (entry.value != TOptionValue::None) {
            named += std::string(" ") + entry.valueName;
        }
        EXPECT_NE(usage.find(named), std::string::npos) << named;
    }
}

// The "--word"s of a text: the options it names.
std::set<std::string> OptionsNamedIn(const std::string& text) {
    std::set<std::string> named;
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        const size_t end = text.find_first_not_of("-abcdefghijklmnopqrstuvwxyz", at + 2);
        if (end > at + 2) {
            named.insert(text.substr(at, end - at));
        }
    }
    return named;
}

// roff writes a minus as "\-".
std::string FromRoff(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\-") == 0) {
            ++i;
        }
        plain += text[i];
    }
    return plain;
}

std::string ManualPage() {
    return testing_support::ReadFile(testing_support::SourceDir() / "docs/QuorinPlayerSmall.1");
}

// The manual page's OPTIONS section lists the options of the table, in its order, each with
// the name of its value: ".TP", then ".B --switch" or ".BI --option \" VALUE\"".
TEST(OptionTableTest, ManualPageListsTheOptionsOfTheTable) {
    const std::string manual = ManualPage();
    const size_t section = manual.find("\n.SH OPTIONS\n");
    ASSERT_NE(section, std::string::npos);
    std::istringstream lines(manual.substr(section + 1));
    std::vector<std::string> listed;
    std::string line;
    std::getline(lines, line);
    for (bool entry = false; std::getline(lines, line) && line.rfind(".SH ", 0) != 0;) {
        if (entry && line.rfind(".I ", 0) != 0) {
            std::string head = FromRoff(line);
            if (head.rfind(".BI ", 0) == 0) {
                // ".BI --start \" SECONDS\"": the option, then its value in quotes.
                const size_t quote = head.find(" \" ");
                ASSERT_NE(quote, std::string::npos) << line;
                head = head.substr(4, quote - 4) + " " +
                       head.substr(quote + 3, head.size() - quote - 4);
            } else {
                ASSERT_EQ(head.rfind(".B ", 0), 0u) << line;
                head = head.substr(3);
            }
            listed.push_back(head);
        }
        entry = line == ".TP";
    }
    std::vector<std::string> table;
    for (const TOptionEntry& entry : OptionTable()) {
        if (*entry.help != '\0') {
            table.push_back(entry.value == TOptionValue::None
                                ? std::string(entry.name)
                                : std::string(entry.name) + " " + entry.valueName);
        }
    }
    EXPECT_EQ(listed, table);
}

// What the help, the usage, the manual page and the messages mention is an option of the table.
TEST(OptionTableTest, TextsNameOnlyOptionsOfTheTable) {
    const std::pair<const char*, std::string> texts[] = {
        {"help", HelpText("QuorinPlayerSmall")},
        {"usage", UsageText("QuorinPlayerSmall")},
        {"manual page", FromRoff(ManualPage())},
        {"a message", ParseOptions({"--check", "--capture", "out"}).error},
        {"a message", ParseOptions({"--capture", "out"}).error},
        {"a message", ParseOptions({"--rocket", "host:1"}).error},
    };
    for (const auto& [what, text] : texts) {
        ASSERT_FALSE(text.empty()) << what;
        for (const std::string& named : OptionsNamedIn(text)) {
            EXPECT_NE(FindOptionEntry(named), nullptr) << named << " in the " << what;
        }
    }
}

TEST(OptionTableTest, ConvertReadsTwoFilesAndForceInAnyOrder) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"--convert", "demo.dmo", "demo.toml"}, false},
        {{"--convert", "--force", "demo.dmo", "demo.toml"}, true},
        {{"--convert", "demo.dmo", "--force", "demo.toml"}, true},
        {{"--convert", "demo.dmo", "demo.toml", "--force"}, true},
    };
    for (const auto& [args, force] : cases) {
        SCOPED_TRACE(Joined(args));
        const ParsedOptions parsed = ParseOptions(args);
        ASSERT_EQ(parsed.action, OptionsAction::Convert) << parsed.error;
        EXPECT_EQ(parsed.options.convertFrom, "demo.dmo");
        EXPECT_EQ(parsed.options.convertTo, "demo.toml");
        EXPECT_EQ(parsed.options.force, force);
    }
    // After --convert every other word is a file, an option's name too.
    const ParsedOptions words = ParseOptions({"--convert", "--windowed", "--help"});
    ASSERT_EQ(words.action, OptionsAction::Convert) << words.error;
    EXPECT_EQ(words.options.convertFrom, "--windowed");
    EXPECT_EQ(words.options.convertTo, "--help");
}

// Malformed command lines and the one message each gets, word for word. Where a line has
// several faults, the message names the first argument that cannot be read; else the first
// option (in the order of the table) that does not go with the run; but --new-demo and
// --bundle name the first option of the command line that plays.
TEST(OptionTableTest, MalformedCommandLinesGetTheirMessage) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1", "--start"}, "unknown option '--bogus'"},
        {{"-w"}, "unknown option '-w'"},
        {{"---windowed"}, "unknown option '---windowed'"},
        {{"--Windowed"}, "unknown option '--Windowed'"},
        {{"--force"}, "unknown option '--force'"},
        {{"demo", "--convert", "a", "b"}, "unknown option '--convert'"},
        {{"--convert=a", "b"}, "unknown option '--convert'"},
        {{"--convert", "a"},
         "--convert takes two project files, FROM and TO (and --force to "
         "replace TO)"},
        {{"--convert", "a", "b", "c", "--force"},
         "--convert takes two project files, FROM and TO (and --force to replace TO)"},
        {{"--windowed=no"}, "option '--windowed' takes no value"},
        {{"--windowed", "--start"}, "option '--start' needs a value"},
        {{"one", "two"}, "only one demo folder can be given ('two')"},
        {{"--", "one", "--two"}, "only one demo folder can be given ('--two')"},
        {{"--fps=x", "--bogus"}, "--fps wants a whole number from 1 to 1000 (got 'x')"},
        {{"--size", "0x1"},
         "--size wants WIDTHxHEIGHT in pixels, such as 1920x1080, each from 1 "
         "to 32768 (got '0x1')"},
        {{"--capture="}, "--capture wants a folder name"},
        {{"--help", "--start=x"}, "--start wants seconds, such as 12 or 1.5 (got 'x')"},
        {{"--rocket", "host:1"},
         "--rocket names the sync editor of edit mode: it goes with --edit"},
        {{"--check", "--rocket", "host:1"},
         "--rocket names the sync editor of edit mode: it goes with --edit"},
        {{"--check", "--edit", "--capture", "out"},
         "--check reads a demo without playing it; it cannot capture one"},
        {{"--check", "--clock", "music", "--edit"},
         "--check reads a demo without playing it; --edit does not go with it"},
        {{"--check", "--fps", "2", "--loop", "1:2"},
         "--check reads a demo without playing it; --loop does not go with it"},
        {{"--check", "--bundle"}, "--check reads a demo; --bundle does not go with it"},
        {{"--check", "--new-demo", "d", "--bundle"},
         "--check reads a demo; --new-demo does not go with it"},
        {{"--check", "--jobs", "2"}, "--jobs only applies to a capture (--capture OUT)"},
        {{"--bundle", "--start", "2", "--windowed"},
         "--bundle plays nothing; --start does not go with it"},
        {{"--bundle", "--new-demo", "d", "--msaa", "0"},
         "--new-demo plays nothing; --msaa does not go with it"},
        {{"--new-demo", "d", "--fps", "2"}, "--new-demo plays nothing; --fps does not go with it"},
        {{"--new-demo", "d", "e"},
         "--new-demo takes its folder as its value; 'e' is one folder too many"},
        {{"--edit", "--fps", "2"}, "--fps only applies to a capture (--capture OUT)"},
        {{"--no-video", "--jobs", "2"}, "--jobs only applies to a capture (--capture OUT)"},
        {{"--capture", "o", "--fps", "2", "--clock", "music", "--edit"},
         "--edit does not apply to a capture, whose frames keep their own clock"},
        {{"--capture", "o", "--loop", "1:2"},
         "--loop does not apply to a capture, whose frames keep their own clock"},
        {{"--capture", "o", "--jobs", "2"}, "--capture needs a frame rate (--fps N)"},
        {{"--capture", "o", "--fps", "1", "--frames", "0:999999999"},
         "--frames 999999999 at 1 frames per second is past 1000000 seconds"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(Joined(args));
        const ParsedOptions parsed = ParseOptions(args);
        EXPECT_EQ(parsed.action, OptionsAction::Error);
        EXPECT_EQ(parsed.error, message);
    }
}

} // namespace
