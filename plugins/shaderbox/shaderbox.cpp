// shaderbox: full-picture GLSL effects. A fragment shader written for Shadertoy or Bonzomatic,
// or plain GLSL, is loaded under a name and drawn over the picture or into a float buffer, with
// pictures, buffers (feedback), the frame drawn so far, the last frame and the soundtrack as its
// channels. README.md beside this file documents every method.
//
// All state belongs to the loaded library: every instance of the plug-in shares its shaders and
// buffers. A mistake is told through the player's report service (stderr outside the player).
#include "arguments.h"
#include "gl_program.h"
#include "post_library.h"
#include "quorin_plugin.h"
#include "shader_source.h"
#include "textures_gl.h"

#include "common/file_read.h"
#include "common/paths.h"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

QUORIN_PLUGIN_VERSION()

namespace {

using namespace shaderbox;

constexpr uint64_t kMaxShaderBytes = 4u << 20;
constexpr int kChannels = 4;

const QuorinHost* Host() {
    return QuorinHostServices();
}

void Report(const std::string& text) {
    const QuorinHost* host = Host();
    if (host != nullptr && host->report != nullptr) {
        host->report(text.c_str());
    } else {
        std::fprintf(stderr, "quorin: shaderbox: %s\n", text.c_str());
    }
}

struct TFileStamp {
    int64_t mtimeNs = -1;
    int64_t size = -1;
    bool operator==(const TFileStamp&) const = default;
};

TFileStamp StampOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec,
            int64_t{info.st_size}};
}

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

struct TState {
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
};
TState state;

bool Playing() {
    return Host() != nullptr;
}

// Tells the player that the pictures depend on every frame before (a capture of a range then
// renders the frames before it).
void NeedHistory() {
    if (QUORIN_HOST_HAS(Host(), needs_history)) {
        Host()->needs_history();
    }
}

int64_t FrameIndex() {
    return Playing() && Host()->frame_index != nullptr ? Host()->frame_index() : state.localFrames;
}

double TimeMs() {
    return Playing() && Host()->time_ms != nullptr ? Host()->time_ms() : state.clockMs;
}

int32_t RunKind() {
    return Playing() && Host()->run_kind != nullptr ? Host()->run_kind() : QUORIN_RUN_PLAY;
}

void PictureSize(int& width, int& height) {
    if (Playing() && Host()->picture_size != nullptr) {
        int32_t w = 0, h = 0;
        Host()->picture_size(&w, &h);
        width = w;
        height = h;
    } else {
        GLint viewport[4] = {0, 0, 800, 600};
        glGetIntegerv(GL_VIEWPORT, viewport);
        width = viewport[2];
        height = viewport[3];
    }
    width = width > 0 ? width : 1;
    height = height > 0 ? height : 1;
}

// ---- building ----

bool IsTrackCandidate(const TActiveUniform& u, const std::vector<std::string>& initialised) {
    if (u.type != GL_FLOAT || u.size != 1) {
        return false;
    }
    for (const std::string& name : initialised) {
        if (name == u.name) {
            return false;
        }
    }
    return true;
}

