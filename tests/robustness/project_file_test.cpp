// The project file and method-list readers on damaged input. Reading from memory has one
// failure only: a malformed integer, fatal error 106. A file cut anywhere else still loads.
#include "player/core/demo.h"
#include "player/core/plugin.h"
#include "player/core/project.h"
#include "player/core/text_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RobustnessProject : public ::testing::Test {
protected:
    // Reads `text` as LoadProject reads a project file, with plug-in loading pointed at a
    // folder that does not exist. Returns the fatal error code, or 0.
    static int Read(const std::string& text) {
        TDemo demo;
        try {
            TProject project = ReadProjectText(text);
            project.PluginPath = "no-such-plugin-folder/";
            demo.Build(project);
        } catch (const TIOError& fatal) {
            return fatal.Code();
        }
        EXPECT_EQ(demo.DataStack.size(), static_cast<size_t>(demo.StackLast) + 1);
        return 0;
    }
};

// The cube-field demo of the file-format description, as a version-2 file with CR LF line ends.
const char* const kCubeField =
    "version2\r\n1\r\n0\r\n0\r\nSelectPlugin prismlawn\r\n\r\n\r\nplugins\\\r\n\r\nCube Field\r\n"
    "1\r\nbackground\r\n0\r\n0\r\n-1\r\ncubes draw 16\r\n0\r\n3200\r\n"
    "main\r\n-1\r\n0\r\n0\r\n160\r\n1600\r\ncubes\r\n0\r\ncubes\r\nprismlawn\r\n";

TEST_F(RobustnessProject, EveryPrefixLoadsUnlessItCutsANumberToASign) {
    const std::string whole = kCubeField;
    ASSERT_EQ(Read(whole), 0);
    for (size_t size = 0; size < whole.size(); ++size) {
        const std::string prefix = whole.substr(0, size);
        // A cut inside "version2" leaves a first line that is read as the header's first
        // number; "-1" cut after its sign leaves a run that is no number. Every other cut
        // reads on, with what is missing as 0 and empty.
        const bool cutVersionLine = size > 0 && size < 8;
        const bool cutAfterSign = !prefix.empty() && prefix.back() == '-';
        const int expected = cutVersionLine || cutAfterSign ? 106 : 0;
        EXPECT_EQ(Read(prefix), expected) << "prefix of " << size << " bytes";
    }
}

TEST_F(RobustnessProject, HostileCountsAndNumbers) {
    struct Case {
        const char* what;
        std::string text;
        int fatal;
    };
    const Case cases[] = {
        {"huge counts with nothing behind them", "1\n2147483647\n0\n\n\n\n\n\n2147483647\n", 0},
        {"huge layer counts", "0\n-1\n0\n\n\n\n\n\n0\nL\n2147483647\n2147483647\n2147483647\n", 0},
        {"most negative counts", "0\n-2147483648\n0\n\n\n\n\n\n-2147483648\n-2147483648\n", 0},
        {"hexadecimal beyond 32 bits", "$100000000\n", 106},
        {"decimal beyond 32 bits", "2147483648\n", 106},
        {"prefix with no digits", "0x\n", 106},
        {"sign with no digits", "+\n", 106},
        {"number run into letters", "12abc\n", 106},
        {"control bytes and an end-of-file mark", "\x01\x02\x03 1\n\x1A garbage", 0},
        {"nothing at all", "", 0},
        {"only line ends", std::string(10000, '\n'), 0},
        {"only carriage returns", std::string(10000, '\r'), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.text), c.fatal) << c.what;
    }
}

TEST(RobustnessMethodList, NamesNeverHoldLineEndsAndSkipBlankLines) {
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"empty file", "", {}},
        {"only the two ignored lines", "a\nb", {}},
        {"lone carriage returns are dropped", "a\nb\n\rdr\raw\r\n \n\r\r\n", {"draw"}},
        {"a name on the last line without a line end", "a\nb\nx\n\ny", {"x", "y"}},
        {"an end-of-file mark ends the list", "a\nb\nx\n\x1Ay\n", {"x"}},
        {"two spaces make a name", "a\nb\n  \n", {"  "}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TTextFile> file = TTextFile::FromBytes(c.text);
        EXPECT_EQ(ReadMethodNames(*file), c.names) << c.what;
    }
}

} // namespace
