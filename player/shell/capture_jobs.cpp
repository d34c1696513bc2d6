#include "player/shell/capture_jobs.h"

#include "common/message.h"
#include "player/core/demo.h"
#include "player/core/plugin_search.h"
#include "player/shell/capture_files.h"
#include "player/shell/spawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Where the status pipe is in a capture process.
constexpr int kStatusDescriptor = 3;

// One capture process and what it said.
struct Job {
    int64_t first = 0; // its range
    int64_t last = 0;
    pid_t process = -1;
    int status = -1; // read ends of its status pipe and its standard error; -1 once closed
    int errors = -1;
    std::string statusLine; // the unfinished line of each
    std::string errorLine;
    int64_t written = 0; // frames written, from its first on
    int64_t end = -1;    // the demo's last frame, when it saw it
    int exitCode = -1;
};

// The environment of a capture process: this one's, with the status descriptor named, and the
// plug-in search path as this process resolved it. The processes start in the demo's folder,
// where a relative entry would mean another folder than the one the user meant.
class JobEnvironment {
public:
    JobEnvironment() {
        const std::string status = std::string(kCaptureStatusVariable) + "=";
        const std::string search = std::string(kPluginPathVariable) + "=";
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, status.c_str(), status.size()) == 0) {
                continue;
            }
            if (std::strncmp(*entry, search.c_str(), search.size()) == 0) {
                entries_.push_back(search + ResolvedSearchPath());
                continue;
            }
            entries_.emplace_back(*entry);
        }
        entries_.push_back(status + std::to_string(kStatusDescriptor));
        for (std::string& entry : entries_) {
            pointers_.push_back(entry.data());
        }
        pointers_.push_back(nullptr);
    }
    char* const* Get() const { return pointers_.data(); }

private:
    // The QUORIN_PLUGIN_PATH folders this process searches, absolute, separated by colons.
    static std::string ResolvedSearchPath() {
        std::string folders;
        for (const PluginFolder& folder : PluginFallbacks()) {
            if (folder.origin == kPluginPathVariable) {
                folders += (folders.empty() ? "" : ":") + folder.path;
            }
        }
        return folders;
    }

    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

std::vector<std::string> JobArguments(const std::string& program, const TCaptureSettings& settings,
                                      const Job& job) {
    std::vector<std::string> argv = {program,
                                     "--capture",
                                     settings.folder.string(),
                                     "--fps",
                                     std::to_string(settings.fps),
                                     "--start",
                                     SecondsText(settings.startMs),
                                     "--size",
                                     std::to_string(settings.width) + "x" +
                                         std::to_string(settings.height),
                                     "--frames",
                                     std::to_string(job.first) + ":" + std::to_string(job.last),
                                     "--jobs",
                                     "1",
                                     "--msaa",
                                     std::to_string(settings.samples)};
    if (!settings.png) {
        argv.push_back("--no-png");
    }
    if (!settings.video) {
        argv.push_back("--no-video");
    }
    return argv;
}

bool StartJob(const std::string& program, const TCaptureSettings& settings,
              const JobEnvironment& environment, Job& job) {
    int status[2];
    int errors[2];
    if (::pipe2(status, O_CLOEXEC) != 0) {
        return false;
    }
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        ::close(status[0]);
        ::close(status[1]);
        return false;
    }
    job.process = SpawnProgram(JobArguments(program, settings, job),
                               {{status[1], kStatusDescriptor}, {errors[1], STDERR_FILENO}},
                               environment.Get());
    ::close(status[1]);
    ::close(errors[1]);
    if (job.process <= 0) {
        ::close(status[0]);
        ::close(errors[0]);
        return false;
    }
    job.status = status[0];
    job.errors = errors[0];
    return true;
}

// Reads what is waiting on `descriptor` into `line`; calls `take` with every finished line.
// Closes the descriptor (and sets it to -1) at its end.
template <typename Take> void ReadLines(int& descriptor, std::string& line, const Take& take) {
    char buffer[4096];
    const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
        return;
    }
    if (n <= 0) {
        ::close(descriptor);
        descriptor = -1;
        if (!line.empty()) {
            take(line);
            line.clear();
        }
        return;
    }
    line.append(buffer, static_cast<size_t>(n));
    size_t newline = 0;
    while ((newline = line.find('\n')) != std::string::npos) {
        take(line.substr(0, newline));
        line.erase(0, newline + 1);
    }
}

double NowSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Waits for every job, passing its error lines on (each different line once) and showing the
// frames written by all of them.
void FollowJobs(std::vector<Job>& jobs, int64_t total) {
    std::set<std::string> shown;
    const double start = NowSeconds();
    double lastProgress = -1.0;
    for (;;) {
        std::vector<pollfd> waiting;
        for (const Job& job : jobs) {
            for (const int descriptor : {job.status, job.errors}) {
                if (descriptor >= 0) {
                    waiting.push_back({descriptor, POLLIN, 0});
                }
            }
        }
        if (waiting.empty()) {
            break;
        }
        if (::poll(waiting.data(), waiting.size(), 500) < 0 && errno != EINTR) {
            break;
        }
        for (Job& job : jobs) {
            for (const pollfd& ready : waiting) {
                if (ready.revents == 0) {
                    continue;
                }
                if (ready.fd == job.status) {
                    ReadLines(job.status, job.statusLine, [&job](const std::string& line) {
                        long long number = 0;
                        if (std::sscanf(line.c_str(), "frames %lld", &number) == 1) {
                            job.written = number;
                        } else if (std::sscanf(line.c_str(), "end %lld", &number) == 1) {
                            job.end = number;
                        }
                    });
                } else if (ready.fd == job.errors) {
                    ReadLines(job.errors, job.errorLine, [&shown](const std::string& line) {
                        if (shown.insert(line).second) {
                            EndProgress();
                            std::fprintf(stderr, "%s\n", line.c_str());
                            std::fflush(stderr);
                        }
                    });
                }
            }
        }
        const double now = NowSeconds();
        if (lastProgress < 0.0 || now - lastProgress >= 0.5) {
            lastProgress = now;
            int64_t written = 0;
            for (const Job& job : jobs) {
                written += job.written;
            }
            char text[128];
            std::snprintf(text, sizeof text,
                          "%lld of %lld frames captured by %zu processes, %.1f frames/s   ",
                          static_cast<long long>(written), static_cast<long long>(total),
                          jobs.size(),
                          now > start ? static_cast<double>(written) / (now - start) : 0.0);
            ReportProgress(text);
        }
    }
    EndProgress();
    for (Job& job : jobs) {
        if (job.process > 0) {
            job.exitCode = WaitProgram(job.process);
        }
    }
}

std::string FramesText(int64_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

// The exit code of the first process that failed, said on stderr; 0 when none did. A process
// whose range lies past the demo's end (`demoLast`) has nothing to write, and ends with
// kNothingCapturedExitCode: that is no failure.
int FirstFailure(const std::vector<Job>& jobs, int64_t demoLast) {
    for (const Job& job : jobs) {
        if (job.exitCode == 0 ||
            (job.first > demoLast && job.exitCode == kNothingCapturedExitCode)) {
            continue;
        }
        Report("the capture of frames " + std::to_string(job.first) + " to " +
               std::to_string(job.last) + " ended with exit code " + std::to_string(job.exitCode));
        return job.exitCode < 0 ? kCannotStartExitCode : job.exitCode;
    }
    return 0;
}

// Removes what the processes wrote past `demoLast` (frames and part videos) from `folder`.
// Returns the frames kept, and the parts holding them, in order, in `parts`.
int64_t KeepUpTo(const std::vector<Job>& jobs, int64_t demoLast, const fs::path& folder,
                 std::vector<fs::path>& parts) {
    int64_t kept = 0;
    std::error_code ignored;
    for (const Job& job : jobs) {
        const int64_t keep = std::clamp<int64_t>(demoLast - job.first + 1, 0, job.written);
        for (int64_t frame = job.first + keep; frame < job.first + job.written; ++frame) {
            fs::remove(folder / FrameFileName(frame), ignored);
        }
        kept += keep;
        if (job.written > 0) {
            const fs::path part = folder / PartFileName(job.first, job.first + job.written - 1);
            if (keep > 0) {
                parts.push_back(part);
            } else {
                fs::remove(part, ignored);
            }
        }
    }
    return kept;
}

// Joins the processes' `parts` (the `kept` frames) into one video, and removes them: demo.mp4
// with the music for a whole capture, a silent part again for a range. Returns the exit code.
int JoinParts(const std::string& ffmpeg, const TCaptureSettings& settings,
              const std::vector<fs::path>& parts, int64_t kept) {
    const fs::path video =
        settings.range
            ? settings.folder / PartFileName(settings.firstFrame, settings.firstFrame + kept - 1)
            : settings.folder / kVideoFileName;
    const std::string what = settings.range ? " (silent: a part to join)" : "";
    if (parts.size() == 1 && parts.front() == video) {
        Report("video " + video.string() + what);
        return 0;
    }
    std::string warning;
    std::string error;
    const bool made =
        MakeVideoWithMusic(ffmpeg, parts, settings.range ? fs::path() : MusicForVideo(),
                           settings.startMs, video, warning, error);
    std::error_code ignored;
    for (const fs::path& part : parts) {
        fs::remove(part, ignored);
    }
    if (!warning.empty()) {
        Report(warning);
    }
    if (!made) {
        Report(error);
        return kWriteFailedExitCode;
    }
    Report("video " + video.string() + what);
    return 0;
}

} // namespace