std::vector<TUniformFeed> FeedsOf(GLuint program, const std::string& source) {
    static const std::map<std::string, TFeed> kNamed = {
        {"iResolution", TFeed::Resolution},
        {"iTime", TFeed::Time},
        {"iGlobalTime", TFeed::Time},
        {"iTimeDelta", TFeed::TimeDelta},
        {"iFrameRate", TFeed::FrameRate},
        {"iFrame", TFeed::Frame},
        {"iMouse", TFeed::Mouse},
        {"iDate", TFeed::Date},
        {"iSampleRate", TFeed::SampleRate},
        {"iChannelResolution", TFeed::ChannelResolution},
        {"iChannelTime", TFeed::ChannelTime},
        {"fGlobalTime", TFeed::GlobalTime},
        {"v2Resolution", TFeed::Resolution2},
        {"fFrameTime", TFeed::FrameTime},
        {"texFFT", TFeed::Fft},
        {"texFFTSmoothed", TFeed::FftSmoothed},
        {"texFFTIntegrated", TFeed::FftIntegrated},
        {"texPreviousFrame", TFeed::PreviousFrame},
        {"texNoise", TFeed::Noise},
        {"texChecker", TFeed::Checker},
    };
    const std::vector<std::string> initialised = InitialisedFloatUniforms(source);
    std::vector<TUniformFeed> feeds;
    for (const TActiveUniform& u : ActiveUniforms(program)) {
        const auto named = kNamed.find(u.name);
        if (named != kNamed.end()) {
            feeds.push_back({named->second, u.location, u.type, 0, u.name});
            continue;
        }
        int channel = -1;
        if (u.name.size() == 9 && u.name.compare(0, 8, "iChannel") == 0) {
            channel = u.name[8] - '0';
        } else if (u.name.size() == 6 && u.name.compare(0, 5, "texTex") == 0) {
            channel = u.name[5] - '1'; // Bonzomatic's texTex1..4
        }
        if (channel >= 0 && channel < kChannels) {
            feeds.push_back({TFeed::Channel, u.location, u.type, channel, u.name});
            continue;
        }
        // Every other uniform may get a value from a `uniform` line; a float without a value of
        // its own in the source reads the sync track of its name.
        int track = -1;
        if (IsTrackCandidate(u, initialised) && Playing() && Host()->track_find != nullptr) {
            track = Host()->track_find(u.name.c_str());
        }
        feeds.push_back(
            {track >= 0 ? TFeed::Track : TFeed::Value, u.location, u.type, track, u.name});
    }
    return feeds;
}

// Builds `source` for `shader`; on success the new program replaces the old one.
bool Build(TShader& shader, const std::string& source) {
    std::vector<std::string> errors;
    const TShaderForm form = RecogniseForm(source);
    const GLuint program = BuildProgram(source, form, shader.file, errors);
    if (program == 0) {
        for (const std::string& error : errors) {
            Report(error);
        }
        if (shader.program != 0) {
            Report(shader.file + ": the shader's last good version goes on drawing");
        }
        return false;
    }
    if (shader.program != 0) {
        glDeleteProgram(shader.program);
    }
    shader.program = program;
    shader.form = form;
    shader.source = source;
    shader.feeds = FeedsOf(program, source);
    for (TUniformFeed& feed : shader.feeds) {
        if (feed.feed == TFeed::Track && shader.values.count(feed.name) != 0) {
            feed.feed = TFeed::Value; // a `uniform` line gives it
        }
    }
    for (const TUniformFeed& feed : shader.feeds) {
        if (feed.feed == TFeed::PreviousFrame) {
            state.usesPrevious = true;
            NeedHistory();
        }
    }
    return true;
}

bool ReadShaderFile(const std::string& file, std::string& source, std::string& hostPath) {
    const TFileRead read = ReadProjectFile(file, kMaxShaderBytes, source, &hostPath);
    if (read.status != TFileStatus::Ok) {
        Report(file + ": " + FileReadProblem(read, kMaxShaderBytes));
        return false;
    }
    return true;
}

// ---- live reload ----

void ReloadChanged() {
    for (auto& [name, shader] : state.shaders) {
        if (shader->hostPath.empty()) {
            continue;
        }
        const TFileStamp stamp = StampOf(shader->hostPath);
        if (stamp == shader->stamp || stamp == shader->failedStamp || stamp.size < 0) {
            continue;
        }
        std::string source, hostPath;
        if (!ReadShaderFile(shader->file, source, hostPath)) {
            shader->failedStamp = stamp;
            continue;
        }
        if (Build(*shader, source)) {
            shader->stamp = stamp;
            shader->failedStamp = {};
            Report(shader->file + ": reloaded");
        } else {
            shader->failedStamp = stamp;
        }
    }
}

// ---- frames ----

void CopyPrevious() {
    int width = 0, height = 0;
    PictureSize(width, height);
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    CopyFramebuffer(static_cast<GLuint>(draw), GL_FRONT, width, height, state.previous);
}

