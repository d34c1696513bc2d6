// A full-picture shader's frame through shaderbox against a bare GL program drawing the same
// shader on a full-screen quad, in an offscreen context (SDL offscreen driver, Mesa llvmpipe)
// of 800 x 600. Every iteration is one frame ended with glFinish, so the time is the rendering;
// CPU time is the whole process's, llvmpipe's rendering threads included.
//
//   ours  the plug-in: setTimeDLL, then `draw` (its state saved and put back, its uniforms
//              fed, the covering triangle)
//   peer  the limit: one program of the same source with a main() calling mainImage, its
//              two uniforms set, a vertex buffer of two triangles drawn
// The goal: shaderbox's frame at most 1.05 times the bare one's.
#define GL_GLEXT_PROTOTYPES // before any GL header
#include "player/core/host_services.h"
#include "player/core/plugin.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_support.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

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

testing_support::GLContext& Context() {
    static auto* gl = new testing_support::GLContext(800, 600);
    return *gl;
}

void BM_Shaderbox(benchmark::State& state) {
    if (!Context().Ok()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    testing_support::TempDir dir;
    dir.Chdir();
    dir.Write("wave.frag", kShader);
    HostState().Width = 800;
    HostState().Height = 600;
    TPlugin box;
    box.SetID("box");
    box.LoadLibraryFile((testing_support::BuildDir() / "plugins" / "shaderbox").string());
    box.Init("0");
    box.Execute("load");
    box.CallMethod("load", "wave,wave.frag");
    int64_t frame = 0;
    for (auto _ : state) {
        HostState().FrameIndex = frame;
        HostState().TimeMs = static_cast<double>(frame * 40);
        box.SetTime(std::to_string(frame * 40).c_str());
        box.Execute("draw");
        box.CallMethod("draw", "wave");
        glFinish();
        ++frame;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frame), benchmark::Counter::kIsRate);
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

void BM_Bare(benchmark::State& state) {
    if (!Context().Ok()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    const GLuint vertex =
        Compile(GL_VERTEX_SHADER, "#version 330 compatibility\n"
                                  "layout(location = 0) in vec2 corner;\n"
                                  "void main() { gl_Position = vec4(corner, 0.0, 1.0); }\n");
    const GLuint fragment = Compile(
        GL_FRAGMENT_SHADER, std::string("#version 330 compatibility\n"
                                        "uniform vec3 iResolution;\nuniform float iTime;\n"
                                        "out vec4 colour;\n") +
                                kShader + "void main() { mainImage(colour, gl_FragCoord.xy); }\n");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindFragDataLocation(program, 0, "colour");
    glLinkProgram(program);
    const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    GLuint buffer = 0, vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, 800, 600);
    const GLint resolution = glGetUniformLocation(program, "iResolution");
    const GLint time = glGetUniformLocation(program, "iTime");
    int64_t frame = 0;
    for (auto _ : state) {
        glUseProgram(program);
        glUniform3f(resolution, 800, 600, 1);
        glUniform1f(time, static_cast<float>(frame * 40) / 1000.0f);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glFinish();
        ++frame;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frame), benchmark::Counter::kIsRate);
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

BENCHMARK(BM_Shaderbox)
    ->Name("shader-frame/ours/800 x 600, a loop of 24 in every pixel")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Bare)
    ->Name("shader-frame/peer/800 x 600, a loop of 24 in every pixel")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
