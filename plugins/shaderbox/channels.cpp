// What a pass reads: its channels' textures (pictures, buffers, the frame, the soundtrack) and
// the uniforms fed to it every frame.
#include "channels.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace shaderbox {

// The lookup itself adds an entry for an unknown name. No texture is made here; that waits until
// ReadyBuffer is called.
TRenderBuffer& BufferNamed(const std::string& name) {
    TRenderBuffer& buffer = state.buffers[name];
    buffer.name = name;
    return buffer;
}

// Makes the buffer the size it should have now (the picture's may change).
bool ReadyBuffer(TRenderBuffer& buffer) {
    int width = buffer.askedWidth, height = buffer.askedHeight;
    // An asked width of 0 means the picture's size, looked up anew on each call so that the buffer
    // follows it.
    if (width == 0) {
        PictureSize(width, height);
    }
    // SizeRenderBuffer is reached only when the first texture is missing or the size has changed,
    // so a buffer of steady size goes through untouched.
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

bool ReadsFrame(const TShader& shader) {
    for (const TChannelSource& source : shader.channels) {
        if (source.kind == TSourceKind::Frame) {
            return true;
        }
    }
    return false;
}

namespace {

// Fills the soundtrack's textures once a frame.
void UpdateAudio() {
    // Several channels and samplers may ask for the soundtrack in one frame; the first does the
    // work and the others stop here.
    if (state.audioFrame == state.frame) {
        return;
    }
    state.audioFrame = state.frame;
    const QuorinHost* host = Host();
    // The first 1024 values form two rows: the spectrum in 0 to 511 and the waveform in 512 to
    // 1023. The zeros stay in place when the host has no such function.
    std::vector<float> values(1024 * 2, 0.0f);
    if (host != nullptr && host->audio_spectrum != nullptr) {
        host->audio_spectrum(state.timeMs, QUORIN_SPECTRUM_ANALYSER, values.data(), 512);
    }
    if (host != nullptr && host->audio_waveform != nullptr) {
        host->audio_waveform(state.timeMs, values.data() + 512, 512);
    }
    // Shifts the waveform from -1..1 to 0..1: -1 becomes 0, 0 becomes 0.5 and 1 stays 1. Silence,
    // or a host without a waveform, is therefore a flat line at 0.5 and not at 0.
    for (int i = 512; i < 1024; ++i) {
        values[static_cast<size_t>(i)] = 0.5f + 0.5f * values[static_cast<size_t>(i)];
    }
    UploadFloats(state.audio, 512, 2, values.data());
    const int32_t layouts[3] = {QUORIN_SPECTRUM_FFT, QUORIN_SPECTRUM_FFT_SMOOTHED,
                                QUORIN_SPECTRUM_FFT_INTEGRATED};
    for (int k = 0; k < 3; ++k) {
        // The same vector serves every layout, so it is cleared first. Otherwise a host without a
        // spectrum function would leave the rows from above in these textures.
        std::fill(values.begin(), values.end(), 0.0f);
        if (host != nullptr && host->audio_spectrum != nullptr) {
            host->audio_spectrum(state.timeMs, layouts[k], values.data(), 1024);
        }
        // A height of 0 goes with FeedTexture binding these as GL_TEXTURE_1D, whereas the two-row
        // audio texture is read through a 2D channel.
        UploadFloats(state.fft[k], 1024, 0, values.data());
    }
}

// The texture a channel reads, with its size; 0 for none.
GLuint ChannelTexture(const TShader& shader, int channel, int& width, int& height) {
    const TChannelSource& source = shader.channels[static_cast<size_t>(channel)];
    width = height = 0;
    switch (source.kind) {
    case TSourceKind::Picture: {
        auto found = state.pictures.find(source.name);
        // An unknown picture reads as texture 0 with size 0 x 0, and nothing is reported here.
        if (found == state.pictures.end()) {
            return 0;
        }
        width = found->second.width;
        height = found->second.height;
        return found->second.name;
    }
    case TSourceKind::Buffer: {
        // Reading a buffer may create or resize it, so a pass can sample one that no pass has
        // drawn into yet.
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

// Missing values count as 0 and surplus ones are ignored: a vec3 given 1 and 2 gets 1, 2, 0.
// Uniform types without a case, such as matrices, are left unset.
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
        // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3, and 0.4 gives 0,
        // which a bool reads as false.
        glUniform1i(feed.location, v.size() > 0 ? static_cast<GLint>(std::lround(v[0])) : 0);
        break;
    default:
        break;
    }
}

// Fills year, month, day and seconds. Only the live branch reads the clock, which keeps captures
// and checks repeatable.
void DateNow(float date[4]) {
    if (RunKind() == QUORIN_RUN_CAPTURE || RunKind() == QUORIN_RUN_CHECK) {
        // A capture is a function of the demo: 1 January 2000 at the demo time.
        date[0] = 2000;
        // Months count from 0, as tm_mon does in the live branch, so 0 is January; the day below
        // counts from 1.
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
    // Seconds since local midnight: 01:02:03 gives 3600 + 120 + 3 = 3723.
    date[3] = static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

// What the uniforms of one pass read besides the shader's own settings.
struct TPassInputs {
    int width = 0; // the target's size in pixels
    int height = 0;
    float seconds = 0; // the demo time
    float delta = 0;   // since the frame before, in seconds
    // Width, height and 1 for each channel in turn, so channel 2 starts at index 6.
    std::array<float, kChannels * 3> resolutions{};
};

// Asking for the sizes goes through ChannelTexture, which also sizes the buffers and fills the
// audio texture that the channels read. FeedUniforms calls this first, so that work is done before
// any sampler is bound. A channel without a texture gets 0, 0, 1.
std::array<float, kChannels * 3> ChannelResolutions(const TShader& shader) {
    std::array<float, kChannels * 3> resolutions{};
    for (int c = 0; c < kChannels; ++c) {
        int w = 0, h = 0;
        ChannelTexture(shader, c, w, h);
        resolutions[static_cast<size_t>(c * 3)] = static_cast<float>(w);
        resolutions[static_cast<size_t>(c * 3 + 1)] = static_cast<float>(h);
        resolutions[static_cast<size_t>(c * 3 + 2)] = 1.0f;
    }
    return resolutions;
}

// Sets a uniform the clock, the target or the soundtrack's format gives; false for any other.
bool FeedFrameValue(const TUniformFeed& feed, const TPassInputs& in) {
    switch (feed.feed) {
    case TFeed::Resolution:
        glUniform3f(feed.location, static_cast<float>(in.width), static_cast<float>(in.height),
                    1.0f);
        return true;
    case TFeed::Resolution2:
        glUniform2f(feed.location, static_cast<float>(in.width), static_cast<float>(in.height));
        return true;
    case TFeed::Time:
    case TFeed::GlobalTime:
        glUniform1f(feed.location, in.seconds);
        return true;
    case TFeed::TimeDelta:
    case TFeed::FrameTime:
        glUniform1f(feed.location, in.delta);
        return true;
    case TFeed::FrameRate:
        // A delta of 0 would divide by zero, so 60 is given instead; a delta of 0.02 gives 50.
        glUniform1f(feed.location, in.delta > 0 ? 1.0f / in.delta : 60.0f);
        return true;
    case TFeed::Frame:
        glUniform1i(feed.location, static_cast<GLint>(state.frame));
        return true;
    case TFeed::Mouse:
        glUniform4f(feed.location, 0, 0, 0, 0);
        return true;
    case TFeed::Date: {
        float date[4];
        DateNow(date);
        glUniform4fv(feed.location, 1, date);
        return true;
    }
    case TFeed::SampleRate: {
        // Host() is followed only once Playing() holds. Outside playback, without the host
        // function or with a rate of 0 or less, the shader gets 44100.
        const int32_t rate =
            Playing() && Host()->audio_sample_rate != nullptr ? Host()->audio_sample_rate() : 0;
        glUniform1f(feed.location, rate > 0 ? static_cast<float>(rate) : 44100.0f);
        return true;
    }
    case TFeed::ChannelResolution:
        glUniform3fv(feed.location, feed.location >= 0 ? kChannels : 0, in.resolutions.data());
        return true;
    case TFeed::ChannelTime: {
        // All channels share the demo time. The list is written out for four channels: with a
        // larger kChannels the added ones would read 0, and a smaller one would not compile.
        const float times[kChannels] = {in.seconds, in.seconds, in.seconds, in.seconds};
        glUniform1fv(feed.location, kChannels, times);
        return true;
    }
    default:
        return false;
    }
}

// Binds the texture a sampler reads to the next texture unit; false for a uniform that is no
// sampler.
bool FeedTexture(const TShader& shader, const TUniformFeed& feed, GLint& unit) {
    // The caller's unit goes up with each sampler, so no two samplers of a pass share one. Texture
    // 0 is bound and counted as well, which drops whatever the unit held before. The texture
    // argument is worked out before the unit is selected, so an upload or resize inside
    // ChannelTexture comes ahead of this binding.
    const auto bind = [&](GLenum target, GLuint texture) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(target, texture);
        glUniform1i(feed.location, unit);
        ++unit;
    };
    switch (feed.feed) {
    case TFeed::Channel: {
        int w = 0, h = 0;
        bind(GL_TEXTURE_2D, ChannelTexture(shader, feed.index, w, h));
        return true;
    }
    case TFeed::Fft:
    case TFeed::FftSmoothed:
    case TFeed::FftIntegrated:
        // A shader may use these samplers without any audio channel, so the textures are brought
        // up to date here too.
        UpdateAudio();
        // The indices 0, 1 and 2 must keep the order of the layouts array in UpdateAudio.
        bind(GL_TEXTURE_1D,
             state.fft[feed.feed == TFeed::Fft           ? 0
                       : feed.feed == TFeed::FftSmoothed ? 1
                                                         : 2]
                 .name);
        return true;
    case TFeed::PreviousFrame:
        bind(GL_TEXTURE_2D, state.previous.name);
        return true;
    case TFeed::Noise:
        bind(GL_TEXTURE_2D, NoiseTexture().name);
        return true;
    case TFeed::Checker:
        bind(GL_TEXTURE_2D, CheckerTexture().name);
        return true;
    default:
        return false;
    }
}

// Sets a uniform a sync track or a `uniform` line gives.
void FeedGiven(const TShader& shader, const TUniformFeed& feed) {
    if (feed.feed == TFeed::Track) {
        glUniform1f(feed.location,
                    static_cast<float>(Host()->track_value(static_cast<int32_t>(feed.index))));
    } else if (feed.feed == TFeed::Value) {
        const auto value = shader.values.find(feed.name);
        // Without a value the uniform is not touched, so it keeps what the program already holds:
        // its initial value or the last one set.
        if (value != shader.values.end()) {
            SetFloats(feed, value->second);
        }
    }
}

} // namespace

// The shader's program must already be in use, since glUniform calls act on the current program.
// Each feed is offered to FeedFrameValue, then FeedTexture, and FeedGiven takes what both decline;
// a new kind of feed has to be claimed by one of them to have an effect. Texture units are counted
// from 0 again for each pass, and the last one bound stays active afterwards.
void FeedUniforms(const TShader& shader, int width, int height) {
    TPassInputs in;
    in.width = width;
    in.height = height;
    in.seconds = static_cast<float>(state.timeMs / 1000.0);
    in.delta = static_cast<float>(state.deltaMs / 1000.0);
    in.resolutions = ChannelResolutions(shader);
    GLint unit = 0;
    for (const TUniformFeed& feed : shader.feeds) {
        if (!FeedFrameValue(feed, in) && !FeedTexture(shader, feed, unit)) {
            FeedGiven(shader, feed);
        }
    }
}

} // namespace shaderbox
