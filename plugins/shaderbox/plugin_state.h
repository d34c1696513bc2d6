// shaderbox's state and its view of the player. All state belongs to the loaded library: every
// instance of the plug-in shares its shaders and buffers.
#pragma once

#include "arguments.h"
#include "quorin_plugin.h"
#include "shader_source.h"
#include "textures_gl.h"
#include "version_records.h"

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace shaderbox {

constexpr uint64_t kMaxShaderBytes = 4u << 20;
constexpr int kChannels = 4;

// The player's services; null outside the player.
const QuorinHost* Host();

// Tells a mistake through the player's report service (stderr outside the player).
void Report(const std::string& text);

struct TFileStamp {
    int64_t mtimeNs = -1;
    int64_t size = -1;
    bool operator==(const TFileStamp&) const = default;
};

// The file's modification time and size; the default stamp when it cannot be read.
TFileStamp StampOf(const std::string& path);

// What feeds a uniform every frame.
enum class TFeed {
    Resolution,
    Time,
    TimeDelta,
    FrameRate,
    Frame,
    Mouse,
    Date,
    SampleRate,
    ChannelResolution,
    ChannelTime,
    Channel,
    GlobalTime,
    Resolution2,
    FrameTime,
    Fft,
    FftSmoothed,
    FftIntegrated,
    PreviousFrame,
    Noise,
    Checker,
    Track,
    Value
};

struct TUniformFeed {
    TFeed feed;
    GLint location;
    GLenum type;
    int index = 0;    // the channel of Channel, the track handle of Track
    std::string name; // the uniform's name (for Value)
};

struct TShader {
    std::string name;
    std::string file;     // as `load` gave it
    std::string hostPath; // the file opened; empty for a library shader
    std::string source;   // the last source that built
    TVersionId version;   // the version `source` is
    std::string recordPath; // edit mode: the file as its version records name it; empty: none
    TShaderForm form = TShaderForm::Plain;
    GLuint program = 0; // the last program that built; 0: none yet
    std::vector<TUniformFeed> feeds;
    std::array<TChannelSource, kChannels> channels;
    std::map<std::string, std::vector<float>> values; // from `uniform` lines
    std::string target;                               // a buffer's name; empty: the picture
    TBlend blend = TBlend::Replace;
    TFileStamp stamp;
    TFileStamp failedStamp; // the version that failed last, not tried again
};

// Edit mode's memory of one shader file's versions (version_memory.h).
struct TFileMemory {
    std::optional<TVersionId> good; // the last version that drew a frame that finished
    std::string goodSource;
    std::optional<TVersionId> hung;   // the version being tried when the last run ended
    std::optional<TVersionId> trying; // drawn for the first time in this run, not yet finished
    std::string tryingSource;
    std::string tryingWhat; // its file and the pass that drew it, as the player names it
    GLsync fence = nullptr; // after the trying version's first pass
};

// What the plug-in made lives in the player's GL context. When the library is unloaded with
// that context still current (edit mode loads every version of a demo with fresh copies of its
// plug-ins; a closed window frees the demo first), everything is deleted, so that a long edit
// session does not pile up the programs, buffers and pictures of every earlier load. Without a
// current context (the process ending after its window) there is nothing to delete in.
struct TState {
    TState() = default;
    ~TState();
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;

    std::map<std::string, std::unique_ptr<TShader>> shaders;
    std::map<std::string, TRenderBuffer> buffers;
    std::map<std::string, TTexture> pictures; // by file as written
    std::set<std::string> badPictures;
    TTexture frameCopy;
    TTexture previous;
    TTexture audio;          // Shadertoy's 512 x 2
    TTexture fft[3];         // texFFT, texFFTSmoothed, texFFTIntegrated (1D, 1,024)
    int64_t audioFrame = -1; // the frame the audio textures hold
    double clockMs = 0;      // setTimeDLL's, outside the player
    int64_t localFrames = 0; // frames counted here, outside the player
    int64_t frame = -1;      // the frame begun last
    double timeMs = 0;
    double lastTimeMs = 0;
    double deltaMs = 0;
    bool usesPrevious = false;
    std::vector<std::pair<GLsync, std::string>> drawing; // passes GL may still be running
    std::map<std::string, TFileMemory> memories;         // by record path, in edit mode
    std::optional<std::string> recordFolder;             // found at the first load in edit mode
    bool recordsOff = false; // the records cannot be written: said once, then not tried again
};
extern TState state;

// True inside the player, which then gives the clock, the frame and the picture's size.
bool Playing();

// Tells the player that the pictures depend on every frame before (a capture of a range then
// renders the frames before it).
void NeedHistory();

int64_t FrameIndex();
double TimeMs(); // the demo's time in milliseconds
int32_t RunKind();

// The picture's size in pixels (the viewport's outside the player); at least 1 x 1.
void PictureSize(int& width, int& height);

} // namespace shaderbox