// Once per frame, before its first pass: the clock, reloads, and what the last frame left.
void BeginFrame() {
    const int64_t frame = FrameIndex();
    if (frame == state.frame) {
        return;
    }
    const bool fresh = frame == 0 || frame < state.frame;
    state.frame = frame;
    const double now = TimeMs();
    state.deltaMs = fresh ? 0 : now - state.timeMs;
    state.timeMs = now;
    // The passes of the last frame are done: it was shown.
    for (auto& [fence, what] : state.drawing) {
        glDeleteSync(fence);
    }
    state.drawing.clear();
    if (Playing() && Host()->set_busy != nullptr) {
        Host()->set_busy(nullptr);
    }
    if (fresh) {
        // The start or a seek: no history.
        for (auto& [name, buffer] : state.buffers) {
            ClearRenderBuffer(buffer);
        }
        if (state.previous.name != 0) {
            ClearTexture(state.previous, state.previous.width, state.previous.height);
        }
    } else if (state.usesPrevious) {
        CopyPrevious();
    }
    if (RunKind() == QUORIN_RUN_EDIT) {
        ReloadChanged();
    }
}

// ---- textures a pass reads ----

void UpdateAudio() {
    if (state.audioFrame == state.frame) {
        return;
    }
    state.audioFrame = state.frame;
    const QuorinHost* host = Host();
    std::vector<float> values(1024 * 2, 0.0f);
    if (host != nullptr && host->audio_spectrum != nullptr) {
        host->audio_spectrum(state.timeMs, QUORIN_SPECTRUM_ANALYSER, values.data(), 512);
    }
    if (host != nullptr && host->audio_waveform != nullptr) {
        host->audio_waveform(state.timeMs, values.data() + 512, 512);
    }
    for (int i = 512; i < 1024; ++i) {
        values[static_cast<size_t>(i)] = 0.5f + 0.5f * values[static_cast<size_t>(i)];
    }
    UploadFloats(state.audio, 512, 2, values.data());
    const int32_t layouts[3] = {QUORIN_SPECTRUM_FFT, QUORIN_SPECTRUM_FFT_SMOOTHED,
                                QUORIN_SPECTRUM_FFT_INTEGRATED};
    for (int k = 0; k < 3; ++k) {
        std::fill(values.begin(), values.end(), 0.0f);
        if (host != nullptr && host->audio_spectrum != nullptr) {
            host->audio_spectrum(state.timeMs, layouts[k], values.data(), 1024);
        }
        UploadFloats(state.fft[k], 1024, 0, values.data());
    }
}

TRenderBuffer& BufferNamed(const std::string& name) {
    TRenderBuffer& buffer = state.buffers[name];
    buffer.name = name;
    return buffer;
}

// Makes the buffer the size it should have now (the picture's may change).
bool ReadyBuffer(TRenderBuffer& buffer) {
    int width = buffer.askedWidth, height = buffer.askedHeight;
    if (width == 0) {
        PictureSize(width, height);
    }
    if (buffer.textures[0] != 0 && buffer.width == width && buffer.height == height) {
        return true;
    }
    std::string problem;
    if (!SizeRenderBuffer(buffer, width, height, problem)) {
        Report("buffer " + buffer.name + ": " + problem);
        return false;
    }
    return true;
}

// The texture a channel reads, with its size; 0 for none.
GLuint ChannelTexture(const TShader& shader, int channel, int& width, int& height) {
    const TChannelSource& source = shader.channels[static_cast<size_t>(channel)];
    width = height = 0;
    switch (source.kind) {
    case TSourceKind::Picture: {
        auto found = state.pictures.find(source.name);
        if (found == state.pictures.end()) {
            return 0;
        }
        width = found->second.width;
        height = found->second.height;
        return found->second.name;
    }
    case TSourceKind::Buffer: {
        TRenderBuffer& buffer = BufferNamed(source.name);
        if (!ReadyBuffer(buffer)) {
            return 0;
        }
        width = buffer.width;
        height = buffer.height;
        return buffer.Front();
    }
    case TSourceKind::Frame:
        width = state.frameCopy.width;
        height = state.frameCopy.height;
        return state.frameCopy.name;
    case TSourceKind::Previous:
        width = state.previous.width;
        height = state.previous.height;
        return state.previous.name;
    case TSourceKind::Audio:
        UpdateAudio();
        width = 512;
        height = 2;
        return state.audio.name;
    case TSourceKind::None:
        break;
    }
    return 0;
}

