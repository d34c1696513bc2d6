/*
 * Checks how project text is read: numbers through ReadInteger, whole lines through ReadTextLine,
 * and files from disk through OpenProjectFile and TTextFile::Open. The parsing tests pass bytes
 * straight to TTextFile::FromBytes, while the opening tests write into a temporary folder and go
 * by path. Both readers advance the same position inside the file object, so the order of calls in
 * a test decides what the next one returns. Refused input is checked by its error number, taken
 * through IOErrorOf or from a caught TIOError.
 */
#include "player/core/text_file.h"
#include "tests/core/core_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace {

// The integers read one after another from a text, or the fatal error code.
struct IntegerCase {
    const char* name;
    std::string text;
    // Its length also sets how often ReadInteger is called, so a case that reads past the end
    // lists the extra zeros.
    std::vector<int32_t> expected;
};

TEST(ReadInteger, ReadsByTheFileRules) {
    // Hex digits fill the 32 bits as they stand, so $FFFFFFFF gives -1, while a decimal must fit
    // the signed range. The 0x1A text is two literals because a hex escape takes in all hex digits
    // after it: "\x1a4" would be one escape.
    const IntegerCase cases[] = {
        {"plain", "42\n", {42}},
        {"blank lines and leading blanks", "\n\n   \t 7\r\n", {7}},
        {"negative and plus", "-5\n+6\n", {-5, 6}},
        {"trailing words skipped", "12 layers follow\n13\n", {12, 13}},
        {"second number on a line skipped", "1 2\n3\n", {1, 3}},
        {"dollar hex", "$10\n", {16}},
        {"0x hex", "0x10\n", {16}},
        {"x hex, upper case", "X1f\n", {31}},
        {"full 32-bit hex", "$FFFFFFFF\n", {-1}},
        {"extremes", "2147483647\n-2147483648\n", {2147483647, INT32_MIN}},
        {"end of file reads 0", "5", {5, 0, 0}},
        {"CR LF and lone CR", "\r\r8\r\n9", {8, 9}},
        {"0x1A ends the file",
         "3\n\x1a"
         "4\n",
         {3, 0}},
    };
    for (const IntegerCase& c : cases) {
        auto file = TTextFile::FromBytes(c.text);
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            got.push_back(ReadInteger(*file));
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(ReadInteger, MalformedRunsAreFatal106) {
    // A number must end at a blank or a line end, so 12abc is refused rather than read as 12. The
    // long ones lie just outside the range: 2147483648 is one above the largest int32, and
    // $100000000 needs 33 bits.
    const char* bad[] = {"12abc\n",      "abc\n",         "$\n",          "0x\n",  "-\n",
                         "2147483648\n", "-2147483649\n", "$100000000\n", "1.5\n", "Version2\n"};
    for (const char* text : bad) {
        auto file = TTextFile::FromBytes(text);
        EXPECT_EQ(IOErrorOf([&] { ReadInteger(*file); }), 106) << text;
    }
}

TEST(ReadTextLine, TakesWholeLines) {
    // LF alone ends a line, and a CR is dropped wherever it stands, so "lone\rcr" comes back
    // joined as "lonecr". The last line needs no line end.
    auto file = TTextFile::FromBytes("  spaced  \r\nplain\nlone\rcr\n\nlast");
    EXPECT_EQ(ReadTextLine(*file), "  spaced  ");
    EXPECT_EQ(ReadTextLine(*file), "plain");
    EXPECT_EQ(ReadTextLine(*file), "lonecr");
    EXPECT_EQ(ReadTextLine(*file), "");
    EXPECT_EQ(ReadTextLine(*file), "last");
    EXPECT_TRUE(file->AtEnd());
    // Reading past the end gives the same empty string as the blank line above, so only AtEnd
    // tells the two apart.
    EXPECT_EQ(ReadTextLine(*file), "");
}

TEST(ReadInteger, ThenTextLineStartsOnTheNextLine) {
    // ReadInteger must use up the rest of its line, LF included; otherwise the text read next
    // would be " trailing".
    auto file = TTextFile::FromBytes("3 trailing\nname\n");
    EXPECT_EQ(ReadInteger(*file), 3);
    EXPECT_EQ(ReadTextLine(*file), "name");
}

TEST(OpenProjectFile, VersionLineIsOptional) {
    testing_support::TempDir dir;
    // The match is exact: a trailing space or a capital V makes the line ordinary text, which is
    // then the first line read.
    const struct {
        const char* first;
        bool skipped;
    } cases[] = {{"version2", true}, {"version2 ", false}, {"Version2", false}, {"7", false}};
    for (const auto& c : cases) {
        dir.Write("p.dmo", std::string(c.first) + "\n5\n");
        auto file = OpenProjectFile((dir / "p.dmo").string());
        EXPECT_EQ(ReadTextLine(*file), c.skipped ? "5" : c.first) << c.first;
    }
}

// Some editors start a UTF-8 file with a byte-order mark: the file reads as without it, and
// a note says so once for each file, however often it is read.
TEST(OpenProjectFile, AByteOrderMarkAtTheStartIsSkippedWithOneNote) {
    testing_support::TempDir dir;
    const std::string mark = "\xEF\xBB\xBF";
    // The mark counts only when whole and at the very start: c.dmo has it on the second line and
    // d.dmo has two of its three bytes, so both keep their bytes and give no note. A file holding
    // just the mark reads as empty.
    const struct {
        const char* file;
        std::string text;
        const char* firstLine;
        bool told;
    } cases[] = {
        {"a.dmo", mark + "version2\n5\n", "5", true},
        {"b.dmo", mark + "7\r\n5\n", "7", true},
        {"c.dmo", "version2\n" + mark + "5\n",
         "\xEF\xBB\xBF"
         "5",
         false},
        {"d.dmo",
         "\xEF\xBB"
         "7\n",
         "\xEF\xBB"
         "7",
         false},
        {"e.dmo", mark, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dir.Write(c.file, c.text);
        const std::string path = (dir / c.file).string();
        testing::internal::CaptureStderr();
        // The path is opened anew in each round, so the memory of having given the note must
        // outlive a single file object.
        for (int read = 0; read < 3; ++read) {
            auto file = OpenProjectFile(path);
            EXPECT_EQ(ReadTextLine(*file), c.firstLine);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.told ? "quorin: " + path +
                                    " starts with a UTF-8 byte-order mark (bytes EF BB BF), "
                                    "which is skipped\n"
                              : "");
    }
    // A number right after the mark reads as a number, not as error 106.
    dir.Write("n.dmo", mark + "42\n");
    // The note is expected here too; capturing and dropping it keeps it out of the test's output.
    testing::internal::CaptureStderr();
    auto file = TTextFile::Open((dir / "n.dmo").string());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadInteger(*file), 42);
}

TEST(OpenProjectFile, FatalErrorsCarryTheirNumber) {
    testing_support::TempDir dir;
    dir.Write("folder/file.dmo", "1\n");
    const auto missingFile = (dir / "folder" / "missing.dmo").string();
    // Here the folder itself is absent, which gives 3, whereas a missing name in an existing
    // folder gives 2.
    const auto missingFolder = (dir / "nofolder" / "demo.dmo").string();
    EXPECT_EQ(IOErrorOf([&] { OpenProjectFile(missingFile); }), 2);
    EXPECT_EQ(IOErrorOf([&] { OpenProjectFile(missingFolder); }), 3);
    EXPECT_EQ(IOErrorOf([&] { OpenProjectFile((dir / "folder").string()); }), 5);
    if (::geteuid() != 0) { // root reads everything
        const auto locked = dir / "folder" / "file.dmo";
        ::chmod(locked.c_str(), 0);
        EXPECT_EQ(IOErrorOf([&] { OpenProjectFile(locked.string()); }), 5);
    }
    // What the player shows in its "Error" box before it exits with the number.
    EXPECT_STREQ(TIOError(106).what(), "I/O error 106");
}

// A hostile demo folder: only regular files are read, and only up to a cap; nothing blocks.
TEST(OpenProjectFile, OnlyRegularFilesOfASaneSizeAreRead) {
    testing_support::TempDir dir;
    // The cases use relative names, and the expected messages repeat them as given.
    dir.Chdir();
    std::filesystem::create_directory(dir / "folder");
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo("fifo.dmo", 0600), 0);
    // The link leads to a device that never runs out of bytes; the expected message names the
    // device, so the link is followed before the kind is judged.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.dmo");
    dir.Write("big.dmo", std::string(100, '1'));
    struct Case {
        const char* path;
        uint64_t cap;
        int code;
        std::string detail;
    };
    const Case cases[] = {
        {"folder", TTextFile::kMaxProjectBytes, 5, "cannot read folder: not a file (a folder)"},
        {"fifo.dmo", TTextFile::kMaxProjectBytes, 5, "cannot read fifo.dmo: not a file (a FIFO)"},
        {"zero.dmo", TTextFile::kMaxProjectBytes, 5, "cannot read zero.dmo: not a file (a device)"},
        {"big.dmo", 99, 100, "cannot read big.dmo: too large (100 bytes; the limit is 99)"},
        {"missing.dmo", TTextFile::kMaxProjectBytes, 2, "cannot read missing.dmo: not found"},
    };
    for (const Case& c : cases) {
        try {
            TTextFile::Open(c.path, c.cap);
            // Reached only when Open did not throw; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.path << " was read";
        } catch (const TIOError& error) {
            EXPECT_EQ(error.Code(), c.code) << c.path;
            EXPECT_EQ(error.Detail(), c.detail);
        }
    }
    // At the cap it is read.
    EXPECT_EQ(TTextFile::Open("big.dmo", 100)->CurrentLineText().size(), 100u);
}

TEST(OpenProjectFile, WindowsNamesFindTheFile) {
    testing_support::TempDir dir;
    dir.Write("Demos/Intro/demo.dmo", "version2\n9\n");
    dir.Chdir();
    // Both the backslashes and the letter case differ from Demos/Intro/demo.dmo on disk, in the
    // folders as well as the file name.
    auto file = OpenProjectFile("demos\\INTRO\\Demo.dmo");
    EXPECT_EQ(ReadInteger(*file), 9);
}

TEST(TextFileLine, CountsLineEndsBeforeTheNextByte) {
    auto file = TTextFile::FromBytes("a\r\nb\n\nc");
    EXPECT_EQ(file->Line(), 1);
    ReadTextLine(*file);
    EXPECT_EQ(file->Line(), 2);
    ReadTextLine(*file);
    ReadTextLine(*file);
    EXPECT_EQ(file->Line(), 4);
    ReadTextLine(*file);
    EXPECT_EQ(file->Line(), 4) << "at the end";
}

} // namespace
