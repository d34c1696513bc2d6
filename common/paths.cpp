#include "common/paths.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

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
        return name;
    }
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir)) {
        if (EqualsNoCase(entry->d_name, name)) {
            matches.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    if (matches.empty() || std::find(matches.begin(), matches.end(), name) != matches.end()) {
        return name;
    }
    return *std::min_element(matches.begin(), matches.end());
}

std::string Slashes(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

} // namespace

std::string HostPath(std::string_view path) {
    std::string direct = Slashes(path);
    if (direct.empty() || Exists(direct)) {
        return direct;
    }
    std::string resolved;
    size_t start = 0;
    if (direct[0] == '/') {
        resolved = "/";
        start = 1;
    }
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
        if (end < direct.size()) {
            resolved += '/';
        }
        start = end + 1;
    }
    return resolved;
}

std::string PluginLibraryPath(std::string_view name) {
    std::string path = Slashes(name);
    const size_t slash = path.rfind('/');
    const size_t lastStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot >= lastStart && dot + 1 < path.size();
    if (!hasExtension) {
        path += ".so";
    } else if (EqualsNoCase(std::string_view(path).substr(dot), ".dll")) {
        path.replace(dot, std::string::npos, ".so");
    }
    if (slash == std::string::npos) {
        const std::string local = HostPath("./" + path);
        return Exists(local) ? local : path;
    }
    return HostPath(path);
}

std::string PluginMethodListPath(std::string_view name) {
    return HostPath(std::string(name) + ".inf");
}