bool ReadsFrame(const TShader& shader) {
    for (const TChannelSource& source : shader.channels) {
        if (source.kind == TSourceKind::Frame) {
            return true;
        }
    }
    return false;
}

void SetFloats(const TUniformFeed& feed, const std::vector<float>& v) {
    switch (feed.type) {
    case GL_FLOAT:
        glUniform1f(feed.location, v.size() > 0 ? v[0] : 0.0f);
        break;
    case GL_FLOAT_VEC2:
        glUniform2f(feed.location, v.size() > 0 ? v[0] : 0, v.size() > 1 ? v[1] : 0);
        break;
    case GL_FLOAT_VEC3:
        glUniform3f(feed.location, v.size() > 0 ? v[0] : 0, v.size() > 1 ? v[1] : 0,
                    v.size() > 2 ? v[2] : 0);
        break;
    case GL_FLOAT_VEC4:
        glUniform4f(feed.location, v.size() > 0 ? v[0] : 0, v.size() > 1 ? v[1] : 0,
                    v.size() > 2 ? v[2] : 0, v.size() > 3 ? v[3] : 0);
        break;
    case GL_INT:
    case GL_BOOL:
        glUniform1i(feed.location, v.size() > 0 ? static_cast<GLint>(std::lround(v[0])) : 0);
        break;
    default:
        break;
    }
}

