/*
 * Fills in a TFileRead from stat data alone, so that FileReadProblem words the refusal.
 */
#include "player/core/file_check.h"

#include "common/file_read.h"

#include <sys/stat.h>

std::string UnfitFileProblem(const std::string& hostPath, uint64_t maxBytes) {
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0) {
        return {};
    }
    TFileRead found;
    found.type = static_cast<uint32_t>(st.st_mode & S_IFMT);
    found.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // Kind comes before size: a device is refused as not a file, whatever size it reports.
    found.status = !S_ISREG(st.st_mode)    ? TFileStatus::NotAFile
                   : found.size > maxBytes ? TFileStatus::TooLarge
                                           : TFileStatus::Ok;
    return FileReadProblem(found, maxBytes);
}
