#include "player/capture/capture_jobs.h"

#include "common/message.h"
#include "player/capture/capture_files.h"
#include "player/capture/spawn.h"
#include "player/core/plugin_search.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Where the status pipe and the folder's lock are in a capture process.
constexpr int kStatusDescriptor = 3;
constexpr int kLockDescriptor = 4;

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
    int signal = 0; // the signal that ended it, or 0
};

// The environment of a capture process: this one's, with the status and lock descriptors and
// this process named, and the plug-in search path as this process resolved it. The processes
// start in the demo's folder, where a relative entry would mean another folder than the one the
// user meant.
class JobEnvironment {
public:
    explicit JobEnvironment(bool locked) {
        const std::string status = std::string(kCaptureStatusVariable) + "=";
        const std::string lock = std::string(kCaptureLockVariable) + "=";
        const std::string parent = std::string(kCaptureParentVariable) + "=";
        const std::string search = std::string(kPluginPathVariable) + "=";
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, status.c_str(), status.size()) == 0 ||
                std::strncmp(*entry, lock.c_str(), lock.size()) == 0 ||
                std::strncmp(*entry, parent.c_str(), parent.size()) == 0) {
                continue;
            }
            if (std::strncmp(*entry, search.c_str(), search.size()) == 0) {
                entries_.push_back(search + ResolvedSearchPath());
                continue;
            }
            entries_.emplace_back(*entry);
        }
        entries_.push_back(status + std::to_string(kStatusDescriptor));
        entries_.push_back(parent + std::to_string(::getpid()));
        if (locked) {
            entries_.push_back(lock + std::to_string(kLockDescriptor));
        }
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
              const JobEnvironment& environment, int lock, Job& job) {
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
    std::vector<std::pair<int, int>> descriptors = {{status[1], kStatusDescriptor},
                                                    {errors[1], STDERR_FILENO}};
    if (lock >= 0) {
        descriptors.emplace_back(lock, kLockDescriptor);
    }
    job.process =
        SpawnProgram(JobArguments(program, settings, job), descriptors, environment.Get());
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
    // Counted to the demo's end once a process has seen it (an Exit), else to the last frame
    // known before the capture began.
    const auto showProgress = [&jobs, total, start](double now) {
        int64_t end = -1;
        for (const Job& job : jobs) {
            end = job.end >= 0 && (end < 0 || job.end < end) ? job.end : end;
        }
        int64_t written = 0;
        for (const Job& job : jobs) {
            written +=
                end < 0 ? job.written : std::clamp<int64_t>(end - job.first + 1, 0, job.written);
        }
        const int64_t frames =
            end < 0 || jobs.empty() ? total : std::min(total, end - jobs.front().first + 1);
        char text[128];
        std::snprintf(text, sizeof text,
                      "%lld of %lld frames captured by %zu processes, %.1f frames/s   ",
                      static_cast<long long>(written), static_cast<long long>(frames), jobs.size(),
                      now > start ? static_cast<double>(written) / (now - start) : 0.0);
        ReportProgress(text);
    };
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
            showProgress(now);
        }
    }
    // Where every process has ended.
    showProgress(NowSeconds());
    EndProgress();
    for (Job& job : jobs) {
        if (job.process > 0) {
            job.exitCode = WaitProgram(job.process, &job.signal);
        }
    }
}

