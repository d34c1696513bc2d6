// Full-picture shaders' frames through shaderbox against a bare GL program drawing the same
// shaders on a full-screen quad, in an offscreen context (SDL offscreen driver, Mesa llvmpipe)
// of 800 x 600. Every iteration is one frame ended with glFinish, so the time is the rendering;
// CPU time is the whole process's, llvmpipe's rendering threads included.
//
//   ours  the plug-in: setTimeDLL, then `draw` of each pass (its state saved and put back, its
//              uniforms fed, the covering triangle)
//   peer  the limit: one program of the same source with a main() calling mainImage, its
//              uniforms set, a vertex buffer of two triangles drawn
//
// Cases: one pass with a loop in every pixel; two passes, a buffer pass into a 16-bit float
// buffer reading its own last frame (feedback) and an image pass reading that buffer, which the
// peer draws with two framebuffers of half-float textures in turn; and each of the two passes
// alone (the other not drawn), so that every pass is set beside its own bare draw.
// The goal: shaderbox's frame at most 1.05 times the bare one's.
#define GL_GLEXT_PROTOTYPES // before any GL header
#include "player/core/host_services.h"
#include "player/core/plugin.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_support.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A shader with work in every pixel, like a demo's: a short loop of waves.
const char* const kShader = R"glsl(
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    vec3 colour = vec3(0.0);
    for (int i = 0; i < 24; ++i) {
        float k = float(i) * 0.37;
        uv = abs(uv) / dot(uv, uv) - vec2(0.9 + 0.05 * sin(iTime + k), 0.7);
        colour += 0.03 * vec3(abs(uv.x), abs(uv.y), 0.5);
    }
    fragColor = vec4(colour, 1.0);
}
)glsl";

// Buffer A: a shorter loop of the same waves over its own last frame, zoomed a little (a
// trail), as a feedback effect is written.
const char* const kBufferShader = R"glsl(
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    vec3 colour = vec3(0.0);
    for (int i = 0; i < 12; ++i) {
        float k = float(i) * 0.37;
        uv = abs(uv) / dot(uv, uv) - vec2(0.9 + 0.05 * sin(iTime + k), 0.7);
        colour += 0.06 * vec3(abs(uv.x), abs(uv.y), 0.5);
    }
    vec2 st = fragCoord / iResolution.xy;
    vec3 last = texture(iChannel0, 0.5 + (st - 0.5) * 0.99).rgb;
    fragColor = vec4(mix(last, colour, 0.1), 1.0);
}
)glsl";

// The image: the buffer softened by nine taps and tone-mapped.
const char* const kImageShader = R"glsl(
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 st = fragCoord / iResolution.xy;
    vec2 step = 2.0 / iResolution.xy;
    vec3 sum = vec3(0.0);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            sum += texture(iChannel0, st + vec2(x, y) * step).rgb;
        }
    }
    vec3 colour = sum / 9.0;
    fragColor = vec4(colour / (1.0 + colour), 1.0);
}
)glsl";

testing_support::GLContext& Context() {
    static auto* gl = new testing_support::GLContext(kWidth, kHeight);
    return *gl;
}

// What the picture's middle pixel shows: a frame that drew nothing is no measurement.
bool MiddleIsLit() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const std::array<unsigned char, 4> pixel = Context().PixelAt(kWidth / 2, kHeight / 3);
    return pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
}

// shaderbox's side: the shader files, the lines of the data stack, and the passes a frame
// draws.
struct TBoxCase {
    std::vector<std::pair<std::string, const char*>> files;
    std::vector<std::pair<std::string, std::string>> setup; // method, argument
    std::vector<std::string> draws;
    std::string prime; // drawn once at frame 0, before the frames timed (which then start at 1)
    std::string check; // drawn after the frames when the frames leave the picture alone
};

const TBoxCase kOnePass = {
    {{"wave.frag", kShader}}, {{"load", "wave,wave.frag"}}, {"wave"}, {}, {}};

TBoxCase TwoPasses(std::vector<std::string> draws, std::string prime = {}, std::string check = {}) {
    return {{{"feed.frag", kBufferShader}, {"show.frag", kImageShader}},
            {{"load", "feed,feed.frag"},
             {"target", "feed,trail,16"},
             {"channel", "feed,0,buffer:trail"},
             {"load", "show,show.frag"},
             {"channel", "show,0,buffer:trail"}},
            std::move(draws),
            std::move(prime),
            std::move(check)};
}

