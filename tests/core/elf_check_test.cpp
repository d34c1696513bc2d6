// A plug-in library cut short or damaged is refused before the loader maps it: the check of
// its ELF headers (elf_check.h) on every prefix of a real library and on damaged headers, and
// the load of a cut library, which once ended the process with SIGBUS inside dlopen.
#include "player/core/elf_check.h"
#include "player/core/plugin.h"
#include "tests/core/core_fixture.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<uint8_t> Recorder() {
    return Bytes(
        testing_support::ReadFile(testing_support::BuildDir() / "tests/plugins/recorder.so"));
}

uint64_t SegmentsEnd(const std::vector<uint8_t>& library) {
    return testing_support::ElfSegmentsEnd(std::string(library.begin(), library.end()));
}

TElfStatus StatusOf(const std::vector<uint8_t>& bytes) {
    return CheckElfImage(bytes, bytes.size()).Status;
}

TEST(ElfCheck, EveryPrefixOfALibraryShorterThanItsSegmentsIsCut) {
    const std::vector<uint8_t> library = Recorder();
    ASSERT_GT(library.size(), sizeof(Elf64_Ehdr));
    const uint64_t end = SegmentsEnd(library);
    ASSERT_LE(end, library.size());
    EXPECT_EQ(StatusOf(library), TElfStatus::Whole)
        << CheckElfImage(library, library.size()).Reason;
    for (size_t size = 0; size <= end; ++size) {
        const std::span<const uint8_t> prefix(library.data(), size);
        const TElfVerdict verdict = CheckElfImage(prefix, size);
        const TElfStatus expected = size < 4     ? TElfStatus::NotElf
                                    : size < end ? TElfStatus::Cut
                                                 : TElfStatus::Whole;
        ASSERT_EQ(verdict.Status, expected) << "a prefix of " << size << " bytes";
        if (expected == TElfStatus::Cut) {
            ASSERT_EQ(verdict.Reason.rfind("cut short: ", 0), 0u) << verdict.Reason;
        }
    }
    // What follows the segments (symbols, debugging data) is not the loader's: without it the
    // library is whole.
    EXPECT_EQ(CheckElfImage({library.data(), end}, end).Status, TElfStatus::Whole);
    // A head shorter than the file, as a caller reads a large library.
    EXPECT_EQ(CheckElfImage({library.data(), 4096}, library.size()).Status, TElfStatus::Whole);
}