void DateNow(float date[4]) {
    if (RunKind() == QUORIN_RUN_CAPTURE || RunKind() == QUORIN_RUN_CHECK) {
        // A capture is a function of the demo: 1 January 2000 at the demo time.
        date[0] = 2000;
        date[1] = 0;
        date[2] = 1;
        date[3] = static_cast<float>(state.timeMs / 1000.0);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    date[0] = static_cast<float>(local.tm_year + 1900);
    date[1] = static_cast<float>(local.tm_mon);
    date[2] = static_cast<float>(local.tm_mday);
    date[3] = static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

// Binds the textures and sets the uniforms of one pass over a width x height target.
void FeedUniforms(const TShader& shader, int width, int height) {
    const float seconds = static_cast<float>(state.timeMs / 1000.0);
    const float delta = static_cast<float>(state.deltaMs / 1000.0);
    GLint unit = 0;
    const auto bind = [&](const TUniformFeed& feed, GLenum target, GLuint texture) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(target, texture);
        glUniform1i(feed.location, unit);
        ++unit;
    };
    std::array<float, kChannels * 3> resolutions{};
    for (int c = 0; c < kChannels; ++c) {
        int w = 0, h = 0;
        ChannelTexture(shader, c, w, h);
        resolutions[static_cast<size_t>(c * 3)] = static_cast<float>(w);
        resolutions[static_cast<size_t>(c * 3 + 1)] = static_cast<float>(h);
        resolutions[static_cast<size_t>(c * 3 + 2)] = 1.0f;
    }
    for (const TUniformFeed& feed : shader.feeds) {
        switch (feed.feed) {
        case TFeed::Resolution:
            glUniform3f(feed.location, static_cast<float>(width), static_cast<float>(height), 1.0f);
            break;
        case TFeed::Resolution2:
            glUniform2f(feed.location, static_cast<float>(width), static_cast<float>(height));
            break;
        case TFeed::Time:
        case TFeed::GlobalTime:
            glUniform1f(feed.location, seconds);
            break;
        case TFeed::TimeDelta:
        case TFeed::FrameTime:
            glUniform1f(feed.location, delta);
            break;
        case TFeed::FrameRate:
            glUniform1f(feed.location, delta > 0 ? 1.0f / delta : 60.0f);
            break;
        case TFeed::Frame:
            glUniform1i(feed.location, static_cast<GLint>(state.frame));
            break;
        case TFeed::Mouse:
            glUniform4f(feed.location, 0, 0, 0, 0);
            break;
        case TFeed::Date: {
            float date[4];
            DateNow(date);
            glUniform4fv(feed.location, 1, date);
            break;
        }
        case TFeed::SampleRate: {
            const int32_t rate =
                Playing() && Host()->audio_sample_rate != nullptr ? Host()->audio_sample_rate() : 0;
            glUniform1f(feed.location, rate > 0 ? static_cast<float>(rate) : 44100.0f);
            break;
        }
        case TFeed::ChannelResolution:
            glUniform3fv(feed.location, feed.location >= 0 ? kChannels : 0, resolutions.data());
            break;
        case TFeed::ChannelTime: {
            const float times[kChannels] = {seconds, seconds, seconds, seconds};
            glUniform1fv(feed.location, kChannels, times);
            break;
        }
        case TFeed::Channel: {
            int w = 0, h = 0;
            bind(feed, GL_TEXTURE_2D, ChannelTexture(shader, feed.index, w, h));
            break;
        }
        case TFeed::Fft:
        case TFeed::FftSmoothed:
        case TFeed::FftIntegrated:
            UpdateAudio();
            bind(feed, GL_TEXTURE_1D,
                 state.fft[feed.feed == TFeed::Fft           ? 0
                           : feed.feed == TFeed::FftSmoothed ? 1
                                                             : 2]
                     .name);
            break;
        case TFeed::PreviousFrame:
            bind(feed, GL_TEXTURE_2D, state.previous.name);
            break;
        case TFeed::Noise:
            bind(feed, GL_TEXTURE_2D, NoiseTexture().name);
            break;
        case TFeed::Checker:
            bind(feed, GL_TEXTURE_2D, CheckerTexture().name);
            break;
        case TFeed::Track:
            glUniform1f(feed.location,
                        static_cast<float>(Host()->track_value(static_cast<int32_t>(feed.index))));
            break;
        case TFeed::Value: {
            const auto value = shader.values.find(feed.name);
            if (value != shader.values.end()) {
                SetFloats(feed, value->second);
            }
            break;
        }
        }
    }
}

// Tells the player which passes GL may still be running.
void SetBusy(const std::string& what) {
    if (!Playing() || Host()->set_busy == nullptr) {
        return;
    }
    std::string text;
    std::vector<std::pair<GLsync, std::string>> running;
    for (auto& [fence, passWhat] : state.drawing) {
        if (glClientWaitSync(fence, 0, 0) == GL_TIMEOUT_EXPIRED) {
            running.emplace_back(fence, passWhat);
            text += (text.empty() ? "" : "; ") + passWhat;
        } else {
            glDeleteSync(fence);
        }
    }
    state.drawing = running;
    if (!what.empty()) {
        text += (text.empty() ? "" : "; ") + what;
    }
    Host()->set_busy(text.empty() ? nullptr : text.c_str());
}

void Draw(TShader& shader) {
    if (shader.program == 0) {
        return;
    }
    int width = 0, height = 0;
    PictureSize(width, height);
    TSavedState saved;
    TRenderBuffer* buffer = nullptr;
    if (!shader.target.empty()) {
        buffer = &BufferNamed(shader.target);
        if (!ReadyBuffer(*buffer)) {
            return;
        }
        width = buffer->width;
        height = buffer->height;
    }
    if (ReadsFrame(shader)) {
        int pw = 0, ph = 0;
        PictureSize(pw, ph);
        CopyFramebuffer(saved.DrawFramebuffer(), GL_BACK, pw, ph, state.frameCopy);
    }
    for (const TChannelSource& source : shader.channels) {
        if (source.kind == TSourceKind::Buffer) {
            ReadyBuffer(BufferNamed(source.name));
        }
    }
    glUseProgram(shader.program);
    FeedUniforms(shader, width, height);
    if (buffer != nullptr) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, buffer->BackFramebuffer());
    }
    const std::string what = shader.file + " (draw " + shader.name + ")";
    SetBusy(what);
    const TPassBlend blend = shader.blend == TBlend::Add     ? TPassBlend::Add
                             : shader.blend == TBlend::Alpha ? TPassBlend::Alpha
                                                             : TPassBlend::Replace;
    if (buffer != nullptr && blend != TPassBlend::Replace) {
        // Blending into a buffer adds to what it held: start from its front copy.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, buffer->framebuffers[buffer->front]);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    DrawPass(blend, width, height);
    if (Playing()) {
        state.drawing.emplace_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), what);
    }
    if (buffer != nullptr) {
        buffer->Swap();
    }
}

