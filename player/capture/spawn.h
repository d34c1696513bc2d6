// Other programs started by the capture (ffmpeg, and the player itself for a capture shared
// among processes): always posix_spawn with an argument list, never a shell.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// The absolute path of the executable `name` in a folder of PATH, or empty. Only absolute
// folders count: an empty or relative entry would name a folder that depends on where the
// program is at the time (the demo folder, which may hold anything), so it is passed over, and
// `passedOver`, when given, names the first executable found through one.
std::string FindProgram(const std::string& name, std::string* passedOver = nullptr);

// Starts `argv` (argv[0] a path) with the environment `environment` (nullptr: this process's).
// Each pair of `descriptors` makes the first descriptor the second one in the program. The
// capture ignores SIGPIPE and SIGXFSZ to see failed writes as errors; the program gets their
// default actions back. Returns the process id, or -1 with errno set.
pid_t SpawnProgram(const std::vector<std::string>& argv,
                   const std::vector<std::pair<int, int>>& descriptors = {},
                   char* const* environment = nullptr);

// Waits for `process` and returns its exit code, or 128 + the signal that ended it, or -1 when
// it cannot be waited for. `signal`, when given, is set to the signal that ended it, or 0.
int WaitProgram(pid_t process, int* signal = nullptr);
