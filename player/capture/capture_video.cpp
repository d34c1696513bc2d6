/*
 * Turns raw frames into an MP4 by feeding them to a child ffmpeg, then joins finished parts and
 * adds sound in a separate run. A TVideoStream goes through Start, WriteFrame for each frame and
 * Finish, in that order; process_ and pipe_ carry its state, and -1 means there is nothing left to
 * wait for or to close. MakeVideoWithMusic works on files alone, so the streams that wrote its
 * pictures must be finished before it is called. Failures come back as false with a text in
 * `error`.
 */
#include "player/capture/capture_video.h"

#include "player/capture/capture_files.h"
#include "player/capture/spawn.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/uio.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// How the capture's ffmpeg runs: no questions, no console input, only its errors shown.
const std::vector<std::string> kQuiet = {"-nostdin", "-y", "-loglevel", "error"};

// A failed start gives -1, which must not reach WaitProgram: waitpid(-1) waits for any child of
// this process. A death by signal comes back as 128 or more, so it counts as failure too.
bool Run(const std::vector<std::string>& argv) {
    const pid_t process = SpawnProgram(argv);
    return process > 0 && WaitProgram(process) == 0;
}

// A path as a quoted word of ffmpeg's concat list: 'it'\''s' for it's.
std::string ConcatQuoted(const std::string& path) {
    std::string quoted = "'";
    for (const char c : path) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

bool VideoTakesSize(int32_t width, int32_t height, std::string& why) {
    // The encoder sees the padded picture.
    const int64_t w = width + width % 2;
    const int64_t h = height + height % 2;
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (w > kMaxVideoSide || h > kMaxVideoSide) {
        why = "the video encoder (libx264) takes pictures of at most " +
              std::to_string(kMaxVideoSide) + " pixels a side, not " + size;
        return false;
    }
    // Both sides can pass the check above and still fail here: 16384 x 16384 gives 16512 * 16512 =
    // 272646144, which is over the limit, while 16384 x 16128 gives 16512 * 16256 = 268419072 and
    // passes.
    if ((w + 128) * (h + 128) >= kMaxVideoPaddedPixels) {
        why = "ffmpeg reads pictures only while (width + 128) x (height + 128) is below " +
              std::to_string(kMaxVideoPaddedPixels) + ", and " + size + " gives " +
              std::to_string((w + 128) * (h + 128));
        return false;
    }
    return true;
}

// After Finish both members are -1 and nothing happens here. Otherwise the child is waited for
// even though it was told to stop, so that no zombie process stays behind.
TVideoStream::~TVideoStream() {
    if (pipe_ >= 0) {
        ::close(pipe_);
    }
    if (process_ > 0) {
        ::kill(process_, SIGTERM);
        WaitProgram(process_);
    }
}

bool TVideoStream::Start(const std::string& ffmpeg, const fs::path& output, int32_t width,
                         int32_t height, int32_t fps, std::string& error) {
    int ends[2];
    // Close-on-exec keeps the write end out of child processes. An ffmpeg that inherited it would
    // hold its own input open and never see the end of the stream.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> argv = {ffmpeg};
    argv.insert(argv.end(), kQuiet.begin(), kQuiet.end());
    argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size",
                             std::to_string(width) + "x" + std::to_string(height), "-framerate",
                             std::to_string(fps), "-i", "pipe:0"});
    // H.264 in 4:2:0 wants even sides: an odd one gets a black line.
    if (width % 2 != 0 || height % 2 != 0) {
        argv.insert(argv.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
    }
    argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt",
                             "yuv420p", "-f", "mp4", output.string()});
    // The read end becomes the child's standard input, which the arguments name as pipe:0.
    process_ = SpawnProgram(argv, {{ends[0], STDIN_FILENO}});
    // Saved at once, because the close below may change errno before the message is made.
    const int spawnError = errno;
    ::close(ends[0]);
    if (process_ <= 0) {
        ::close(ends[1]);
        error = "cannot start ffmpeg: " + std::string(std::strerror(spawnError));
        return false;
    }
    pipe_ = ends[1];
    width_ = width;
    height_ = height;
    return true;
}