// Starts frame `frame` (40 ms apart) as the player does.
void BoxFrame(const TPlugin& plugin, int64_t frame) {
    HostState().FrameIndex = frame;
    HostState().TimeMs = static_cast<double>(frame * 40);
    plugin.SetTime(std::to_string(frame * 40).c_str());
}

// Draws `pass` as a layer `box draw PASS` would.
void BoxDraw(const TPlugin& plugin, const std::string& pass) {
    plugin.Execute("draw");
    plugin.CallMethod("draw", pass.c_str());
}

void BM_Shaderbox(benchmark::State& state, const TBoxCase& box) {
    if (!Context().Ok()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    testing_support::TempDir dir;
    dir.Chdir();
    for (const auto& [name, text] : box.files) {
        dir.Write(name, text);
    }
    HostState().Width = kWidth;
    HostState().Height = kHeight;
    TPlugin plugin;
    plugin.SetID("box");
    plugin.LoadLibraryFile((testing_support::BuildDir() / "plugins" / "shaderbox").string());
    plugin.Init("0");
    plugin.Execute("load");
    for (const auto& [method, argument] : box.setup) {
        plugin.CallMethod(method, argument.c_str());
    }
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    int64_t frame = 0;
    if (!box.prime.empty()) {
        BoxFrame(plugin, frame++);
        BoxDraw(plugin, box.prime);
        glFinish();
    }
    const int64_t first = frame;
    for (auto _ : state) {
        BoxFrame(plugin, frame);
        for (const std::string& pass : box.draws) {
            BoxDraw(plugin, pass);
        }
        glFinish();
        ++frame;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frame - first), benchmark::Counter::kIsRate);
    if (!box.check.empty()) {
        BoxDraw(plugin, box.check);
    }
    if (!MiddleIsLit()) {
        state.SkipWithError("shaderbox drew nothing");
    }
}

GLuint Compile(GLenum type, const std::string& text) {
    const GLuint shader = glCreateShader(type);
    const char* texts[] = {text.c_str()};
    glShaderSource(shader, 1, texts, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[2048];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "bench_shaderbox: %s\n", log);
    }
    return shader;
}

// A bare program of a Shadertoy source and the uniforms it reads; the quad it is drawn on.
struct TBareProgram {
    GLuint program = 0;
    GLint resolution = -1;
    GLint time = -1;
    GLint channel = -1;

