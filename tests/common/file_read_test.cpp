// Whole-file reading: what is read, and what is refused without reading from it.
#include "common/file_read.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

namespace fs = std::filesystem;
using testing_support::TempDir;

// The limit is inclusive: a file of 64 bytes is read and one of 65 is refused. The expected "too
// large" messages spell out 65 and 64, so they have to change along with this value.
constexpr uint64_t kCap = 64;

class FileReadTest : public ::testing::Test {
protected:
    // The tests pass bare names such as "model.3ds" to the functions they call, and these resolve
    // against the current folder, so it has to be the temporary one before a test body runs.
    void SetUp() override { dir.Chdir(); }
    TempDir dir;
};

TEST_F(FileReadTest, RegularFilesAreReadWhole) {
    // The `s` suffix keeps the embedded NUL, giving 11 bytes; a plain literal converted to
    // std::string would stop after "3DS". The "\r\n" would show up any newline translation.
    const std::string text = "3DS\0bytes\r\n"s;
    dir.Write("model.3ds", text);
    dir.Write("empty.3ds", "");
    dir.Write("exact.3ds", std::string(kCap, 'x'));
    for (const char* name : {"model.3ds", "empty.3ds", "exact.3ds"}) {
        SCOPED_TRACE(name);
        // Starts with content so that leftovers would show: after reading empty.3ds the vector
        // must hold nothing, not 1, 2, 3.
        std::vector<uint8_t> bytes{1, 2, 3};
        const TFileRead read = ReadWholeFile(name, kCap, bytes);
        EXPECT_EQ(read.status, TFileStatus::Ok);
        EXPECT_EQ(read.error, 0);
        const std::string expected = testing_support::ReadFile(dir / name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
        EXPECT_EQ(read.size, expected.size());
        EXPECT_EQ(FileReadProblem(read, kCap), "");
        const TFileRead look = LookAtFile(name, kCap);
        EXPECT_EQ(look.status, TFileStatus::Ok);
        EXPECT_EQ(look.size, expected.size());
        std::string asText = "old";
        EXPECT_EQ(ReadWholeFile(name, kCap, asText).status, TFileStatus::Ok);
        EXPECT_EQ(asText, expected);
        // Longer than the largest file here (64 bytes), so the read has to shrink the buffer as
        // well as fill it.
        TFileBytes unzeroed(100, 7);
        EXPECT_EQ(ReadWholeFile(name, kCap, unzeroed).status, TFileStatus::Ok);
        EXPECT_EQ(std::string(unzeroed.begin(), unzeroed.end()), expected);
    }
}

// Everything that is not a regular file is refused from its type alone: nothing is read from
// it, and a FIFO with no writer does not make the open wait. Looking at it without opening says
// the same.
TEST_F(FileReadTest, OnlyRegularFilesAreRead) {
    fs::create_directory(dir / "folder.3ds");
    // No process opens the other end, so an ordinary blocking open for reading would hang the test
    // here instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "pipe.3ds").c_str(), 0600), 0);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"folder.3ds", "not a file (a folder)"},
        {"pipe.3ds", "not a file (a FIFO)"},
    };
    // /dev/zero never reaches an end, so a size limit alone would not describe it. The link has a
    // harmless-looking name and must be judged by the type of its target.
    if (fs::exists("/dev/zero")) {
        fs::create_symlink("/dev/zero", dir / "zero.bmp");
        cases.push_back({"/dev/zero", "not a file (a device)"});
        cases.push_back({"zero.bmp", "not a file (a device)"});
    }
    for (const auto& [name, problem] : cases) {
        SCOPED_TRACE(name);
        // One byte to begin with, so the emptiness check below proves that a refusal clears the
        // caller's buffer.
        std::vector<uint8_t> bytes{1};
        const TFileRead read = ReadWholeFile(name, kCap, bytes);
        EXPECT_EQ(read.status, TFileStatus::NotAFile);
        EXPECT_TRUE(bytes.empty());
        TFileBytes unzeroed(1, 7);
        EXPECT_EQ(ReadWholeFile(name, kCap, unzeroed).status, TFileStatus::NotAFile);
        EXPECT_TRUE(unzeroed.empty());
        EXPECT_EQ(FileReadProblem(read, kCap), problem);
        EXPECT_EQ(FileReadProblem(LookAtFile(name, kCap), kCap), problem);
    }
}