// ---- methods ----

TShader* Find(const std::string& name, const char* method) {
    const auto found = state.shaders.find(name);
    if (found == state.shaders.end()) {
        Report(std::string(method) + " " + name + ": no shader of that name is loaded (load " +
               name + ",FILE first)");
        return nullptr;
    }
    return found->second.get();
}

std::vector<std::string> Fields(const char* argument, const char* method, size_t least, size_t most,
                                const char* form) {
    std::vector<std::string> fields = SplitFields(argument != nullptr ? argument : "");
    if (fields.size() < least || fields.size() > most || fields[0].empty()) {
        Report(std::string(method) + " " + (argument != nullptr ? argument : "") + ": expected " +
               method + " " + form);
        return {};
    }
    return fields;
}

void Load(const std::vector<std::string>& f) {
    const std::string& name = f[0];
    const std::string& file = f[1];
    std::string source, hostPath, libraryName;
    if (IsLibraryShader(file, libraryName)) {
        const TLibraryShader* found = nullptr;
        std::string known;
        for (int i = 0; i < kLibraryShaderCount; ++i) {
            known += std::string(known.empty() ? "" : ", ") + "post:" + kLibraryShaders[i].name;
            if (libraryName == kLibraryShaders[i].name) {
                found = &kLibraryShaders[i];
            }
        }
        if (found == nullptr) {
            Report("load " + name + "," + file + ": no such shader comes with shaderbox (" + known +
                   ")");
            return;
        }
        source = found->source;
    } else if (!ReadShaderFile(file, source, hostPath)) {
        return;
    }
    auto shader = std::make_unique<TShader>();
    shader->name = name;
    shader->file = file;
    shader->hostPath = hostPath;
    shader->stamp = StampOf(hostPath);
    if (!libraryName.empty()) {
        shader->channels[0] = {TSourceKind::Frame, ""};
    }
    if (!Build(*shader, source)) {
        shader->failedStamp = shader->stamp;
        shader->stamp = {};
    }
    // A name loaded again is replaced, with the settings it had.
    const auto old = state.shaders.find(name);
    if (old != state.shaders.end()) {
        shader->channels = old->second->channels;
        shader->values = old->second->values;
        shader->target = old->second->target;
        shader->blend = old->second->blend;
        if (old->second->program != 0) {
            glDeleteProgram(old->second->program);
        }
    }
    state.shaders[name] = std::move(shader);
}

} // namespace

QUORIN_EXPORT void InitDLL(const char* /*handle*/) {}

QUORIN_EXPORT void setTimeDLL(const char* clock) {
    if (clock != nullptr) {
        state.clockMs = std::strtod(clock, nullptr);
    }
    if (!Playing()) {
        ++state.localFrames;
    }
    BeginFrame();
}

// load NAME,FILE
QUORIN_METHOD(load) {
    const auto f = Fields(argument, "load", 2, 2, "NAME,FILE");
    if (!f.empty()) {
        Load(f);
    }
}

// draw NAME
QUORIN_METHOD(draw) {
    const auto f = Fields(argument, "draw", 1, 1, "NAME");
    if (f.empty()) {
        return;
    }
    BeginFrame();
    if (TShader* shader = Find(f[0], "draw")) {
        Draw(*shader);
    }
}

