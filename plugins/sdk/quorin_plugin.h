// The Quorin plug-in contract. Every effect plug-in compiles against this header.
//
// A plug-in is a shared library, `plugins/NAME.so`, with a method list `plugins/NAME.inf` beside
// it. The player loads it once for every instance a demo creates of it (the loader hands every
// instance the same library, so all instances share its global state) and calls it only from
// its one thread, with its OpenGL context current: any entry point may issue GL calls.
//
// Every entry point takes exactly one argument, a zero-terminated 8-bit string that belongs to
// the player and is valid only during the call, and may return nothing: any result is ignored.
// Each of the five fixed entries is optional; the player skips a call whose entry is missing.
//
//   InitDLL(handle)      once per instance, right after loading; the player window's handle
//                        as signed decimal text ("0" while no window exists).
//   ExecuteDLL(method)   before every command addressed to an instance: the command's method
//                        name, possibly empty, whether or not the plug-in lists that method.
//   setTimeDLL(ms)       every frame, once per instance, before any layer runs: the demo clock
//                        in milliseconds, signed decimal text.
//   getBlockInfo(info)   "start,end,clock" in milliseconds, when a layer whose block covers the
//                        current position names the instance in its block content.
//   FreeDLL(unused)      looked up but never called by the player.
//
// Listed methods. The method list names the methods a command can call. Its first two lines
// are ignored; every further line is one export name, taken whole and case-sensitively (a
// line that is empty or a single space is skipped); at most 21 methods. A command line
//     NAME method arg1 arg2
// calls ExecuteDLL("method"), then method("arg1arg2"): every space after the method name is
// removed, so several values are best written with commas ("10,20,30").
//
// Build plug-ins with -fvisibility=hidden and mark each entry with QUORIN_EXPORT:
//     QUORIN_EXPORT void InitDLL(const char* handle) { ... }
// The header serves C and C++ alike. Installed, it comes with a CMake package
// (find_package(Quorin), quorin_add_plugin) and a pkg-config file (quorin), which give the
// include path and the visibility flags.
#pragma once

#ifdef __cplusplus
#define QUORIN_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define QUORIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif
// The type of every entry point as the player calls it.
typedef void (*QuorinEntryPoint)(const char* argument);
#ifdef __cplusplus
}
#endif
