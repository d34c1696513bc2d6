#include "player/core/plugin.h"

#include "common/message.h"
#include "common/paths.h"
#include "player/core/file_check.h"
#include "player/core/text_file.h"

#include <dlfcn.h>

#include <algorithm>

namespace {

QuorinEntryPoint Lookup(void* handle, const std::string& name) {
    return reinterpret_cast<QuorinEntryPoint>(::dlsym(handle, name.c_str()));
}

std::string LoaderError() {
    const char* error = ::dlerror();
    return error != nullptr ? error : "unknown error";
}

} // namespace

TPlugin::~TPlugin() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
    }
}

void TPlugin::LoadLibraryFile(const std::string& path, const TSay& say) {
    const TSay& tell = say ? say : TSay(Diagnostic);
    const std::string libraryPath = PluginLibraryPath(path);
    if (const std::string problem = UnfitFileProblem(libraryPath, kMaxPluginLibraryBytes);
        !problem.empty()) {
        loaded_ = false;
        tell("cannot load plug-in '" + path + "': " + libraryPath + " is " + problem);
        return;
    }
    // Demos may share plug-ins kept elsewhere: allowed, and said. A bare name that the system
    // loader searches for is its own affair.
    std::string resolved;
    if (libraryPath.find('/') != std::string::npos &&
        PathLeavesWorkingFolder(libraryPath, &resolved)) {
        tell("plug-in '" + path + "' is loaded from outside the demo folder: " + resolved);
    }
    handle_ = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        loaded_ = false;
        tell("cannot load plug-in '" + path + "': " + LoaderError());
        return;
    }
    executeProc_ = Lookup(handle_, "ExecuteDLL");
    initProc_ = Lookup(handle_, "InitDLL");
    freeProc_ = Lookup(handle_, "FreeDLL");
    setTimeProc_ = Lookup(handle_, "setTimeDLL");
    blockInfoProc_ = Lookup(handle_, "getBlockInfo");
    name_ = path;
    ReadMethodList(tell);
    loaded_ = true;
}

std::vector<std::string> ReadMethodNames(TTextFile& file) {
    ReadTextLine(file);
    ReadTextLine(file);
    std::vector<std::string> names;
    for (;;) {
        std::string line = ReadTextLine(file);
        if (!line.empty() && line != " ") {
            names.push_back(std::move(line));
        }
        if (file.AtEnd()) {
            break;
        }
    }
    return names;
}

void TPlugin::ReadMethodList(const TSay& say) {
    // The method list sits beside the library under the name as given plus ".inf"; a missing
    // or unreadable one is fatal, like a broken project file.
    std::unique_ptr<TTextFile> file;
    try {
        file = TTextFile::Open(PluginMethodListPath(name_), TTextFile::kMaxMethodListBytes);
    } catch (const TIOError& error) {
        throw error.Within("the method list of plug-in '" + name_ + "': ");
    }
    const std::vector<std::string> names = ReadMethodNames(*file);
    int next = 0;
    for (const std::string& name : names) {
        if (next < MethodCapacity) {
            RDLLMethod& method = methods_[static_cast<size_t>(next)];
            method.MethodName = name;
            method.Address = Lookup(handle_, name);
            if (method.Address == nullptr) {
                say("plug-in '" + name_ + "' lists method '" + name +
                    "', which its library does not export");
            }
        } else {
            say("plug-in '" + name_ + "' lists more than " + std::to_string(MethodCapacity) +
                " methods; '" + name + "' is ignored");
        }
        ++next;
    }
    // The first two lines are ignored by the rule of the format; a method's name there is
    // almost surely meant as a method.
    file->Rewind();
    for (int line = 1; line <= 2; ++line) {
        const std::string text = ReadTextLine(*file);
        if (!text.empty() && Lookup(handle_, text) != nullptr &&
            std::find(names.begin(), names.end(), text) == names.end()) {
            say("plug-in '" + name_ + "': its method list " + file->Name() + " names '" + text +
                "' on line " + std::to_string(line) +
                ", but the first two lines are ignored: method names start on line 3");
        }
    }
}

int TPlugin::IndexOfMethod(const std::string& name) const {
    for (int i = 0; i < MethodCapacity; ++i) {
        if (methods_[static_cast<size_t>(i)].MethodName == name) {
            return i;
        }
    }
    return -1;
}

void TPlugin::CallMethod(const std::string& name, const char* argument) const {
    const int index = IndexOfMethod(name);
    if (index != -1) {
        Call(methods_[static_cast<size_t>(index)].Address, argument);
    }
}
