/*
 * Finds a program in PATH, starts it without a shell and waits for its end. SpawnProgram gives a
 * process id that the caller must pass to WaitProgram once, or the ended child remains as a
 * zombie. A failed start gives -1 with the reason in errno.
 */
#include "player/capture/spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string FindProgram(const std::string& name, std::string* passedOver) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return {};
    }
    const std::string folders = path;
    size_t begin = 0;
    // The test is <= so that an empty last entry counts: for "/bin:" begin reaches 5, the length,
    // and the entry is read as the current directory.
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string folder = end > begin ? folders.substr(begin, end - begin) : ".";
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            // A match in a relative folder is not returned, since its meaning changes with the
            // working directory; the first such match is reported through passedOver.
            if (folder[0] == '/') {
                return candidate;
            }
            if (passedOver != nullptr && passedOver->empty()) {
                *passedOver = candidate;
            }
        }
        begin = end + 1;
    }
    return {};
}

pid_t SpawnProgram(const std::vector<std::string>& argv,
                   const std::vector<std::pair<int, int>>& descriptors, char* const* environment) {
    // Pointers into argv's own strings, which must outlive the spawn. argv needs at least the
    // program, given as a path: posix_spawn does not search PATH.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Every descriptor handed on is copied above all the numbers it goes to first: a later
    // duplication would otherwise overwrite a descriptor an earlier one is still to copy.
    int highest = STDERR_FILENO;
    for (const auto& descriptor : descriptors) {
        highest = std::max(highest, descriptor.second);
    }
    std::vector<int> copies;
    for (const auto& [from, to] : descriptors) {
        // Take 5 going to 3 and 3 going to 4: direct duplication would overwrite 3 before it was
        // copied. Here the copies start at 5 or above, and close-on-exec removes them from the new
        // program.
        const int copy = ::fcntl(from, F_DUPFD_CLOEXEC, highest + 1);
        copies.push_back(copy);
        posix_spawn_file_actions_adddup2(&actions, copy >= 0 ? copy : from, to);
    }
    // Ignored signals stay ignored across exec, so these two are set back to their defaults for
    // the child.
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
    for (const int copy : copies) {
        if (copy >= 0) {
            ::close(copy);
        }
    }
    // posix_spawn returns its error instead of setting errno. It is stored after the cleanup,
    // which could overwrite it.
    if (failed != 0) {
        errno = failed;
        return -1;
    }
    return process;
}

int WaitProgram(pid_t process, int* signal) {
    if (signal != nullptr) {
        *signal = 0;
    }
    int status = 0;
    while (waitpid(process, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (!WIFSIGNALED(status)) {
        return -1;
    }
    if (signal != nullptr) {
        *signal = WTERMSIG(status);
    }
    // SIGTERM, 15, gives 143. A program can also exit with 143, and `signal` tells the two apart.
    return 128 + WTERMSIG(status);
}