bool TVideoStream::WriteFrame(const uint8_t* rgb, std::string& error) {
    if (pipe_ < 0) {
        error = "the video stream is closed";
        return false;
    }
    // Rows from the top, straight from the bottom-up buffer: no copy.
    const size_t rowBytes = static_cast<size_t>(width_) * 3;
    std::vector<iovec> rows(static_cast<size_t>(height_));
    for (size_t y = 0; y < rows.size(); ++y) {
        // Entry y points at row height - 1 - y, so with 3 rows the entries refer to rows 2, 1, 0.
        // The cast is needed because iovec has no const form; writev only reads the bytes.
        rows[y].iov_base = const_cast<uint8_t*>(rgb + (rows.size() - 1 - y) * rowBytes);
        rows[y].iov_len = rowBytes;
    }
    size_t next = 0;
    while (next < rows.size()) {
        // writev refuses more than IOV_MAX entries in a call. Where that is 1024, a picture of
        // 2160 rows needs at least three calls: 1024, 1024 and 112 rows.
        const int count = static_cast<int>(std::min<size_t>(rows.size() - next, IOV_MAX));
        const ssize_t n = ::writev(pipe_, rows.data() + next, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = std::string("ffmpeg stopped taking frames: ") + std::strerror(errno);
            return false;
        }
        // A short write leaves part of a row: skip what went, keep the rest.
        auto left = static_cast<size_t>(n);
        // With rows of 12 bytes and 30 written, two rows are skipped and left is 6, so the third
        // row goes on from its byte 6 with 6 to send. Testing left first keeps rows[next] from
        // being read past the end once the last row is out.
        while (left > 0 && left >= rows[next].iov_len) {
            left -= rows[next].iov_len;
            ++next;
        }
        if (left > 0) {
            rows[next].iov_base = static_cast<uint8_t*>(rows[next].iov_base) + left;
            rows[next].iov_len -= left;
        }
    }
    return true;
}

// Closing the pipe is what tells ffmpeg that the frames are over, so it has to come before the
// wait, or both sides would wait for each other. process_ is cleared first so that the destructor
// cannot signal or wait for a process already collected; a second call therefore returns false.
bool TVideoStream::Finish(std::string& error) {
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
    const pid_t process = process_;
    process_ = -1;
    if (process <= 0 || WaitProgram(process) != 0) {
        error = "ffmpeg could not make the video";
        return false;
    }
    return true;
}

bool MakeVideoWithMusic(const std::string& ffmpeg, const std::vector<fs::path>& pictures,
                        const fs::path& music, int32_t startMs, const fs::path& output,
                        std::string& warning, std::string& error) {
    // Beside the output, so that the final rename stays within one folder and replaces the old
    // file in a single step.
    const fs::path temporary = output.string() + kTemporarySuffix;
    const fs::path list = output.string() + ".parts" + kTemporarySuffix;
    std::vector<std::string> input;
    if (pictures.size() == 1) {
        input = {"-i", pictures.front().string()};
    } else {
        std::ofstream text(list, std::ios::binary | std::ios::trunc);
        for (const fs::path& part : pictures) {
            // Absolute, because ffmpeg takes relative names in a concat list from the list's
            // folder, not from the working directory.
            text << "file " << ConcatQuoted(fs::absolute(part).string()) << "\n";
        }
        // Closing flushes what is still buffered, so the check below also catches a disk that
        // fills up at the last moment.
        text.close();
        if (!text) {
            error = "cannot write '" + list.string() + "'";
            fs::remove(list);
            return false;
        }
        input = {"-f", "concat", "-safe", "0", "-i", list.string()};
    }
    // May run twice: -y in kQuiet lets the silent attempt overwrite whatever the failed one with
    // music left under the temporary name.
    const auto make = [&](bool withMusic) {
        std::vector<std::string> argv = {ffmpeg};
        argv.insert(argv.end(), kQuiet.begin(), kQuiet.end());
        argv.insert(argv.end(), input.begin(), input.end());
        if (withMusic) {
            argv.insert(argv.end(), {"-ss", SecondsText(startMs), "-i", music.string(), "-map",
                                     "0:v", "-map", "1:a", "-c:a", "aac", "-shortest"});
        }
        // Copied, not encoded again; the index first, so a page can play it as it loads.
        argv.insert(argv.end(),
                    {"-c:v", "copy", "-movflags", "+faststart", "-f", "mp4", temporary.string()});
        return Run(argv);
    };
    bool made = false;
    if (!music.empty()) {
        made = make(true);
        if (!made) {
            warning =
                "ffmpeg could not add the sound of '" + music.string() + "': the video is silent";
        }
    }
    if (!made) {
        made = make(false);
    }
    std::error_code ignored;
    // Harmless with a single picture, when no list was written: removing a missing file is not an
    // error.
    fs::remove(list, ignored);
    if (!made) {
        fs::remove(temporary, ignored);
        error = "ffmpeg could not make '" + output.string() + "'";
        return false;
    }
    std::error_code code;
    fs::rename(temporary, output, code);
    if (code) {
        fs::remove(temporary, ignored);
        error = "cannot write '" + output.string() + "': " + code.message();
        return false;
    }
    return true;
}
