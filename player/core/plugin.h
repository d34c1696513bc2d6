// One loaded plug-in library: its five fixed entry points and its listed methods.
#pragma once

#include "player/core/elf_check.h"
#include "quorin_plugin.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TTextFile;

// The method names of a method list, read from its first byte: lines 1 and 2 are dropped, every
// later line is a name, taken whole, except an empty line and a line of exactly one space. All
// names are returned, in order, also beyond the table's capacity. Needs no library and no GL.
std::vector<std::string> ReadMethodNames(TTextFile& file);

// Why `library` must not be given to the loader: it is no regular file (a FIFO would block the
// loader, a device feed it without end), is above kMaxPluginLibraryBytes, or is an ELF file cut
// short or damaged (elf_check.h: the loader would map pages past its end, and the process die
// of SIGBUS). Empty when it may be given, a missing file and one that is no ELF file included
// (the loader then says why it cannot load it).
std::string LibraryFileProblem(const std::string& library);

// The verdict of CheckElfImage on the file at `path`, from its first bytes (opened non-blocking,
// read only when it is a regular file). NotElf when it cannot be opened or read: the loader then
// tells why.
TElfVerdict LookAtLibrary(const std::string& path);

// The loader's last error (dlerror), with `loadPath`, the file the loader was given, named as
// `libraryPath`, the library the author knows.
std::string LoaderErrorFor(const std::string& loadPath, const std::string& libraryPath);

// Bytes a plug-in library may have.
inline constexpr uint64_t kMaxPluginLibraryBytes = 256ull << 20;

// Where a load tells its problems: one line each, without the "quorin: " prefix.
using TSay = std::function<void(const std::string& line)>;

// One entry of a plug-in's method table.
struct RDLLMethod {
    std::string MethodName;             // as written in the method list; empty when unused
    QuorinEntryPoint Address = nullptr; // the export of that name, or null
};

// Owns one load of a library (dlopen), undone when the object goes. FreeDLL is looked up but
// never called. Every call operation does nothing while the plug-in is not Loaded().
class TPlugin {
public:
    static constexpr int MethodCapacity = 21;

    TPlugin() = default;
    ~TPlugin();
    TPlugin(const TPlugin&) = delete;
    TPlugin& operator=(const TPlugin&) = delete;

    // Loads the library at `path` (a plug-in path as the project gives it: PluginLibraryPath
    // maps it), resolves the fixed entries and reads the method list `path` + ".inf". When the
    // demo's folder lacks the library, it comes from a fallback folder, with the method list
    // beside it (plugin_search.h; one diagnostic line says which). A library that fails to load
    // leaves the plug-in unloaded (one line to `say`), as does one that is no regular file (a
    // FIFO, a device) or is too large, which the loader never sees; so are listed methods the
    // library lacks and method names on the list's two ignored lines told, and a library path
    // that leads out of the demo folder. A method list that cannot be read beside a loaded
    // library throws TIOError (a fatal error) naming the file. Name() is `path` either way.
    // `say` empty: Diagnostic. A `locator` (instances.h) names the file the loader maps in
    // place of the library found.
    void LoadLibraryFile(const std::string& path, const TSay& say = nullptr,
                         const std::function<std::string(const std::string&)>& locator = {});

    const std::string& Name() const { return name_; }
    bool Loaded() const { return loaded_; }
    const std::string& ID() const { return id_; }
    void SetID(std::string id) { id_ = std::move(id); }

    void Init(const char* text) const { Call(initProc_, text); }
    void Execute(const char* text) const { Call(executeProc_, text); }
    void SetTime(const char* text) const { Call(setTimeProc_, text); }
    void GetBlockInfo(const char* text) const { Call(blockInfoProc_, text); }

    // The first table entry named `name`, or -1.
    int IndexOfMethod(const std::string& name) const;
    // Calls the listed method `name` with `argument`, when it is listed and exported.
    void CallMethod(const std::string& name, const char* argument) const;

    const RDLLMethod& Method(int index) const {
        assert(index >= 0 && index < MethodCapacity && "method index outside the table");
        return methods_[static_cast<size_t>(index)];
    }
    bool HasExecute() const { return executeProc_ != nullptr; }
    bool HasInit() const { return initProc_ != nullptr; }
    bool HasFree() const { return freeProc_ != nullptr; }
    bool HasSetTime() const { return setTimeProc_ != nullptr; }
    bool HasBlockInfo() const { return blockInfoProc_ != nullptr; }

private:
    void Call(QuorinEntryPoint entry, const char* text) const {
        if (loaded_ && entry != nullptr) {
            entry(text);
        }
    }
    void ReadMethodList(const std::string& path, const TSay& say);

    std::string name_;
    void* handle_ = nullptr;
    QuorinEntryPoint executeProc_ = nullptr;
    QuorinEntryPoint initProc_ = nullptr;
    QuorinEntryPoint freeProc_ = nullptr;
    QuorinEntryPoint setTimeProc_ = nullptr;
    QuorinEntryPoint blockInfoProc_ = nullptr;
    bool loaded_ = false;
    std::array<RDLLMethod, MethodCapacity> methods_{};
    std::string id_;
};
