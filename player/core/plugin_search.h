// Where a plug-in's library and method list are found.
//
// A project names a plug-in by its plug-in folder joined to the plug-in name ("plugins\prismlawn").
// The library at that path in the demo's folder always wins (PluginLibraryPath, common/paths.h).
// When the demo's folder does not hold it, the library's file name ("prismlawn.so") is looked for
// in the fallback folders, in order:
//   1. the folders of QUORIN_PLUGIN_PATH, separated by colons as in PATH (empty entries are
//      skipped; relative ones are taken from the folder the player was started in);
//   2. for a player in a build tree (a CMakeCache.txt beside it), that tree's plugins/ folder,
//      where the build puts the plug-ins it builds;
//   3. the installation's plug-in folder, found from the running program's own location
//      (PREFIX/bin/QuorinPlayerSmall looks in PREFIX/lib/quorin/plugins), so an installation that
//      was moved or unpacked elsewhere still finds its plug-ins.
// The method list then comes from beside the library actually used: in a fallback folder it is
// the library's file name without ".so", followed by ".inf" ("prismlawn.inf"), as builds and
// installations lay plug-ins out.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The environment variable holding the plug-in search path, and the origin of its folders.
inline constexpr char kPluginPathVariable[] = "QUORIN_PLUGIN_PATH";

struct PluginFolder {
    std::string path;   // a folder of this machine
    std::string origin; // how the player came to it, for messages: "QUORIN_PLUGIN_PATH", "the
                        // build tree" or "the installation"
};
using PluginFolders = std::vector<PluginFolder>;

// The fallback folders, in search order, for the QUORIN_PLUGIN_PATH value `searchPath` (relative
// entries taken from `startDir`) and the program at `programPath`. The installation's folder is
// listed only when it exists; `programPath` may be empty (no installation).
PluginFolders PluginFallbackFolders(std::string_view searchPath,
                                    const std::filesystem::path& startDir,
                                    const std::filesystem::path& programPath);

// PluginFallbackFolders for this process: QUORIN_PLUGIN_PATH, the working directory and the
// program's own location (/proc/self/exe).
PluginFolders DefaultPluginFallbacks();

// The folders the plug-in loader searches: those given to SetPluginFallbacks, else
// DefaultPluginFallbacks() as of the first call. The player sets them before it changes into the
// demo folder, so that relative entries mean what the user meant.
const PluginFolders& PluginFallbacks();
void SetPluginFallbacks(PluginFolders folders);

struct PluginFiles {
    std::string library;    // the path for the dynamic loader
    std::string methodList; // the method list to read beside it
    std::string origin;     // the fallback folder's origin; empty: as the project names it
};

// Where the plug-in that a project names `name` (plug-in folder + plug-in name) is loaded from.
// When neither the demo's folder nor a fallback folder holds the library, the paths as the
// project names them: the loader then says why it cannot load it, and a bare name still goes to
// the system loader's search.
PluginFiles FindPluginFiles(std::string_view name, const PluginFolders& fallbacks);

// For a plug-in `name` found nowhere: "; did you mean 'plugins\\prismlawn'?" (the name as the
// project writes it, its last part replaced) when a plug-in library in the demo's plug-in folder
// or in a fallback folder has a name the author probably meant; else "".
std::string PluginNameHint(std::string_view name, const PluginFolders& fallbacks);

// "folder (origin), folder (origin)": where the fallback search looked, for messages; "" when
// there is no fallback folder.
std::string DescribePluginFolders(const PluginFolders& folders);