TEST(ElfCheck, DamagedHeadersAreRefusedWithTheirReason) {
    const std::vector<uint8_t> library = Recorder();
    Elf64_Ehdr header;
    std::memcpy(&header, library.data(), sizeof header);
    const size_t firstSegment = header.e_phoff;
    struct Case {
        const char* what;
        size_t at;      // the byte offset of the field changed
        uint64_t value; // its new value
        size_t width;   // its bytes (little-endian)
        TElfStatus status;
        const char* reason; // the start of the reason
    };
    const Case cases[] = {
        {"ELF class 3", EI_CLASS, 3, 1, TElfStatus::Malformed, "a damaged library: its ELF class"},
        {"byte order 0", EI_DATA, 0, 1, TElfStatus::Malformed, "a damaged library: its ELF byte"},
        {"no program headers", offsetof(Elf64_Ehdr, e_phnum), 0, 2, TElfStatus::Malformed,
         "a damaged library: it has no program headers"},
        {"the count kept elsewhere", offsetof(Elf64_Ehdr, e_phnum), 0xffff, 2,
         TElfStatus::Malformed, "a damaged library: it keeps its program header count"},
        {"headers of 40 bytes", offsetof(Elf64_Ehdr, e_phentsize), 40, 2, TElfStatus::Malformed,
         "a damaged library: its program headers are 40 bytes each where 56"},
        {"the table past the end", offsetof(Elf64_Ehdr, e_phoff), library.size() - 8, 8,
         TElfStatus::Cut, "cut short: its program headers take bytes"},
        {"the table at 2^64 - 1", offsetof(Elf64_Ehdr, e_phoff), ~uint64_t{0}, 8, TElfStatus::Cut,
         "cut short: its program headers"},
        {"a segment past the end", firstSegment + offsetof(Elf64_Phdr, p_filesz),
         library.size() + 1, 8, TElfStatus::Cut,
         "cut short: its loadable segment (program header 0) takes bytes 0 to "},
        {"a segment of 2^64 - 1 bytes after the first",
         firstSegment + sizeof(Elf64_Phdr) + offsetof(Elf64_Phdr, p_filesz), ~uint64_t{0}, 8,
         TElfStatus::Malformed, "a damaged library: program header 1"},
        {"a segment starting past the end", firstSegment + offsetof(Elf64_Phdr, p_offset),
         uint64_t{1} << 40, 8, TElfStatus::Cut, "cut short: its loadable segment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged = library;
        for (size_t i = 0; i < c.width; ++i) {
            damaged[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
        }
        const TElfVerdict verdict = CheckElfImage(damaged, damaged.size());
        EXPECT_EQ(verdict.Status, c.status) << verdict.Reason;
        EXPECT_EQ(verdict.Reason.rfind(c.reason, 0), 0u) << verdict.Reason;
    }
}

// A 32-bit big-endian library of one segment, as a header writer of its own lays it out.
TEST(ElfCheck, ThirtyTwoBitBigEndianLibrariesAreReadInTheirOwnLayout) {
    std::vector<uint8_t> elf(52 + 32 + 16, 0);
    const auto put = [&elf](size_t at, uint64_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) {
            elf[at + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
        }
    };
    std::memcpy(elf.data(), ELFMAG, SELFMAG);
    elf[EI_CLASS] = ELFCLASS32;
    elf[EI_DATA] = ELFDATA2MSB;
    put(offsetof(Elf32_Ehdr, e_phoff), 52, 4);
    put(offsetof(Elf32_Ehdr, e_phentsize), sizeof(Elf32_Phdr), 2);
    put(offsetof(Elf32_Ehdr, e_phnum), 1, 2);
    put(52 + offsetof(Elf32_Phdr, p_type), PT_LOAD, 4);
    put(52 + offsetof(Elf32_Phdr, p_filesz), elf.size(), 4);
    EXPECT_EQ(StatusOf(elf), TElfStatus::Whole);
    elf.pop_back();
    const TElfVerdict cut = CheckElfImage(elf, elf.size());
    EXPECT_EQ(cut.Status, TElfStatus::Cut);
    EXPECT_EQ(cut.Reason, "cut short: its loadable segment (program header 0) takes bytes 0 to "
                          "100, the file has 99 bytes");
    // Not ELF at all: the loader's to tell.
    EXPECT_EQ(StatusOf(Bytes("not a library")), TElfStatus::NotElf);
    EXPECT_EQ(StatusOf({}), TElfStatus::NotElf);
}

// A library cut at 10 % to 70 % of what the loader maps is refused with one line; the plug-in
// stays unloaded and the process lives.
TEST_F(DemoFolderTest, ACutLibraryIsNeverGivenToTheLoader) {
    const std::vector<uint8_t> library = Recorder();
    const uint64_t end = SegmentsEnd(library);
    for (const int percent : {10, 30, 50, 70}) {
        SCOPED_TRACE(percent);
        const size_t size = static_cast<size_t>(end * percent / 100);
        testing_support::WriteFile(dir / "plugins/cut.so",
                                   std::string(library.begin(), library.begin() + size));
        dir.Write("plugins/cut.inf", "\n\nalpha\n");
        TPlugin plugin;
        testing::internal::CaptureStderr();
        plugin.LoadLibraryFile("plugins\\cut");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(plugin.Loaded());
        EXPECT_EQ(err.rfind("quorin: cannot load plug-in 'plugins\\cut': plugins/cut.so is cut "
                            "short: ",
                            0),
                  0u)
            << err;
        EXPECT_EQ(LibraryFileProblem("plugins/cut.so").rfind("plugins/cut.so is cut short", 0), 0u);
    }
    // Cut after its segments, it loads.
    testing_support::WriteFile(dir / "plugins/cut.so",
                               std::string(library.begin(), library.begin() + end));
    TPlugin plugin;
    plugin.LoadLibraryFile("plugins\\cut");
    EXPECT_TRUE(plugin.Loaded());
}

} // namespace
