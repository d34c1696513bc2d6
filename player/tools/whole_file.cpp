/*
 * Replaces a file in one step and tells whether a path leads out of the working directory.
 * WriteFileWhole fills a temporary file in the target's own folder and renames it into place only
 * after writing, flushing and closing have all succeeded. LandsOutsideWorkingFolder checks the
 * folder part of a path, using Resolved to follow links even where the folders don't exist yet.
 * The two don't call each other, so a caller that wants the check must make it before writing.
 */
#include "player/tools/whole_file.h"

#include "common/file_write.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartSuffix = ".part";

mode_t CurrentUmask() {
    // The mask can only be read by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// `path` (absolute) with every link on the way replaced by what it names, a link to nothing
// included (its target then taken as it is written), and "." and ".." resolved after that.
// Empty, with `why`, past 40 links.
fs::path Resolved(const fs::path& path, std::string& why) {
    std::vector<fs::path> rest(path.begin(), path.end());
    // Kept in reverse, so that the next part is at the back and a link's target can be pushed on
    // top of what remains.
    std::reverse(rest.begin(), rest.end());
    fs::path done = "/";
    int links = 0;
    while (!rest.empty()) {
        const fs::path part = std::move(rest.back());
        rest.pop_back();
        if (part == "/" || part == "." || part.empty()) {
            continue;
        }
        if (part == "..") {
            done = done.parent_path();
            continue;
        }
        const fs::path next = done / part;
        std::error_code code;
        if (!fs::is_symlink(fs::symlink_status(next, code))) {
            done = next;
            continue;
        }
        const fs::path target = fs::read_symlink(next, code);
        // The count ends a cycle: two links naming each other give up at the 41st step.
        if (code || ++links > 40) {
            why = code ? code.message() : "too many links";
            return {};
        }
        // A relative target goes on from `done`, which is still the folder holding the link.
        if (target.is_absolute()) {
            done = "/";
        }
        std::vector<fs::path> parts(target.begin(), target.end());
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    }
    return done;
}

} // namespace

bool WriteFileWhole(const fs::path& path, std::string_view bytes, mode_t mode, std::string& error) {
    std::string partial = path.string() + ".XXXXXX" + std::string(kPartSuffix);
    const int fd = ::mkostemps(partial.data(), static_cast<int>(kPartSuffix.size()), O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // fchmod ignores the umask, so it is taken off here: 0666 under a umask of 022 gives 0644.
    const bool written =
        ::fchmod(fd, mode & ~CurrentUmask()) == 0 && WriteAllBytes(fd, bytes) && ::fsync(fd) == 0;
    // Saved because close may overwrite errno.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error = std::strerror(written ? errno : writeErrno);
        ::unlink(partial.c_str());
        return false;
    }
    if (::rename(partial.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        ::unlink(partial.c_str());
        return false;
    }
    return true;
}

std::string LandsOutsideWorkingFolder(const fs::path& path) {
    std::error_code code;
    const fs::path here = fs::canonical(fs::current_path(code), code);
    // The folder the file goes into, links followed as far as it exists. What cannot be
    // resolved counts as outside.
    std::string why;
    const fs::path folder = code ? fs::path() : Resolved(fs::absolute(path).parent_path(), why);
    if (code || folder.empty()) {
        return path.string() + " (" + (code ? code.message() : why) + ")";
    }
    // From /demo, the folder /demo/data gives "data" and /demo itself ".", while /other gives
    // "../other".
    const fs::path inside = folder.lexically_relative(here);
    if (inside.empty() || *inside.begin() == "..") {
        return (folder / path.filename()).string();
    }
    return "";
}
