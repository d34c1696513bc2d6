#include "player/core/plugin.h"

#include "common/message.h"
#include "common/paths.h"
#include "player/core/text_file.h"

#include <dlfcn.h>

namespace {

QuorinEntryPoint Lookup(void* handle, const std::string& name) {
    return reinterpret_cast<QuorinEntryPoint>(::dlsym(handle, name.c_str()));
}

} // namespace

std::string LoaderErrorFor(const std::string& loadPath, const std::string& libraryPath) {
    const char* text = ::dlerror();
    std::string error = text != nullptr ? text : "unknown error";
    // The loader names the file it mapped; the author knows the library by its own path.
    if (loadPath != libraryPath) {
        for (size_t at = error.find(loadPath); at != std::string::npos;
             at = error.find(loadPath, at + libraryPath.size())) {
            error.replace(at, loadPath.size(), libraryPath);
        }
    }
    return error;
}

TPlugin::~TPlugin() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
    }
}

void TPlugin::LoadLibraryFile(const std::string& path,
                              const std::function<std::string(const std::string&)>& locator) {
    const std::string libraryPath = PluginLibraryPath(path);
    const std::string loadPath = locator ? locator(libraryPath) : libraryPath;
    handle_ = ::dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        loaded_ = false;
        Diagnostic("cannot load plug-in '" + path + "': " + LoaderErrorFor(loadPath, libraryPath));
        return;
    }
    executeProc_ = Lookup(handle_, "ExecuteDLL");
    initProc_ = Lookup(handle_, "InitDLL");
    freeProc_ = Lookup(handle_, "FreeDLL");
    setTimeProc_ = Lookup(handle_, "setTimeDLL");
    blockInfoProc_ = Lookup(handle_, "getBlockInfo");
    name_ = path;
    ReadMethodList();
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

void TPlugin::ReadMethodList() {
    // The method list sits beside the library under the name as given plus ".inf"; a missing
    // or unreadable one is fatal, like a broken project file.
    std::unique_ptr<TTextFile> file = TTextFile::Open(PluginMethodListPath(name_));
    int next = 0;
    for (const std::string& name : ReadMethodNames(*file)) {
        if (next < MethodCapacity) {
            RDLLMethod& method = methods_[static_cast<size_t>(next)];
            method.MethodName = name;
            method.Address = Lookup(handle_, name);
            if (method.Address == nullptr) {
                Diagnostic("plug-in '" + name_ + "' lists method '" + name +
                           "', which its library does not export");
            }
        } else {
            Diagnostic("plug-in '" + name_ + "' lists more than " + std::to_string(MethodCapacity) +
                       " methods; '" + name + "' is ignored");
        }
        ++next;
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
