// --new-demo DIR: a small working demo to start from.
#pragma once

#include <string>

// Exit code when the folder or one of its files cannot be made, or DIR holds a demo already
// (EX_CANTCREAT of sysexits.h).
constexpr int kCannotCreateExitCode = 73;

// Writes the starter demo into `dir`, making the folder when it is missing: demo.dmo (the cube
// field staged by stagehand, 30 seconds, using the installed plug-ins), README.md explaining each
// of its lines, music.mp3 and an empty data/. Refuses, writing nothing, when `dir` holds a
// demo.dmo already (in any letter case, as the player would read it); a README.md, music.mp3 or
// data/ that is there already is kept as it is. Tells on standard error what it did. Returns
// the exit code: 0, or kCannotCreateExitCode.
int WriteNewDemo(const std::string& dir);
