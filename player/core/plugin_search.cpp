/*
 * Turns a plug-in name from the project into the paths of a library and its method list, and words
 * the hint for when neither is found. The folder list comes from the environment, the working
 * directory and the program's location, and is kept in one process-wide slot; callers pass it back
 * in to the search and to the hint. The first folder that holds the library wins, so the list's
 * order is the order of preference. The disk is asked through the error_code forms, so a missing
 * or unreadable folder counts as nothing found instead of throwing.
 */
#include "player/core/plugin_search.h"

#include "common/paths.h"
#include "player/core/did_you_mean.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Follows symbolic links. A folder that bears the library's name gives false, so the search goes
// on past it.
bool IsFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

std::string LastComponent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Unset and set to an empty list differ: unset makes PluginFallbacks work out the defaults, while
// an empty list means no fallback folder is searched.
std::optional<PluginFolders>& ConfiguredFallbacks() {
    static std::optional<PluginFolders> folders;
    return folders;
}

} // namespace

PluginFolders PluginFallbackFolders(std::string_view searchPath, const fs::path& startDir,
                                    const fs::path& programPath) {
    PluginFolders folders;
    size_t start = 0;
    // With "a::/b" and the start folder /home/u the passes see "a", "" and "/b", which gives
    // /home/u/a and /b. On the last pass no colon is found, end becomes the size, and start = size
    // + 1 ends the loop.
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string_view::npos) {
            end = searchPath.size();
        }
        const fs::path entry(searchPath.substr(start, end - start));
        if (!entry.empty()) {
            const fs::path folder = entry.is_absolute() ? entry : startDir / entry;
            // Not checked for existence, unlike the two folders below: a missing one never yields
            // a hit, but DescribePluginFolders still names it.
            folders.push_back({folder.lexically_normal().string(), kPluginPathVariable});
        }
        start = end + 1;
    }
    if (!programPath.empty()) {
        // A player in a build tree (CMakeCache.txt beside it) plays with the plug-ins that tree
        // built, without an installation.
        const fs::path tree = programPath.parent_path();
        std::error_code error;
        if (fs::is_regular_file(tree / "CMakeCache.txt", error) &&
            fs::is_directory(tree / "plugins", error)) {
            folders.push_back({(tree / "plugins").lexically_normal().string(), "the build tree"});
        }
    }
    if (!programPath.empty()) {
        const fs::path installed =
            (programPath.parent_path() / QUORIN_PLUGINDIR_FROM_BINDIR).lexically_normal();
        std::error_code error;
        if (fs::is_directory(installed, error)) {
            folders.push_back({installed.string(), "the installation"});
        }
    }
    return folders;
}

PluginFolders DefaultPluginFallbacks() {
    const char* searchPath = std::getenv(kPluginPathVariable);
    std::error_code error;
    const fs::path startDir = fs::current_path(error);
    // Empty when the link cannot be read: then there is no installation folder.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return PluginFallbackFolders(searchPath != nullptr ? searchPath : "", startDir, program);
}

// The reference is to the shared slot itself, so a later SetPluginFallbacks also changes the list
// an earlier caller still holds.
const PluginFolders& PluginFallbacks() {
    std::optional<PluginFolders>& folders = ConfiguredFallbacks();
    if (!folders) {
        folders = DefaultPluginFallbacks();
    }
    return *folders;
}

void SetPluginFallbacks(PluginFolders folders) {
    ConfiguredFallbacks() = std::move(folders);
}

// The origin is empty both for a hit at the named path and for no hit at all; a caller that must
// tell these apart has to test the library itself.
PluginFiles FindPluginFiles(std::string_view name, const PluginFolders& fallbacks) {
    PluginFiles asNamed{PluginLibraryPath(name), PluginMethodListPath(name), ""};
    if (IsFile(asNamed.library)) {
        return asNamed;
    }
    const std::string fileName = LastComponent(asNamed.library);
    if (fileName.empty()) {
        return asNamed;
    }
    std::string_view stem = fileName;
    // "prismlawn.so" gives the stem "prismlawn" and the list name "prismlawn.inf". A file named
    // just ".so" is left whole, so the stem is never empty.
    if (stem.size() > 3 && stem.substr(stem.size() - 3) == ".so") {
        stem.remove_suffix(3);
    }
    const std::string listName = std::string(stem) + ".inf";
    for (const PluginFolder& folder : fallbacks) {
        // Matched without regard to case, as in the demo's folder.
        const std::string library = HostPath(folder.path + "/" + fileName);
        if (IsFile(library)) {
            return {library, HostPath(folder.path + "/" + listName), folder.origin};
        }
    }
    return asNamed;
}

std::string PluginNameHint(std::string_view name, const PluginFolders& fallbacks) {
    const std::filesystem::path library = PluginLibraryPath(name);
    const std::string wanted = library.stem().string();
    std::vector<std::filesystem::path> folders{
        library.parent_path().empty() ? std::filesystem::path(".") : library.parent_path()};
    for (const PluginFolder& folder : fallbacks) {
        folders.emplace_back(folder.path);
    }
    std::vector<std::string> names;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        // A folder that cannot be opened sets error and is skipped; an error partway ends that
        // folder but keeps the names gathered so far.
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            if (entry->path().extension() == ".so") {
                names.push_back(entry->path().stem().string());
            }
        }
    }
    // Directory order is unspecified. Sorting makes the same folders give the same hint when
    // several names fit.
    std::sort(names.begin(), names.end());
    // The loader matches names without regard to case, and so does the hint.
    const auto meant = std::find_if(names.begin(), names.end(), [&](const std::string& candidate) {
        return OneEditApart(LowerAscii(candidate), LowerAscii(wanted));
    });
    if (meant == names.end()) {
        return "";
    }
    // The suggestion in the project's own spelling: its folder part kept.
    const size_t cut = name.find_last_of("\\/");
    // For "plugins\prismlavn" the cut is at 7 and the prefix is "plugins\"; a bare name has no
    // prefix.
    const std::string prefix(cut == std::string_view::npos ? "" : name.substr(0, cut + 1));
    return "; did you mean '" + prefix + *meant + "'?";
}

std::string DescribePluginFolders(const PluginFolders& folders) {
    std::string text;
    for (const PluginFolder& folder : folders) {
        text += (text.empty() ? "" : ", ") + folder.path + " (" + folder.origin + ")";
    }
    return text;
}
