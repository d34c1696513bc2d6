// The Quorin plug-in contract. Every effect plug-in compiles against this header.
//
// A plug-in is a shared library, `plugins/NAME.so`, with a method list `plugins/NAME.inf` beside
// it. The player loads it once for every instance a demo creates of it (the loader hands every
// instance the same library, so all instances share its global state) and calls it only from
// its one thread, with its OpenGL context current: any entry point may issue GL calls.
//
// Every entry point takes exactly one argument, a zero-terminated 8-bit string that belongs to
// the player and is valid only during the call, and returns nothing. Each of the five fixed
// entries is optional; the player skips a call whose entry is missing. They are declared below
// with their exact prototypes, so a definition of another shape does not compile.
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
// removed, so several values are best written with commas ("10,20,30"). QUORIN_METHOD (below)
// defines a listed method; quorin_add_plugin writes the method list from those definitions.
//
// Build plug-ins with -fvisibility=hidden and mark each entry with QUORIN_EXPORT:
//     QUORIN_EXPORT void InitDLL(const char* handle) { ... }
// The header serves C and C++ alike. Installed, it comes with a CMake package
// (find_package(Quorin), quorin_add_plugin) and a pkg-config file (quorin), which give the
// include path and the visibility flags.
//
// Versions. QUORIN_API_VERSION is the version of this contract. A plug-in says which one it was
// built for with QUORIN_PLUGIN_VERSION(); one that does not is taken for version 1 (the five
// entries and the listed methods, nothing more) and works as it always did. The player refuses
// a plug-in built for a version newer than its own, with a message naming both.
//
// Host services (version 2). The player offers a table of functions, QuorinHost, to every
// plug-in that asks for it with QuorinHostServices(). The table only grows: a field is appended
// at the end, never moved or removed, and `size` says how much of it the player has, so a
// plug-in built against a newer header checks QUORIN_HOST_HAS(host, field) before it calls a
// field added later. Outside the player (a test program that exports no table) the call returns
// null: a plug-in then falls back to standard error and to the clock setTimeDLL gives it.
#pragma once

#include <stdint.h>

#define QUORIN_API_VERSION 2

#ifdef __cplusplus
#define QUORIN_EXTERN_C extern "C"
#else
#define QUORIN_EXTERN_C
#endif
#define QUORIN_EXPORT QUORIN_EXTERN_C __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// The type of every entry point as the player calls it.
typedef void (*QuorinEntryPoint)(const char* argument);

// The five fixed entries (see above). Declared, not defined: a plug-in defines those it needs.
__attribute__((visibility("default"))) void InitDLL(const char* handle);
__attribute__((visibility("default"))) void ExecuteDLL(const char* method);
__attribute__((visibility("default"))) void setTimeDLL(const char* milliseconds);
__attribute__((visibility("default"))) void getBlockInfo(const char* info);
__attribute__((visibility("default"))) void FreeDLL(const char* unused);

// The optional export by which a plug-in names the contract it was built for; write
// QUORIN_PLUGIN_VERSION() once, at file scope, in one source file of the plug-in.
__attribute__((visibility("default"))) int32_t QuorinPluginApiVersion(void);
#define QUORIN_PLUGIN_VERSION()                                                                    \
    QUORIN_EXPORT int32_t QuorinPluginApiVersion(void) {                                           \
        return QUORIN_API_VERSION;                                                                 \
    }

// A listed method: QUORIN_METHOD(draw) { ... use `argument` ... } defines the export `draw` with
// the entry-point prototype and marks it for the method list, which quorin_add_plugin writes
// from the sources at build time (each QUORIN_METHOD name once, in the order of the sources).
#define QUORIN_METHOD(name) QUORIN_EXPORT void name(const char* argument)

// What kind of run the player is making (QuorinHost.run_kind).
enum {
    QUORIN_RUN_PLAY = 0,    // a demo played in a window, as a viewer sees it
    QUORIN_RUN_EDIT = 1,    // edit mode: paused, seeked and reloaded by its author
    QUORIN_RUN_CAPTURE = 2, // frames written to files; time moves by whole frames
    QUORIN_RUN_CHECK = 3    // --check: every start-up line and every layer once, nothing shown
};

// Spectrum layouts (QuorinHost.audio_spectrum).
enum {
    // 512 values from 0 to 1: a Web Audio analyser's byte frequency data over 255 (FFT size
    // 2048, Blackman window, smoothing 0.8, -100 dB to -30 dB), as Shadertoy's audio channel.
    QUORIN_SPECTRUM_ANALYSER = 0,
    // 1,024 magnitudes as a live-coding tool's texFFT, its smoothed form and its running sum.
    QUORIN_SPECTRUM_FFT = 1,
    QUORIN_SPECTRUM_FFT_SMOOTHED = 2,
    QUORIN_SPECTRUM_FFT_INTEGRATED = 3
};

