/*
 * Looks up, starts and reaps child programs. SpawnProgram does no PATH search of its own, so a
 * bare name goes through FindProgram first and the result becomes argv[0]. The process id it
 * returns belongs to the caller, who passes it to WaitProgram once to collect the exit status.
 */
#include "player/shell/spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return {};
    }
    const std::string folders = path;
    size_t begin = 0;
    // `<=` gives a trailing colon its last, empty entry: for "/bin:" begin reaches 5, the size,
    // and one more pass runs.
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos) {
            end = folders.size();
        }
        // An empty entry means the current folder, so "/a::/b" tries "/a", "." and "/b".
        const std::string folder = end > begin ? folders.substr(begin, end - begin) : ".";
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        begin = end + 1;
    }
    return {};
}

pid_t SpawnProgram(const std::vector<std::string>& argv,
                   const std::vector<std::pair<int, int>>& descriptors, char* const* environment) {
    std::vector<char*> args;
    // These pointers borrow the strings of `argv`, which outlive the call; the extra slot is for
    // the terminating null.
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (const auto& [from, to] : descriptors) {
        posix_spawn_file_actions_adddup2(&actions, from, to);
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t process = -1;
    const int failed = posix_spawn(&process, args[0], &actions, &attributes, args.data(),
                                   environment != nullptr ? environment : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        // posix_spawn returns its error number instead of setting errno; storing it after the
        // destroy calls keeps them from overwriting it.
        errno = failed;
        return -1;
    }
    return process;
}

int WaitProgram(pid_t process) {
    int status = 0;
    while (waitpid(process, &status, 0) < 0) {
        // A signal handler can interrupt the wait while the child still runs, so only other errors
        // give up.
        if (errno != EINTR) {
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    // A child killed by SIGKILL (9) gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}
