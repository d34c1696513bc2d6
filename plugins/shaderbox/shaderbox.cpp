// shaderbox: full-picture GLSL effects. A fragment shader written for Shadertoy or Bonzomatic,
// or plain GLSL, is loaded under a name and drawn over the picture or into a float buffer, with
// pictures, buffers (feedback), the frame drawn so far, the last frame and the soundtrack as its
// channels. README.md beside this file documents every method.
//
// All state belongs to the loaded library: every instance of the plug-in shares its shaders and
// buffers. A mistake is told through the player's report service (stderr outside the player).
//
// This file holds the entry points and checks their arguments. The rest lives beside it:
// - plugin_state: the shared state and the player's clock, frame and picture size;
// - shader_load: loading, building and reloading shaders;
// - channels: the textures a pass reads and the uniforms fed to it;
// - passes: the start of each frame and one pass drawn into its target.
#include "arguments.h"
#include "channels.h"
#include "passes.h"
#include "plugin_state.h"
#include "quorin_plugin.h"
#include "shader_load.h"
#include "textures_gl.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

QUORIN_PLUGIN_VERSION()

namespace {

using namespace shaderbox;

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
