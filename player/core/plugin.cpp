#include "player/core/plugin.h"

#include "common/file_read.h"
#include "common/message.h"
#include "common/paths.h"
#include "player/core/elf_check.h"
#include "player/core/plugin_search.h"
#include "player/core/text_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <vector>

namespace {

QuorinEntryPoint Lookup(void* handle, const std::string& name) {
    return reinterpret_cast<QuorinEntryPoint>(::dlsym(handle, name.c_str()));
}

// Says once per library, however many instances load it, that a plug-in came from a fallback
// folder and from which.
void TellFallback(const std::string& name, const PluginFiles& files) {
    static std::set<std::string> told;
    if (told.insert(files.library).second) {
        Note("plug-in '" + name + "' is not in the demo's folder; using " + files.library +
             " from " + files.origin);
    }
}

} // namespace

TElfVerdict LookAtLibrary(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat st {};
    std::vector<uint8_t> head;
    bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    uint64_t size = read ? static_cast<uint64_t>(st.st_size) : 0;
    if (read) {
        head.resize(std::min<uint64_t>(size, kElfHeadBytes));
        size_t got = 0;
        while (read && got < head.size()) {
            const ssize_t n =
                ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
            if (n > 0) {
                got += static_cast<size_t>(n);
            } else if (n == 0) {
                head.resize(got); // shrunk since fstat: judged as it is now
                size = got;
            } else if (errno != EINTR) {
                read = false;
            }
        }
    }
    ::close(fd);
    if (!read) {
        return {};
    }
    return CheckElfImage(head, size);
}

std::string LibraryFileProblem(const std::string& library) {
    // Looked at before the loader opens it; a missing library is the loader's to tell.
    const TFileRead look = LookAtFile(library, kMaxPluginLibraryBytes);
    if (look.status == TFileStatus::NotAFile || look.status == TFileStatus::TooLarge) {
        return library + " is " + FileReadProblem(look, kMaxPluginLibraryBytes);
    }
    if (look.status == TFileStatus::Ok) {
        if (const TElfVerdict verdict = LookAtLibrary(library);
            verdict.Status == TElfStatus::Cut || verdict.Status == TElfStatus::Malformed) {
            return library + " is " + verdict.Reason;
        }
    }
    return "";
}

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

void TPlugin::LoadLibraryFile(const std::string& path, const TSay& say,
                              const std::function<std::string(const std::string&)>& locator) {
    const TSay& tell = say ? say : TSay(Diagnostic);
    const PluginFiles files = FindPluginFiles(path, PluginFallbacks());
    if (!files.origin.empty()) {
        TellFallback(path, files);
    }
    if (const std::string problem = LibraryFileProblem(files.library); !problem.empty()) {
        loaded_ = false;
        tell("cannot load plug-in '" + path + "': " + problem);
        return;
    }
    // Demos may share plug-ins kept elsewhere: allowed, and said. A bare name that the system
    // loader searches for is its own affair, and a fallback folder was said above.
    std::string resolved;
    if (files.origin.empty() && files.library.find('/') != std::string::npos &&
        PathLeavesWorkingFolder(files.library, &resolved)) {
        tell("plug-in '" + path + "' is loaded from outside the demo folder: " + resolved);
    }
    const std::string loadPath = locator ? locator(files.library) : files.library;
    if (loadPath != files.library) {
        // The file mapped is a copy made since the look above: it is looked at too.
        if (const std::string problem = LibraryFileProblem(loadPath); !problem.empty()) {
            loaded_ = false;
            tell("cannot load plug-in '" + path + "': " + files.library +
                 " changed while it was read: " + problem);
            return;
        }
    }
    handle_ = ::dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        loaded_ = false;
        std::string searched;
        std::error_code ignored;
        if (files.origin.empty() && !std::filesystem::exists(files.library, ignored) &&
            !PluginFallbacks().empty()) {
            searched = "; not in " + DescribePluginFolders(PluginFallbacks()) + " either";
        }
        if (files.origin.empty() && !std::filesystem::exists(files.library, ignored)) {
            searched += PluginNameHint(path, PluginFallbacks());
        }
        tell("cannot load plug-in '" + path + "': " + LoaderErrorFor(loadPath, files.library) +
             searched);
        return;
    }
    // A plug-in that names no version is built for the first contract, which every later one
    // keeps; one built for a newer contract than this player's may call what is not there.
    using VersionProc = int32_t (*)();
    const auto version = reinterpret_cast<VersionProc>(::dlsym(handle_, "QuorinPluginApiVersion"));
    if (version != nullptr && version() > QUORIN_API_VERSION) {
        tell("cannot load plug-in '" + path + "': it is built for plug-in contract version " +
             std::to_string(version()) + ", and this player has version " +
             std::to_string(QUORIN_API_VERSION) + "; a newer player plays it");
        ::dlclose(handle_);
        handle_ = nullptr;
        loaded_ = false;
        return;
    }
    executeProc_ = Lookup(handle_, "ExecuteDLL");
    initProc_ = Lookup(handle_, "InitDLL");
    freeProc_ = Lookup(handle_, "FreeDLL");
    setTimeProc_ = Lookup(handle_, "setTimeDLL");
    blockInfoProc_ = Lookup(handle_, "getBlockInfo");
    name_ = path;
    ReadMethodList(files.methodList, tell);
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

void TPlugin::ReadMethodList(const std::string& path, const TSay& say) {
    // A missing or unreadable method list is fatal, like a broken project file.
    std::unique_ptr<TTextFile> file;
    try {
        file = TTextFile::Open(path, TTextFile::kMaxMethodListBytes);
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
