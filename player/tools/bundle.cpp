/*
 * Walks the plug-in names that the project in the working directory uses and makes sure that each
 * has its library there, copying it in with its method list from a fallback folder where needed.
 * BundlePlugins reads the project and passes one name at a time to BundleOne, then folds the
 * outcomes into a single exit code after the last name, so one failing plug-in does not stop the
 * others. BundleOne makes its path, presence and conflict checks before CopyWhole writes anything.
 */
#include "player/tools/bundle.h"

#include "common/file_read.h"
#include "common/message.h"
#include "common/paths.h"
#include "player/core/demo.h"
#include "player/core/plugin.h"
#include "player/core/plugin_search.h"
#include "player/core/project_plugins.h"
#include "player/core/project_toml.h"
#include "player/core/text_file.h"
#include "player/tools/new_demo.h"
#include "player/tools/whole_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Whether a path from the project would land outside the working directory.
bool LeavesFolder(const std::string& path) {
    // Works on the text alone: "plugins/../x.so" becomes "x.so" and passes, while
    // "plugins/../../x.so" becomes "../x.so" and is refused. Links are not followed here;
    // BundleOne checks them separately.
    const fs::path normal = fs::path(path).lexically_normal();
    return normal.is_absolute() || (!normal.empty() && *normal.begin() == "..");
}

bool IsFile(const std::string& path) {
    std::error_code error;
    // With the error code overload, a missing or unreachable path gives false instead of an
    // exception.
    return fs::is_regular_file(path, error);
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Copies `from` to `to` whole (WriteFileWhole), making `to`'s folder when missing, with the
// permission bits of `from`. False with `error` set on failure.
bool CopyWhole(const std::string& from, const std::string& to, std::string& error) {
    std::error_code code;
    const fs::path target(to);
    if (target.has_parent_path()) {
        // A folder that exists already is no error and leaves `code` clear.
        fs::create_directories(target.parent_path(), code);
    }
    std::string bytes;
    // After a failed folder creation the read is skipped; the empty result is never looked at,
    // because `code` is tested first.
    const TFileRead read = code ? TFileRead{} : ReadWholeFile(from, kMaxPluginLibraryBytes, bytes);
    if (code) {
        error = code.message();
        return false;
    }
    if (read.status != TFileStatus::Ok) {
        error = FileReadProblem(read, kMaxPluginLibraryBytes);
        return false;
    }
    struct stat st {};
    // The mask drops the file type and set-id bits, so 0100755 becomes 0755; when the source
    // cannot be examined, 0644 is used.
    const mode_t mode = ::stat(from.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0644;
    return WriteFileWhole(target, bytes, mode, error);
}

enum class Outcome { Present, Bundled, Incomplete, WriteFailed };

Outcome BundleOne(const std::string& pluginPath, const std::string& name) {
    const std::string named = pluginPath + name;
    const std::string library = PluginLibraryPath(named);
    const std::string methodList = PluginMethodListPath(named);
    // Tested before the search, so an absolute plug-in folder is refused even when the plug-in
    // exists there.
    if (LeavesFolder(library) || LeavesFolder(methodList)) {
        Report("plug-in '" + named + "': its folder lies outside the demo folder; not copying " +
               "files there (bundled plug-ins belong in the demo's own plug-in folder)");
        return Outcome::Incomplete;
    }
    const PluginFiles found = FindPluginFiles(named, PluginFallbacks());
    // An empty origin covers both a library standing where the project names it and one found
    // nowhere; the file test tells the two apart.
    if (found.origin.empty()) {
        if (IsFile(found.library)) {
            return Outcome::Present;
        }
        const std::string searched = DescribePluginFolders(PluginFallbacks());
        Report("plug-in '" + named + "': " + library + " is not in the demo folder" +
               (searched.empty() ? " and there is no installation or QUORIN_PLUGIN_PATH to take "
                                   "it from"
                                 : ", nor in " + searched));
        return Outcome::Incomplete;
    }
    if (!IsFile(found.methodList)) {
        Report("plug-in '" + named + "': " + found.library + " has no method list " +
               found.methodList + " beside it");
        return Outcome::Incomplete;
    }
    // An identical method list may stay: it passes here and is written again with the same bytes.
    if (IsFile(methodList) && Contents(methodList) != Contents(found.methodList)) {
        Report("plug-in '" + named + "': " + methodList + " is there already and differs from " +
               found.methodList + "; not replacing it (remove it to bundle the plug-in)");
        return Outcome::Incomplete;
    }
    // The folder the project names may itself be a link: where the files would land, links
    // followed, must be the demo folder too.
    for (const std::string& file : {library, methodList}) {
        // Both targets are checked before either is written, so a refusal leaves no half-copied
        // pair.
        if (const std::string outside = LandsOutsideWorkingFolder(file); !outside.empty()) {
            Report("plug-in '" + named + "': " + file + " leads outside the demo folder (to " +
                   outside + ", through a link); not copying files there");
            return Outcome::Incomplete;
        }
    }
    std::string error;
    // The library goes last because its presence alone makes a plug-in count as Present. If a run
    // stops after the method list, the next one still finds the library missing, accepts the
    // identical list and finishes the pair.
    for (const auto& [from, to] :
         {std::pair{found.methodList, methodList}, std::pair{found.library, library}}) {
        if (!CopyWhole(from, to, error)) {
            Report("cannot copy " + from + " to " + to + ": " + error);
            return Outcome::WriteFailed;
        }
    }
    Report("bundled " + library + " and " + methodList + " (from " + found.origin + ", " +
           found.library + ")");
    return Outcome::Bundled;
}

} // namespace

int BundlePlugins() {
    TProjectPlugins project;
    try {
        project = ReadProjectPlugins(ProjectFileInFolder());
    } catch (const TIOError& error) {
        Report("cannot read " + ProjectFileInFolder() + ": " + error.what());
        return error.Code();
    }
    int incomplete = 0;
    bool writeFailed = false;
    for (const std::string& name : project.Names) {
        switch (BundleOne(project.PluginPath, name)) {
        case Outcome::Present:
        case Outcome::Bundled:
            break;
        case Outcome::Incomplete:
            ++incomplete;
            break;
        case Outcome::WriteFailed:
            writeFailed = true;
            break;
        }
    }
    // A write failure outranks incomplete plug-ins: with one of each, this code is returned and
    // the count below is not reported.
    if (writeFailed) {
        return kCannotCreateExitCode;
    }
    if (incomplete > 0) {
        Report(std::to_string(incomplete) + " plug-in" + (incomplete == 1 ? "" : "s") +
               " could not be bundled; the demo folder does not play on its own yet");
        return kBundleIncompleteExitCode;
    }
    // A project that uses no plug-ins also ends here, with a count of 0.
    Report("the demo folder holds every plug-in it uses (" + std::to_string(project.Names.size()) +
           ")");
    return 0;
}