std::string FramesText(int64_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

// The exit code of the first process that failed, said on stderr; 0 when none did. A process
// whose range lies past the demo's end (`demoLast`) has nothing to write, and ends with
// kNothingCapturedExitCode: that is no failure.
bool Failed(const Job& job, int64_t demoLast) {
    return job.exitCode != 0 && !(job.first > demoLast && job.exitCode == kNothingCapturedExitCode);
}

// Every process that failed, said on stderr; returns the first one's exit code, 0 when none did.
int FirstFailure(const std::vector<Job>& jobs, int64_t demoLast) {
    int first = 0;
    for (const Job& job : jobs) {
        if (!Failed(job, demoLast)) {
            continue;
        }
        const std::string range = "the capture of frames " + std::to_string(job.first) + " to " +
                                  std::to_string(job.last);
        if (job.signal != 0) {
            Report(range + " was killed by signal " + std::to_string(job.signal) + " (" +
                   strsignal(job.signal) + ")");
        } else {
            Report(range + " ended with exit code " + std::to_string(job.exitCode));
        }
        if (first == 0) {
            first = job.exitCode < 0 ? kCannotStartExitCode : job.exitCode;
        }
    }
    return first;
}

// What a failed capture leaves to do: the ranges to capture again, each said on stderr.
void SayWhatIsMissing(const std::vector<Job>& jobs, int64_t demoLast,
                      const TCaptureSettings& settings, bool video) {
    for (const Job& job : jobs) {
        if (!Failed(job, demoLast)) {
            continue;
        }
        // A part video holds its whole range: the range is captured again from its start.
        const int64_t from = video ? job.first : job.first + job.written;
        const int64_t to = std::min(job.last, demoLast);
        if (from > to) {
            continue;
        }
        const std::string frames = std::to_string(from) + ":" + std::to_string(to);
        Report("frames " + std::to_string(from) + " to " + std::to_string(to) +
               " are missing: capture them again with --frames " + frames + " into '" +
               settings.folder.string() + "'" +
               (video ? ", then join the range videos into demo.mp4" : ""));
    }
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
              const TCaptureFolder& folder, const std::vector<fs::path>& parts, int64_t kept) {
    const std::string name = settings.range
                                 ? PartFileName(settings.firstFrame, settings.firstFrame + kept - 1)
                                 : std::string(kVideoFileName);
    const fs::path video = settings.folder / name;
    const std::string what = settings.range ? " (silent: a part to join)" : "";
    if (parts.size() == 1 && parts.front() == video) {
        Report("video " + video.string() + what);
        return 0;
    }
    std::string warning;
    std::string error;
    if (!folder.Note(name, error)) {
        Report(error);
        return kWriteFailedExitCode;
    }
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

int RunCaptureJobs(const std::string& program, const TCaptureSettings& settings, int64_t lastFrame,
                   int32_t jobCount, const TCaptureFolder& folder, const std::string& ffmpeg) {
    std::vector<Job> jobs;
    for (const auto& [first, last] : SplitFrames(settings.firstFrame, lastFrame, jobCount)) {
        Job job;
        job.first = first;
        job.last = last;
        jobs.push_back(job);
    }
    const int lock = folder.LockDescriptor();
    const JobEnvironment environment(lock >= 0);
    for (Job& job : jobs) {
        if (!StartJob(program, settings, environment, lock, job)) {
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
    const bool video = settings.video && !ffmpeg.empty();
    for (Job& job : jobs) {
        // A process that failed may have written more than it last told, or (a video alone)
        // nothing that is kept: count what is on disk.
        if (Failed(job, demoLast)) {
            if (settings.png) {
                job.written = FramesOnDisk(settings.folder, job.first, job.last, job.written);
            } else if (!fs::exists(settings.folder /
                                   PartFileName(job.first, job.first + job.written - 1))) {
                job.written = 0;
            }
        }
    }
    std::vector<fs::path> parts;
    const int64_t kept = KeepUpTo(jobs, demoLast, settings.folder, parts);
    if (const int failed = FirstFailure(jobs, demoLast); failed != 0) {
        // The parts of the ranges that were captured stay, to join with those captured again.
        Report(
            FramesText(kept) + " written in '" + settings.folder.string() + "'; no video" +
            (video && !parts.empty() ? " (the videos of the finished ranges are kept)" : ""));
        SayWhatIsMissing(jobs, demoLast, settings, video);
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
    return !video || parts.empty() ? 0 : JoinParts(ffmpeg, settings, folder, parts, kept);
}

void FollowCaptureParent() {
    const char* parent = std::getenv(kCaptureParentVariable);
    if (parent == nullptr) {
        return;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent gone before the line above left this process to another one: end now.
    if (::getppid() != static_cast<pid_t>(std::atoll(parent))) {
        std::_Exit(kCannotStartExitCode);
    }
}

int64_t FramesOnDisk(const fs::path& folder, int64_t first, int64_t last, int64_t known) {
    int64_t count = std::max<int64_t>(known, 0);
    std::error_code ignored;
    while (first + count <= last && fs::exists(folder / FrameFileName(first + count), ignored)) {
        ++count;
    }
    // What it told may have been removed since (a capture failing removes nothing it wrote).
    while (count > 0 && !fs::exists(folder / FrameFileName(first + count - 1), ignored)) {
        --count;
    }
    return count;
}
