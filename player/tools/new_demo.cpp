#include "player/tools/new_demo.h"

#include "common/message.h"
#include "player/core/demo.h"
#include "player/core/project_toml.h"
#include "player/tools/whole_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

// The starter's files are built into the program (player/starter/ and the cube field example's
// music), so that the program alone, wherever it was copied, can make a demo.
#define QUORIN_EMBED_FILE(symbol, path)                                                            \
    __asm__(".pushsection .rodata\n"                                                               \
            ".balign 16\n"                                                                         \
            ".globl " symbol "\n"                                                                  \
            ".hidden " symbol "\n" symbol ":\n"                                                    \
            ".incbin \"" path "\"\n"                                                               \
            ".globl " symbol "_end\n"                                                              \
            ".hidden " symbol "_end\n" symbol "_end:\n"                                            \
            ".popsection\n")

QUORIN_EMBED_FILE("quorin_starter_project", QUORIN_STARTER_PROJECT);
QUORIN_EMBED_FILE("quorin_starter_readme", QUORIN_STARTER_README);
QUORIN_EMBED_FILE("quorin_starter_music", QUORIN_STARTER_MUSIC);

extern "C" {
extern const char quorin_starter_project[], quorin_starter_project_end[];
extern const char quorin_starter_readme[], quorin_starter_readme_end[];
extern const char quorin_starter_music[], quorin_starter_music_end[];
}

namespace {

// The bytes between two labels of the embedded data. (Subtracting the pointers themselves would
// compare two distinct objects as far as the compiler knows.)
std::string_view Embedded(const char* begin, const char* end) {
    return {begin, static_cast<size_t>(reinterpret_cast<uintptr_t>(end) -
                                       reinterpret_cast<uintptr_t>(begin))};
}

struct StarterFile {
    const char* name;
    std::string_view bytes;
};

// The project last: a run that fails half-way leaves no demo.toml, and can simply be run again.
const StarterFile kStarterFiles[] = {
    {kMusicFileName, Embedded(quorin_starter_music, quorin_starter_music_end)},
    {"README.md", Embedded(quorin_starter_readme, quorin_starter_readme_end)},
    {kTomlProjectFileName, Embedded(quorin_starter_project, quorin_starter_project_end)},
};

// A file of `folder` whose name equals `name` without regard to ASCII case, or "".
std::string EntryNamedLike(const fs::path& folder, std::string_view name) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string entryName = entry.path().filename().string();
        if (entryName.size() == name.size() &&
            std::equal(entryName.begin(), entryName.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return entryName;
        }
    }
    return "";
}

} // namespace

int WriteNewDemo(const std::string& dir) {
    const fs::path folder(dir);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        Report("cannot make the demo folder '" + dir +
               "': " + (error ? error.message() : "a file of that name is in the way"));
        return kCannotCreateExitCode;
    }
    // Either form of a project is a demo of someone's: neither is overwritten.
    std::string existing = EntryNamedLike(folder, kProjectFileName);
    if (existing.empty()) {
        existing = EntryNamedLike(folder, kTomlProjectFileName);
    }
    if (!existing.empty()) {
        Report("'" + (folder / existing).string() +
               "' exists already; not overwriting it (pick another folder, or remove it first)");
        return kCannotCreateExitCode;
    }
    fs::create_directory(folder / "data", error);
    if (error) {
        Report("cannot make '" + (folder / "data").string() + "': " + error.message());
        return kCannotCreateExitCode;
    }
    std::string written;
    for (const StarterFile& file : kStarterFiles) {
        const fs::path path = folder / file.name;
        const std::string present = EntryNamedLike(folder, file.name);
        if (!present.empty()) {
            Report("kept the existing " + (folder / present).string());
            continue;
        }
        std::string why;
        if (!WriteFileWhole(path, file.bytes, 0666, why)) {
            Report("cannot write '" + path.string() + "': " + why);
            return kCannotCreateExitCode;
        }
        written += std::string(written.empty() ? "" : ", ") + file.name;
    }
    Report("wrote a new demo in " + folder.string() + ": " + written + " and data/");
    Report("play it with: QuorinPlayerSmall --windowed " + folder.string() +
           "  (README.md there explains every line)");
    return 0;
}