// target NAME[,BUFFER[,WIDTH,HEIGHT][,BITS]]
QUORIN_METHOD(target) {
    const auto f = Fields(argument, "target", 1, 5, "NAME,BUFFER[,WIDTH,HEIGHT][,16|32]");
    if (f.empty()) {
        return;
    }
    TShader* shader = Find(f[0], "target");
    if (shader == nullptr) {
        return;
    }
    if (f.size() == 1 || f[1].empty()) {
        shader->target.clear();
        return;
    }
    std::vector<double> numbers;
    for (size_t i = 2; i < f.size(); ++i) {
        const auto n = ParseNumber(f[i]);
        if (!n || *n < 1 || *n > 16384 || *n != std::floor(*n)) {
            Report("target " + std::string(argument) + ": " + f[i] +
                   " is not a whole number from 1 to 16384");
            return;
        }
        numbers.push_back(*n);
    }
    int bits = 16;
    if (numbers.size() == 1 || numbers.size() == 3) {
        bits = static_cast<int>(numbers.back());
        if (bits != 16 && bits != 32) {
            Report("target " + std::string(argument) + ": a buffer has 16 or 32 bits a channel");
            return;
        }
        numbers.pop_back();
    }
    TRenderBuffer& buffer = BufferNamed(f[1]);
    const int w = numbers.empty() ? 0 : static_cast<int>(numbers[0]);
    const int h = numbers.empty() ? 0 : static_cast<int>(numbers[1]);
    if (buffer.askedWidth != w || buffer.askedHeight != h || buffer.bits != bits) {
        DestroyRenderBuffer(buffer);
        buffer.askedWidth = w;
        buffer.askedHeight = h;
        buffer.bits = bits;
    }
    shader->target = f[1];
}

// channel NAME,N,SOURCE
QUORIN_METHOD(channel) {
    const auto f = Fields(argument, "channel", 3, 3, "NAME,N,SOURCE");
    if (f.empty()) {
        return;
    }
    TShader* shader = Find(f[0], "channel");
    if (shader == nullptr) {
        return;
    }
    const auto n = ParseNumber(f[1]);
    if (!n || *n < 0 || *n > 3 || *n != std::floor(*n)) {
        Report("channel " + std::string(argument) + ": the channel is 0, 1, 2 or 3");
        return;
    }
    const TChannelSource source = ParseChannelSource(f[2]);
    if (source.kind == TSourceKind::Picture && state.pictures.count(source.name) == 0 &&
        state.badPictures.count(source.name) == 0) {
        TTexture texture;
        std::string problem;
        if (LoadPictureTexture(source.name, texture, problem)) {
            state.pictures[source.name] = texture;
        } else {
            state.badPictures.insert(source.name);
            Report("channel " + std::string(argument) + ": " + source.name + ": " + problem);
        }
    }
    if (source.kind == TSourceKind::Previous) {
        state.usesPrevious = true;
    }
    if (source.kind == TSourceKind::Previous || source.kind == TSourceKind::Buffer) {
        // A buffer may hold what earlier frames drew into it.
        NeedHistory();
    }
    shader->channels[static_cast<size_t>(*n)] = source;
}

// uniform NAME,UNIFORM,VALUE[,VALUE...]
QUORIN_METHOD(uniform) {
    const auto f = Fields(argument, "uniform", 3, 6, "NAME,UNIFORM,VALUE");
    if (f.empty()) {
        return;
    }
    TShader* shader = Find(f[0], "uniform");
    if (shader == nullptr) {
        return;
    }
    std::vector<float> values;
    for (size_t i = 2; i < f.size(); ++i) {
        const auto n = ParseNumber(f[i]);
        if (!n) {
            Report("uniform " + std::string(argument) + ": " + f[i] + " is not a number");
            return;
        }
        values.push_back(static_cast<float>(*n));
    }
    shader->values[f[1]] = values;
    // A uniform given by a line no longer reads a track.
    for (TUniformFeed& feed : shader->feeds) {
        if (feed.feed == TFeed::Track && feed.name == f[1]) {
            feed.feed = TFeed::Value;
        }
    }
}

// blend NAME,MODE
QUORIN_METHOD(blend) {
    const auto f = Fields(argument, "blend", 2, 2, "NAME,replace|add|alpha");
    if (f.empty()) {
        return;
    }
    TShader* shader = Find(f[0], "blend");
    if (shader == nullptr) {
        return;
    }
    const auto mode = ParseBlend(f[1]);
    if (!mode) {
        Report("blend " + std::string(argument) + ": the mode is replace, add or alpha");
        return;
    }
    shader->blend = *mode;
}