typedef struct QuorinHost {
    // Bytes of this table as the player has it, and the contract version it implements.
    uint32_t size;
    uint32_t version;

    // ---- version 2 ----
    // Tells the author about a mistake or a problem: one diagnostic line. The player adds the
    // plug-in's name and the place the author wrote the command being run (the project file and
    // its line, for a layer line or a start-up line), and tells the same text at the same place
    // once. `text` is one line without a line end.
    void (*report)(const char* text);
    // The demo time, in milliseconds, of the frame being drawn (what setTimeDLL was given), and
    // the frame's index: 0 at the start and after every seek, one more for each frame drawn.
    double (*time_ms)(void);
    int64_t (*frame_index)(void);
    // The picture's size in pixels: the window's drawable, or the capture's frame.
    void (*picture_size)(int32_t* width, int32_t* height);
    // One of QUORIN_RUN_*.
    int32_t (*run_kind)(void);
    // Names what the plug-in is busy with (a shader file and its method line, say) until the
    // next call, or null for nothing: the player names it if a frame never finishes.
    void (*set_busy)(const char* what);

    // Sync tracks: named float values keyed on rows of the beat (the demo's tempo).
    // The handle of the track NAME (letters, digits, '_', '.', ':', '-'), or -1 for a name that
    // cannot be a track. A name that no file gives is a track all the same: it reads 0 until an
    // editor or a file gives it keys, and it is offered to the editor.
    int32_t (*track_find)(const char* name);
    // A track's value at the frame's time, and at any time (ms of the demo); 0 for a bad handle.
    double (*track_value)(int32_t track);
    double (*track_value_at)(int32_t track, double time_ms);
    // The tempo: beats per minute and rows per beat; the row at a time (fractional).
    void (*tempo)(double* beats_per_minute, int32_t* rows_per_beat);
    double (*row_at)(double time_ms);

    // The soundtrack's analysis, every value a function of the demo time alone. Each returns
    // the count of values written (0 when the demo has no soundtrack or no analysis yet; the
    // outputs are then zeros), never more than `count`.
    // The spectrum in one of the QUORIN_SPECTRUM_* layouts (512 or 1,024 values).
    int32_t (*audio_spectrum)(double time_ms, int32_t layout, float* values, int32_t count);
    // The waveform: 512 samples from -1 to 1 ending at `time_ms`, mono.
    int32_t (*audio_waveform)(double time_ms, float* samples, int32_t count);
    // Loudness around `time_ms`: root mean square and peak, 0 to 1. Returns 1, or 0 with none.
    int32_t (*audio_level)(double time_ms, float* rms, float* peak);
    // Onsets: the time of the last onset at or before `time_ms` (ms; -1 when none yet) and its
    // strength (0 to 1); the beat's phase (0 at a beat, rising to 1 before the next). Returns 1,
    // or 0 with none.
    int32_t (*audio_onset)(double time_ms, double* last_onset_ms, float* strength,
                           float* beat_phase);
    // The soundtrack's sample rate in Hz (0 with none).
    int32_t (*audio_sample_rate)(void);
    // For a tracker module: its order, pattern, row, speed (ticks a row) and tempo at `time_ms`.
    // Returns 1, or 0 when the soundtrack is no module.
    int32_t (*module_position)(double time_ms, int32_t* order, int32_t* pattern, int32_t* row,
                               int32_t* speed, double* tempo);

    // Says that what the plug-in draws depends on every frame before it (a buffer read back
    // into itself, the last frame): a capture of frames from A on then renders frames 0 to
    // A - 1 first, unwritten, so that frame A is the same as in a whole capture. Check
    // QUORIN_HOST_HAS(host, needs_history) first: older players lack it.
    void (*needs_history)(void);

    // Shows `text` to the user in a box with one OK button and the caption `caption` ("Error"
    // gives the error icon), as the player shows its own messages, and returns when it is
    // dismissed. Returns 0 when no box can be shown (no window system, or QUORIN_MESSAGES=stderr):
    // the plug-in then writes the line itself. Check QUORIN_HOST_HAS(host, message_box) first.
    int32_t (*message_box)(const char* text, const char* caption);

    // Shows a short note of the plug-in in edit mode's on-screen display (HUD), one line each,
    // after the plug-in's name: what it holds that an author wants to see while editing (a
    // model's size, say). `key` names the note among the plug-in's own (null: the empty key);
    // a note given again under the same key replaces the one before, and an empty or null
    // `text` removes it. The player keeps:
    //   - the notes of each plug-in apart: two plug-ins may use the same keys;
    //   - the first 200 bytes of a text and the first 64 of a key;
    //   - at most 64 notes a plug-in (a note under a new key past those is dropped, and told);
    //   - the notes until the demo is loaded again (a reload in edit mode starts with none).
    // Notes are shown in edit mode only: a run that plays or captures shows none, so its
    // pictures are the same with or without them. The player escapes control characters as in
    // its other texts. Call it from the plug-in's entry points, as the other services; a call
    // from another thread is dropped and told. Check QUORIN_HOST_HAS(host, hud_note) first.
    void (*hud_note)(const char* key, const char* text);
} QuorinHost;

// Whether the player's table has `field` (a plug-in built against a newer header than the
// player's checks this before calling a field added later).
#define QUORIN_HOST_HAS(host, field)                                                               \
    ((host) != 0 && (host)->size >= offsetof(QuorinHost, field) + sizeof((host)->field) &&      \
     (host)->field != 0)

// The player's one export for plug-ins: the table for a plug-in built against `version`.
typedef const QuorinHost* (*QuorinGetHostFunction)(uint32_t version);
#define QUORIN_GET_HOST_NAME "QuorinGetHost"

#ifdef __cplusplus
}
#endif

#include <stddef.h>
#ifndef QUORIN_NO_HOST_LOOKUP
#include <dlfcn.h>
// The host table, looked up once per plug-in (null outside the player). RTLD_DEFAULT is the
// null handle on this platform; it is written out so that C sources need no _GNU_SOURCE.
static inline const QuorinHost* QuorinHostServices(void) {
    static int looked = 0;
    static const QuorinHost* host = 0;
    if (!looked) {
        looked = 1;
        void* symbol = dlsym((void*)0, QUORIN_GET_HOST_NAME);
        // An object pointer to a function pointer: what dlsym is for, outside ISO C.
        QuorinGetHostFunction get = __extension__(QuorinGetHostFunction) symbol;
        host = get != 0 ? get(QUORIN_API_VERSION) : 0;
    }
    return host;
}
#endif
