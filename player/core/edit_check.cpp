/*
 * Tries out a project file and its plug-ins without building a demo. CheckProject reads the file
 * and hands each instance record it does not skip to CheckPlugin, which maps the library and reads
 * its method list. An unreadable project ends the check at once, while a bad plug-in adds its line
 * and the next is still tried. The libraries that were mapped stay so for as long as the result
 * lives.
 */
#include "player/core/edit_check.h"

#include "player/core/plugin.h"
#include "player/core/plugin_search.h"
#include "player/core/project.h"
#include "player/core/project_toml.h"
#include "player/core/text_file.h"

#include <dlfcn.h>

#include <set>

namespace {

// Checks one plug-in the way TPlugin::LoadLibraryFile loads it; `where` ("demo.dmo:20: ")
// goes before each problem.
void CheckPlugin(const std::string& where, const std::string& name, TLibraryCopies& copies,
                 int32_t set, TProjectCheck& check) {
    // Where the load will find it: the demo's folder, else a fallback folder.
    const PluginFiles files = FindPluginFiles(name, PluginFallbacks());
    const std::string& libraryPath = files.library;
    const std::string& methodList = files.methodList;
    // Listed ahead of the first early return, so that a plug-in that fails below still has its
    // paths in the result.
    check.PluginFiles.push_back(libraryPath);
    check.PluginFiles.push_back(methodList);

    const std::string plugin = where + "plug-in '" + name + "'";
    if (const std::string problem = LibraryFileProblem(libraryPath); !problem.empty()) {
        check.Errors.push_back(plugin + " cannot be loaded: " + problem);
        return;
    }
    std::string error;
    const std::string loadPath = copies.PathFor(libraryPath, set, error);
    if (loadPath.empty()) {
        check.Errors.push_back(plugin + ": " + error);
        return;
    }
    // RTLD_NOW makes an undefined function fail here and not at its first call; RTLD_LOCAL keeps
    // the library's symbols out of the lookups of libraries loaded later.
    void* handle = ::dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        check.Errors.push_back(plugin +
                               " cannot be loaded: " + LoaderErrorFor(loadPath, libraryPath));
        return;
    }
    // The handle gets its owner before the method list is read, so a TIOError below cannot leave
    // it open.
    check.Held.emplace_back(handle);
    try {
        std::unique_ptr<TTextFile> file =
            TTextFile::Open(methodList, TTextFile::kMaxMethodListBytes);
        // The names are dropped: what counts is whether reading them throws.
        ReadMethodNames(*file);
    } catch (const TIOError& failure) {
        check.Errors.push_back(plugin +
                               ": its method list cannot be read: " + IOErrorMessage(failure));
    }
}

} // namespace

TLibraryHold::~TLibraryHold() {
    // A moved-from hold has a null handle, so when Held grows and moves its elements no library is
    // closed early or twice.
    if (handle_ != nullptr) {
        ::dlclose(handle_);
    }
}

std::string IOErrorText(int code) {
    const char* meaning = nullptr;
    switch (code) {
    case 2:
        meaning = "file not found";
        break;
    case 3:
        meaning = "path not found";
        break;
    case 4:
        meaning = "too many open files";
        break;
    case 5:
        meaning = "access denied";
        break;
    case 100:
        meaning = "read error";
        break;
    case 106:
        meaning = "a malformed number";
        break;
    // Other codes keep a null meaning and give the bare number, as in "I/O error 7".
    default:
        break;
    }
    const std::string text = "I/O error " + std::to_string(code);
    return meaning != nullptr ? text + " (" + meaning + ")" : text;
}

std::string IOErrorMessage(const TIOError& error) {
    const std::string text = IOErrorText(error.Code());
    return error.Detail().empty() ? text : error.Detail() + "; " + text;
}

TProjectCheck CheckProject(const std::string& fileName, TLibraryCopies& copies, int32_t set) {
    TProjectCheck check;
    TProject project;
    try {
        project = ReadAnyProject(fileName);
    } catch (const TIOError& failure) {
        check.Errors.push_back(IOErrorMessage(failure));
        return check;
    }
    // A name is inserted only by the last operand of the test below, so a record without a plug-in
    // does not take its name from a later one.
    std::set<std::string> taken;
    for (const TProjectInstance& entry : project.Instances) {
        // As the load does: records with an empty name are skipped, a taken name is ignored.
        if (entry.Name.empty() || entry.Plugin.empty() || !taken.insert(entry.Name).second) {
            continue;
        }
        CheckPlugin(fileName + ":" + std::to_string(entry.PluginLine) + ": instance '" +
                        entry.Name + "': ",
                    project.PluginPath + entry.Plugin, copies, set, check);
    }
    return check;
}
