// Paths written in project files, commands, method lists and 3DS files come from Windows:
// they use backslashes and their letter case need not match the disk. Every file the system
// opens on their behalf goes through these helpers.
#pragma once

#include <string>
#include <string_view>

// Backslashes become slashes. When the resulting path does not exist, each component is matched
// case-insensitively (ASCII) against its folder's entries; an exact match always wins, and among
// several case-insensitive matches the one that sorts first. Components that match nothing are
// kept as written, so the result then names a file that does not exist. Never throws.
std::string HostPath(std::string_view path);

// Backslashes become slashes; nothing else changes.
std::string SlashPath(std::string_view path);

// True when the host path `path` names a place outside the working directory (the demo folder)
// once "." and ".." and symbolic links are resolved: "../x", an absolute path elsewhere, a link
// in data/ that points out. Demos may share folders, so callers warn and go on. Whatever of the
// path that does not exist is judged as written. `resolved`, when given, receives where the
// path leads (absolute).
bool PathLeavesWorkingFolder(std::string_view path, std::string* resolved = nullptr);

// The path handed to the dynamic loader for a plug-in library named `name` (the plug-in path
// prefix joined to the plug-in name). `.dll` is read as `.so`; a last component without an
// extension gets `.so`. A bare name (no folder) is looked for in the working directory first
// ("./name.so"); when it is not there, the bare name goes to the system loader's search.
std::string PluginLibraryPath(std::string_view name);

// The method list of a plug-in: the name as given followed by ".inf", mapped by HostPath.
std::string PluginMethodListPath(std::string_view name);
