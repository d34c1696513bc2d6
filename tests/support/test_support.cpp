/*
 * Gives the tests controlled surroundings: environment defaults, folders fixed at build time,
 * scratch folders, captured messages and child processes. The defaults go into this process's own
 * environment, so programs started through RunProcess inherit them unless its `env` entries
 * replace them. TempDir and MessageCapture change process-wide state (the working directory, the
 * message sink) and let go of it in their destructors, so their lifetimes bound the change. The
 * other helpers keep nothing between calls.
 */
#include "tests/support/test_support.h"

#include "common/message.h"

#include <elf.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Tests run with no display and no sound card unless the environment says otherwise. A frame
// may take long on a loaded machine (a shader compiled by the software renderer in the
// sanitizer build): the player's hung-frame limit is an hour, but where a test sets its own.
struct EnvironmentDefaults {
    // Runs during static initialization. The last argument, 0, leaves a variable alone when it is
    // already set, so a value from the shell wins.
    EnvironmentDefaults() {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        ::setenv("QUORIN_MESSAGES", "stderr", 0);
        ::setenv("QUORIN_FRAME_TIMEOUT", "3600", 0);
    }
} environmentDefaults;

} // namespace

std::filesystem::path CorpusDir() {
    std::filesystem::path dir(QUORIN_CORPUS_DIR);
    std::error_code ec;
    // With `ec` passed, a missing folder gives false instead of an exception; the empty path is
    // what QUORIN_REQUIRE_CORPUS tests for.
    return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}

std::filesystem::path BuildDir() {
    return QUORIN_BUILD_DIR;
}
std::filesystem::path SourceDir() {
    return QUORIN_SOURCE_DIR;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorin-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so `pattern` holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Step out first, so that the process is not left in a deleted folder. Errors go to `ec`
    // because an exception leaving a destructor would end the program.
    if (!previous_.empty()) {
        std::filesystem::current_path(previous_, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Chdir() {
    // Recorded once: a repeated Chdir() could otherwise store the scratch folder itself as the
    // place to return to.
    if (previous_.empty()) {
        previous_ = std::filesystem::current_path();
    }
    std::filesystem::current_path(path_);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    WriteFile(path_ / name, bytes);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

MessageCapture::MessageCapture() {
    // The sink holds `this`, so the object must stay in place until its destructor replaces the
    // sink.
    SetMessageSink([this](const std::string& text, const std::string& caption) {
        messages_.push_back({text, caption});
    });
}

MessageCapture::~MessageCapture() {
    SetMessageSink(nullptr);
}

// Forks, runs argv[0] in the child and drains both pipes in one loop, then reaps the child for its
// exit status. Reading the pipes together matters: a child blocked on a full stderr pipe could not
// go on to finish its stdout.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                         const std::vector<std::string>& env, int timeoutSeconds) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        // Exit codes 126 and 127 mark a failed chdir and a failed exec. As the folder changes
        // first, a relative argv[0] with a slash in it is looked up from workDir.
        if (::chdir(workDir.c_str()) != 0) {
            ::_exit(126);
        }
        for (const std::string& entry : env) {
            const size_t eq = entry.find('=');
            ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ProcessResult result;
    std::array<pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool killed = false;
    while (open > 0) {
        // Worked out anew each round, so a child that keeps writing does not push its deadline
        // back.
        const int waitMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                deadline - std::chrono::steady_clock::now())
                                                .count());
        if (waitMs <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (::poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR) {
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            // A hang-up can arrive while bytes are still in the pipe, so it leads to a read too;
            // the end is known when read returns 0.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    // poll ignores negative descriptors, so the other pipe can go on alone, and
                    // the cleanup below does not close this one twice.
                    fds[i].fd = -1;
                    --open;
                } else {
                    (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
                }
            }
        }
    }
    for (auto& f : fds) {
        if (f.fd >= 0) {
            ::close(f.fd);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // For example, a child ended by SIGKILL (9) gives 137.
        result.exitCode = 128 + WTERMSIG(status);
    }
    if (killed) {
        result.err += "\n[test harness: killed after timeout]\n";
    }
    return result;
}

bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

uint64_t ElfSegmentsEnd(const std::string& library) {
    Elf64_Ehdr header;
    if (library.size() < sizeof header) {
        return 0;
    }
    std::memcpy(&header, library.data(), sizeof header);
    // The program headers count as mapped bytes too. With e_phoff 64 and 10 headers of 56 bytes,
    // the end starts at 624.
    uint64_t end = header.e_phoff + uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
    for (uint64_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, library.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        // p_filesz, not p_memsz: zero-filled memory beyond it takes no bytes in the file.
        end = std::max<uint64_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

} // namespace testing_support
