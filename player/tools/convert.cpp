/*
 * Converts a project file by reading it into memory, rendering the complete text in the format
 * that the target's name selects, and only then touching the disk. WriteTemporary puts the text in
 * a temporary file beside the target, and ConvertProjectFile moves it into place, so a failure
 * before that step leaves an existing target as it was.
 */
#include "player/tools/convert.h"

#include "common/file_write.h"
#include "common/message.h"
#include "player/core/project_toml.h"
#include "player/core/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Writes `text` to a new file in the folder of `to`; the path, or empty with `error` set.
std::string WriteTemporary(const std::string& to, const std::string& text, std::string& error) {
    const size_t slash = to.rfind('/');
    // For "out/demo.toml" the template is "out/.demo.toml.XXXXXX"; without a slash it lies in the
    // working directory. Sharing the target's folder matters because rename() and link() cannot
    // cross file systems.
    const std::string folder = slash == std::string::npos ? "" : to.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? to : to.substr(slash + 1);
    std::string path = folder + "." + name + ".XXXXXX";
    // mkstemp() replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return "";
    }
    path = buffer.data();
    if (!WriteAllBytes(fd, text)) {
        // Taken before close() and unlink(), which may change errno.
        error = std::strerror(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return "";
    }
    // As a file made with the usual permissions would be (mkstemp makes it private).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // Flushed before the caller gives the file its final name, so that name is not put on data
    // still waiting to be written.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = std::strerror(errno);
        ::unlink(path.c_str());
        return "";
    }
    return path;
}

} // namespace

int ConvertProjectFile(const std::string& from, const std::string& to, bool replace) {
    TProject project;
    try {
        project = ReadAnyProject(from);
    } catch (const TIOError& error) {
        Report((error.Detail().empty() ? "cannot read " + from : error.Detail()) + "; " +
               error.what());
        return error.Code();
    }
    const bool toToml = IsTomlProjectName(to);
    std::vector<std::string> said;
    std::string text;
    try {
        text = toToml ? WriteTomlProject(project, &said) : WriteDmoProject(project);
    } catch (const TIOError& error) {
        Report(error.Detail());
        return error.Code();
    }
    if (!toToml && project.FirstUnreadLine > 0) {
        said.push_back(from + ":" + std::to_string(project.FirstUnreadLine) + ": " +
                       std::to_string(project.UnreadLines) +
                       " line(s) after the instance section, never read, are left out");
    }
    if (!toToml && IsTomlProjectName(from)) {
        said.push_back(to + " holds no comments: those of " + from + " are not carried over");
    }
    // Catches an existing target before a temporary file is made; the placing step below decides
    // again.
    if (!replace && ::access(to.c_str(), F_OK) == 0) {
        Report(to + " exists and is kept; give --force to replace it");
        return kConvertTargetExists;
    }
    std::string error;
    const std::string temporary = WriteTemporary(to, text, error);
    if (temporary.empty()) {
        Report("cannot write " + to + ": " + error);
        return kConvertWriteFailed;
    }
    // Without --force, link() fails where a file appeared meanwhile: nothing is replaced.
    const bool placed = replace ? ::rename(temporary.c_str(), to.c_str()) == 0
                                : ::link(temporary.c_str(), to.c_str()) == 0;
    // Kept because the unlink() below may overwrite errno.
    const int placeError = errno;
    // A successful rename() uses up the temporary name, whereas link() only adds a second name to
    // the same file, so the first must go.
    if (!placed || !replace) {
        ::unlink(temporary.c_str());
    }
    if (!placed) {
        if (placeError == EEXIST) {
            Report(to + " exists and is kept; give --force to replace it");
            return kConvertTargetExists;
        }
        Report("cannot write " + to + ": " + std::strerror(placeError));
        return kConvertWriteFailed;
    }
    // Held back until the target is in place, so a failed conversion does not report losses in a
    // file that was not written.
    for (const std::string& line : said) {
        Diagnostic(line);
    }
    std::printf("%s written from %s\n", to.c_str(), from.c_str());
    return 0;
}
