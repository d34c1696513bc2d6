// Writing a file of a demo folder so that it is whole or as it was, and so that nothing already
// standing in the folder (a stale temporary file, a link someone put there) is written through.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

// Writes `bytes` to `path`: into a new file of a unique name beside it ("NAME.XXXXXX.part",
// made with O_EXCL, so that no existing file or link is ever opened), flushed to the disk, then
// renamed over `path`. A link standing at `path` is replaced, never followed. The new file gets
// the permission bits `mode` less the umask. False with `error` set on failure, and then the
// temporary file is gone and `path` as it was.
bool WriteFileWhole(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                    std::string& error);

// Where `path` (a file to write, relative to the working directory or absolute) would land with
// every link on the way to it followed, when that lies outside the working directory; empty
// when it lies inside. The file itself is not followed: WriteFileWhole replaces it.
std::string LandsOutsideWorkingFolder(const std::filesystem::path& path);