TEST_F(FileReadTest, MissingAndLargeFilesSayWhy) {
    // One byte past the limit, the smallest size that must be refused.
    dir.Write("big.3ds", std::string(kCap + 1, 'x'));
    dir.Write("plain.txt", "x");
    std::vector<uint8_t> bytes;

    TFileRead read = ReadWholeFile("missing.3ds", kCap, bytes);
    EXPECT_EQ(read.status, TFileStatus::NotFound);
    EXPECT_EQ(read.error, ENOENT);
    EXPECT_EQ(FileReadProblem(read, kCap), "not found");
    EXPECT_EQ(LookAtFile("missing.3ds", kCap).status, TFileStatus::NotFound);
    // A file used as a folder: the path cannot name anything either.
    EXPECT_EQ(ReadWholeFile("plain.txt/model.3ds", kCap, bytes).status, TFileStatus::NotFound);

    read = ReadWholeFile("big.3ds", kCap, bytes);
    EXPECT_EQ(read.status, TFileStatus::TooLarge);
    EXPECT_EQ(read.size, kCap + 1);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(FileReadProblem(read, kCap), "too large (65 bytes; the limit is 64)");
    EXPECT_EQ(FileReadProblem(LookAtFile("big.3ds", kCap), kCap),
              "too large (65 bytes; the limit is 64)");
}

TEST_F(FileReadTest, UnreadableFilesSayWhy) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not apply to root";
    }
    dir.Write("locked.3ds", "x");
    fs::permissions(dir / "locked.3ds", fs::perms::none);
    std::vector<uint8_t> bytes;
    const TFileRead read = ReadWholeFile("locked.3ds", kCap, bytes);
    EXPECT_EQ(read.status, TFileStatus::Unreadable);
    EXPECT_EQ(read.error, EACCES);
    // The text in brackets is the system's wording for EACCES, so this comparison expects
    // untranslated system messages.
    EXPECT_EQ(FileReadProblem(read, kCap), "cannot be read (Permission denied)");
}

// Project paths: written with backslashes and in any case, opened as written when they exist.
TEST_F(FileReadTest, ProjectPathsAreMappedOnlyWhenNeeded) {
    // Two paths that differ only in case, with different contents, so opening the wrong one shows
    // in the bytes. This needs a case-sensitive file system.
    dir.Write("Data/Jeep.3ds", "jeep");
    dir.Write("data/jeep.3ds", "lower");
    struct Case {
        const char* given;
        const char* opened;
        TFileStatus status;
    };
    // An exact match after turning backslashes into slashes wins, so both spellings open their own
    // file. "DATA\\JEEP.3DS" matches neither exactly and both when case is ignored; Data/Jeep.3ds
    // is expected. When nothing matches, the path reported is the given one with slashes.
    for (const Case& c : {Case{"data\\jeep.3ds", "data/jeep.3ds", TFileStatus::Ok},
                          Case{"Data\\Jeep.3ds", "Data/Jeep.3ds", TFileStatus::Ok},
                          Case{"DATA\\JEEP.3DS", "Data/Jeep.3ds", TFileStatus::Ok},
                          Case{"data\\car.3ds", "data/car.3ds", TFileStatus::NotFound},
                          Case{"", "", TFileStatus::NotFound}}) {
        SCOPED_TRACE(c.given);
        std::vector<uint8_t> bytes;
        // A marker no case expects: for the empty path, `opened` must be overwritten with "", not
        // left alone.
        std::string opened = "unset";
        EXPECT_EQ(ReadProjectFile(c.given, kCap, bytes, &opened).status, c.status);
        EXPECT_EQ(opened, c.opened);
        std::string text;
        EXPECT_EQ(ReadProjectFile(c.given, kCap, text).status, c.status);
        TFileBytes unzeroed;
        std::string openedUnzeroed = "unset";
        EXPECT_EQ(ReadProjectFile(c.given, kCap, unzeroed, &openedUnzeroed).status, c.status);
        EXPECT_EQ(openedUnzeroed, c.opened);
        if (c.status == TFileStatus::Ok) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                      testing_support::ReadFile(dir / c.opened));
            EXPECT_EQ(text, testing_support::ReadFile(dir / c.opened));
            EXPECT_EQ(std::string(unzeroed.begin(), unzeroed.end()), text);
        }
    }
}

} // namespace