std::vector<std::pair<int64_t, int64_t>> SplitFrames(int64_t first, int64_t last, int32_t jobs) {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    const int64_t count = last - first + 1;
    if (count <= 0 || jobs <= 0) {
        return ranges;
    }
    const int64_t parts = std::min<int64_t>(jobs, count);
    int64_t next = first;
    for (int64_t i = 0; i < parts; ++i) {
        const int64_t size = count / parts + (i < count % parts ? 1 : 0);
        ranges.emplace_back(next, next + size - 1);
        next += size;
    }
    return ranges;
}

int64_t KnownLastFrame(const TCaptureSettings& settings) {
    int64_t last = settings.lastFrame;
    const auto limit = [&last](int64_t frames) {
        last = last < 0 ? frames - 1 : std::min(last, frames - 1);
    };
    if (settings.durationMs > 0) {
        limit(FramesBefore(settings.durationMs, settings.fps));
    }
    std::string ignored;
    if (const int64_t music = MusicLengthMs(kMusicFileName, ignored); music >= 0) {
        limit(FramesBefore(music - settings.startMs, settings.fps));
    }
    return last;
}

int RunCaptureJobs(const std::string& program, const TCaptureSettings& settings, int64_t lastFrame,
                   int32_t jobCount) {
    std::vector<Job> jobs;
    for (const auto& [first, last] : SplitFrames(settings.firstFrame, lastFrame, jobCount)) {
        Job job;
        job.first = first;
        job.last = last;
        jobs.push_back(job);
    }
    const JobEnvironment environment;
    for (Job& job : jobs) {
        if (!StartJob(program, settings, environment, job)) {
            Report("cannot start a capture process: " + std::string(std::strerror(errno)));
            job.exitCode = kCannotStartExitCode;
        }
    }
    FollowJobs(jobs, lastFrame - settings.firstFrame + 1);

    // The demo ends where the first process to see its end says.
    int64_t demoLast = lastFrame;
    for (const Job& job : jobs) {
        if (job.end >= 0) {
            demoLast = std::min(demoLast, job.end);
        }
    }
    std::vector<fs::path> parts;
    const int64_t kept = KeepUpTo(jobs, demoLast, settings.folder, parts);
    std::error_code ignored;
    if (const int failed = FirstFailure(jobs, demoLast); failed != 0) {
        for (const fs::path& part : parts) {
            fs::remove(part, ignored);
        }
        Report(FramesText(kept) + " written in '" + settings.folder.string() + "'; no video");
        return failed;
    }
    if (kept == 0) {
        Report("no frame was captured");
        return kNothingCapturedExitCode;
    }
    if (settings.png) {
        Report(FramesText(kept) + " in '" + settings.folder.string() + "'");
    } else if (!settings.video) {
        Report(FramesText(kept) + " rendered; nothing written (--no-png, --no-video)");
    }
    const std::string ffmpeg = settings.video ? FindProgram("ffmpeg") : std::string();
    return ffmpeg.empty() || parts.empty() ? 0 : JoinParts(ffmpeg, settings, parts, kept);
}
