/*
 * Maps paths with backslashes, differing letter case or a .dll ending to names that exist on a
 * case-sensitive file system, and tells whether a path leads out of the working directory.
 * HostPath rebuilds a path one component at a time, searching each folder resolved so far through
 * MatchEntry; the plug-in functions adjust a name and then pass it through HostPath. The
 * containment test uses Resolve instead, which also copes with paths whose end does not exist.
 * Relative paths depend on the working directory at the time of the call.
 */
#include "common/paths.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Changes only A to Z, whatever the locale; bytes of UTF-8 letters beyond ASCII must match
// exactly.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// The entry of `folder` that matches `name` without regard to case, or `name` itself.
std::string MatchEntry(const std::string& folder, const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return name;
    }
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        // An unreadable folder leaves the name as written, so the caller's own open reports the
        // problem.
        return name;
    }
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir)) {
        if (EqualsNoCase(entry->d_name, name)) {
            matches.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    // An exact match wins over other spellings.
    if (matches.empty() || std::find(matches.begin(), matches.end(), name) != matches.end()) {
        return name;
    }
    // The order of readdir is not fixed, so the smallest name in byte order is taken: README
    // before Readme.
    return *std::min_element(matches.begin(), matches.end());
}

// realpath(3) of `path`, or "" when some part of it does not exist.
std::string RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result by malloc, hence free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    return real != nullptr ? std::string(real.get()) : std::string();
}

// Where the absolute path `path` leads: its longest existing prefix with links resolved, then
// the rest as written, with "." and ".." taken lexically.
std::string Resolve(const std::string& path) {
    std::string prefix = path;
    std::vector<std::string> rest; // innermost first
    std::string real = RealPath(prefix);
    // Drops the last component until the remainder exists. For /a/x/../b with only /a present,
    // `rest` becomes b, .., x and the loop below rebuilds /a/b.
    while (real.empty() && prefix.size() > 1) {
        const size_t slash = prefix.find_last_of('/');
        rest.push_back(prefix.substr(slash + 1));
        prefix = slash == 0 ? "/" : prefix.substr(0, slash);
        real = RealPath(prefix);
    }
    if (real.empty()) {
        real = "/";
    }
    for (auto part = rest.rbegin(); part != rest.rend(); ++part) {
        if (part->empty() || *part == ".") {
            continue;
        }
        // Removes the last component added; at the root it stays at the root.
        if (*part == "..") {
            const size_t slash = real.find_last_of('/');
            real = slash == 0 ? "/" : real.substr(0, slash);
            continue;
        }
        real += (real == "/" ? "" : "/") + *part;
    }
    return real;
}

} // namespace

std::string SlashPath(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool PathLeavesWorkingFolder(std::string_view path, std::string* resolved) {
    const std::string folder = RealPath(".");
    if (folder.empty()) {
        return false; // the working directory itself is gone: nothing to compare with
    }
    std::string absolute(path);
    // An empty path becomes the folder itself and so counts as inside.
    if (absolute.empty() || absolute[0] != '/') {
        absolute = folder + "/" + absolute;
    }
    const std::string where = Resolve(absolute);
    if (resolved != nullptr) {
        *resolved = where;
    }
    if (folder == "/" || where == folder) {
        return false;
    }
    // The slash is part of the comparison: with the folder /demo, /demo2/a is outside although it
    // begins with the same letters.
    return where.compare(0, folder.size() + 1, folder + "/") != 0;
}

std::string HostPath(std::string_view path) {
    std::string direct = SlashPath(path);
    if (direct.empty() || Exists(direct)) {
        return direct;
    }
    std::string resolved;
    size_t start = 0;
    if (direct[0] == '/') {
        resolved = "/";
        start = 1;
    }
    // A trailing slash gives one last empty component, which adds nothing; `start` then passes the
    // end and stops the loop.
    while (start <= direct.size()) {
        size_t end = direct.find('/', start);
        if (end == std::string::npos) {
            end = direct.size();
        }
        const std::string component = direct.substr(start, end - start);
        const std::string folder = resolved;
        if (!component.empty()) {
            resolved += MatchEntry(folder, component);
        }
        // Separators are copied one for one, so the result keeps the shape of the input and
        // differs only in letter case.
        if (end < direct.size()) {
            resolved += '/';
        }
        start = end + 1;
    }
    return resolved;
}

std::string PluginLibraryPath(std::string_view name) {
    std::string path = SlashPath(name);
    const size_t slash = path.rfind('/');
    const size_t lastStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // The dot must lie in the last component: plug.d/fx has no extension and becomes plug.d/fx.so.
    const bool hasExtension = dot != std::string::npos && dot >= lastStart && dot + 1 < path.size();
    if (!hasExtension) {
        path += ".so";
    } else if (EqualsNoCase(std::string_view(path).substr(dot), ".dll")) {
        // Fx.DLL becomes Fx.so; other extensions stay.
        path.replace(dot, std::string::npos, ".so");
    }
    // A bare name is sought in the working directory first. If absent it is returned without a
    // slash, the form the dynamic loader looks up in its own search path.
    if (slash == std::string::npos) {
        const std::string local = HostPath("./" + path);
        return Exists(local) ? local : path;
    }
    return HostPath(path);
}

// The suffix follows the whole name, extension included: fx.dll gives fx.dll.inf.
std::string PluginMethodListPath(std::string_view name) {
    return HostPath(std::string(name) + ".inf");
}
