// Helpers shared by the test suites.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// ../shared/corpus beside the repository, or an empty path when it is absent.
std::filesystem::path CorpusDir();
// Skips the current test with a message when the corpus is absent; use as
//   QUORIN_REQUIRE_CORPUS();
#define QUORIN_REQUIRE_CORPUS()                                                                    \
    do {                                                                                           \
        if (::testing_support::CorpusDir().empty())                                                \
            GTEST_SKIP() << "corpus not found beside the repository (../shared/corpus)";           \
    } while (0)

std::filesystem::path BuildDir();  // the build folder (player, plug-ins, examples)
std::filesystem::path SourceDir(); // the repository

// A fresh scratch folder, removed when the object goes. Chdir() makes it the working
// directory until the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    void Chdir();
    void Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Captures the messages shown through ShowMessage in this binary while it lives.
struct ShownMessage {
    std::string text;
    std::string caption;
    bool operator==(const ShownMessage&) const = default;
};
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    const std::vector<ShownMessage>& Messages() const { return messages_; }

private:
    std::vector<ShownMessage> messages_;
};

// Runs a program with arguments in `workDir`, with extra environment entries, and returns
// its exit code (or 128 + signal) with what it wrote to stdout and stderr.
struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                         const std::vector<std::string>& env = {}, int timeoutSeconds = 120);

// True when an executable file `name` stands in one of the folders of PATH.
bool OnPath(const std::string& name);

// Where the last byte that the loader maps from a 64-bit library of this machine lies (its
// program headers and segments), read with the system's own declarations; 0 when `library` is
// shorter than an ELF header.
uint64_t ElfSegmentsEnd(const std::string& library);

} // namespace testing_support