    explicit TBareProgram(const char* source) {
        const GLuint vertex =
            Compile(GL_VERTEX_SHADER, "#version 330 compatibility\n"
                                      "layout(location = 0) in vec2 corner;\n"
                                      "void main() { gl_Position = vec4(corner, 0.0, 1.0); }\n");
        const GLuint fragment =
            Compile(GL_FRAGMENT_SHADER,
                    std::string("#version 330 compatibility\n"
                                "uniform vec3 iResolution;\nuniform float iTime;\n"
                                "uniform sampler2D iChannel0;\nout vec4 colour;\n") +
                        source + "void main() { mainImage(colour, gl_FragCoord.xy); }\n");
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glBindFragDataLocation(program, 0, "colour");
        glLinkProgram(program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        resolution = glGetUniformLocation(program, "iResolution");
        time = glGetUniformLocation(program, "iTime");
        channel = glGetUniformLocation(program, "iChannel0");
    }
    ~TBareProgram() { glDeleteProgram(program); }
    TBareProgram(const TBareProgram&) = delete;
    TBareProgram& operator=(const TBareProgram&) = delete;

    // Draws the quad with the program at `frame`, channel 0 reading `texture` (0: none).
    void Draw(int64_t frame, GLuint texture) const {
        glUseProgram(program);
        glUniform3f(resolution, kWidth, kHeight, 1);
        glUniform1f(time, static_cast<float>(frame * 40) / 1000.0f);
        if (texture != 0) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glUniform1i(channel, 0);
        }
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
};

// A vertex array of two triangles covering the picture, bound while it lives.
class TBareQuad {
public:
    TBareQuad() {
        const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        glGenVertexArrays(1, &vertexArray_);
        glBindVertexArray(vertexArray_);
        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDisable(GL_DEPTH_TEST);
        glViewport(0, 0, kWidth, kHeight);
    }
    ~TBareQuad() {
        glUseProgram(0);
        glBindVertexArray(0);
        glDeleteBuffers(1, &buffer_);
        glDeleteVertexArrays(1, &vertexArray_);
    }
    TBareQuad(const TBareQuad&) = delete;
    TBareQuad& operator=(const TBareQuad&) = delete;

private:
    GLuint buffer_ = 0;
    GLuint vertexArray_ = 0;
};

void BM_Bare(benchmark::State& state) {
    if (!Context().Ok()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    const TBareQuad quad;
    const TBareProgram wave(kShader);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    int64_t frame = 0;
    for (auto _ : state) {
        wave.Draw(frame, 0);
        glFinish();
        ++frame;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frame), benchmark::Counter::kIsRate);
    if (!MiddleIsLit()) {
        state.SkipWithError("the bare program drew nothing");
    }
}

// Two half-float textures, each the colour of a framebuffer: a pass draws into one while the
// other holds the last frame, as a Shadertoy buffer does.
class TBareBuffer {
public:
    TBareBuffer() {
        glGenTextures(2, textures_.data());
        glGenFramebuffers(2, framebuffers_.data());
        for (int i = 0; i < 2; ++i) {
            glBindTexture(GL_TEXTURE_2D, textures_[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, kWidth, kHeight, 0, GL_RGBA, GL_FLOAT,
                         nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   textures_[i], 0);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~TBareBuffer() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(2, framebuffers_.data());
        glDeleteTextures(2, textures_.data());
    }
    TBareBuffer(const TBareBuffer&) = delete;
    TBareBuffer& operator=(const TBareBuffer&) = delete;

    GLuint Front() const { return textures_[front_]; }
    GLuint BackFramebuffer() const { return framebuffers_[1 - front_]; }
    void Swap() { front_ = 1 - front_; }

private:
    std::array<GLuint, 2> textures_{};
    std::array<GLuint, 2> framebuffers_{};
    int front_ = 0;
};

enum class TPasses { Both, Buffer, Image };

void BM_BareTwoPasses(benchmark::State& state, TPasses passes) {
    if (!Context().Ok()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    const TBareQuad quad;
    const TBareProgram feed(kBufferShader);
    const TBareProgram show(kImageShader);
    TBareBuffer trail;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    int64_t frame = 0;
    if (passes == TPasses::Image) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, trail.BackFramebuffer());
        feed.Draw(frame++, trail.Front());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        trail.Swap();
        glFinish();
    }
    const int64_t first = frame;
    for (auto _ : state) {
        if (passes != TPasses::Image) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, trail.BackFramebuffer());
            feed.Draw(frame, trail.Front());
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            trail.Swap();
        }
        if (passes != TPasses::Buffer) {
            show.Draw(frame, trail.Front());
        }
        glFinish();
        ++frame;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frame - first), benchmark::Counter::kIsRate);
    if (passes == TPasses::Buffer) {
        show.Draw(frame, trail.Front());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!MiddleIsLit()) {
        state.SkipWithError("the bare programs drew nothing");
    }
}

// Every variant as ours, then as the bare peer, under one case name.
void Register(const std::string& name, const TBoxCase& box,
              const std::function<void(benchmark::State&)>& bare) {
    benchmark::RegisterBenchmark(("shader-frame/ours/" + name).c_str(),
                                 [box](benchmark::State& state) { BM_Shaderbox(state, box); })
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::RegisterBenchmark(("shader-frame/peer/" + name).c_str(), bare)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    Register("800 x 600, a loop of 24 in every pixel", kOnePass, BM_Bare);
    Register("800 x 600, buffer pass (feedback) then image pass", TwoPasses({"feed", "show"}),
             [](benchmark::State& state) { BM_BareTwoPasses(state, TPasses::Both); });
    Register("800 x 600, the buffer pass of the two alone", TwoPasses({"feed"}, {}, "show"),
             [](benchmark::State& state) { BM_BareTwoPasses(state, TPasses::Buffer); });
    Register("800 x 600, the image pass of the two alone", TwoPasses({"show"}, "feed"),
             [](benchmark::State& state) { BM_BareTwoPasses(state, TPasses::Image); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
