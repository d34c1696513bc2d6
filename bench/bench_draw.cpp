// Drawing in an offscreen context (SDL offscreen driver, Mesa llvmpipe), 800 x 600 like the
// player's window, with the player's projection. Every iteration is one frame ended with
// glFinish, so the time is the rendering, not the queueing; CPU time is the whole process's,
// llvmpipe's rendering threads included.
//
// Tables:
//   draw-cubefield  ours: player frames of the cube field through the plug-in (setTimeDLL, clear,
//                   draw "16"), the clock stepping 15 degrees a frame, over a full turn.
//                   peer: the limit, one vertex-buffer draw of the same 255,552 vertices with the
//                   fog on and the same turn. list: the lattice as it was first compiled, a push,
//                   two translations, a box and a pop per cube in one display list.
//   draw-model      ours: drawModel through meshvault (each object's compiled list), on a
//                   generated 259,200-face model and on the largest corpus model. peer: the
//                   limit, glDrawElements of the same triangles from vertex buffers, the object's
//                   material set once per object. immediate: the plug-in with
//                   QUORIN_MESHVAULT_DRAW=immediate, every vertex sent on every draw.
// With --differences=FILE each series' last frame is compared pixel by pixel with the peer's
// (the same angle and view) and the counts of differing pixels are written there. With
// --pictures=DIR the last frame of each series is written there as PPM.
#define GL_GLEXT_PROTOTYPES // before any GL header
#include "bench/bench_common.h"
#include "bench/large_model.h"

#include "plugins/meshvault/unit3ds.h"
#include "quorin_plugin.h"
#include "tests/prismlawn/lattice_reference.h"
#include "tests/support/gl_context.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFramesPerTurn = 24; // 15 degrees a frame
const char* const kField = "cube field, a full turn, draw 16";

struct Library {
    void* handle = nullptr;
    QuorinEntryPoint Entry(const char* name) const {
        return reinterpret_cast<QuorinEntryPoint>(dlsym(handle, name));
    }
};

// A model drawn by glDrawElements: per object its vertex and index buffers and its material.
struct BufferedObject {
    GLuint vertices = 0; // normal and position per vertex (GL_N3F_V3F)
    GLuint indices = 0;  // 16-bit, three per face
    GLsizei indexCount = 0;
    const TMaterial* material = nullptr;
};

struct ModelCase {
    std::string name; // shown in the tables
    std::string path; // the file, as loadModel gets it
    T3DModel model;   // the same file read by our reader, for the limit
    std::vector<BufferedObject> buffers;
    float centre[3] = {0, 0, 0};
    float scale = 1.0f;
};

struct Scene {
    std::unique_ptr<testing_support::GLContext> context;
    Library prismlawn;
    Library meshvault;
    GLuint fieldBuffer = 0; // the limit's vertices
    GLuint boxList = 0;     // the lattice as first compiled
    std::vector<std::unique_ptr<ModelCase>> models;
    fs::path pictures;
    std::map<std::string, std::vector<unsigned char>> lastFrames; // by "table/series/case"
};
Scene* scene = nullptr;

// As the player sets up its context and viewport.
void PlayerGLState(int width, int height) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / height, 1.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The cube field takes the current colour, which a model drawn before may have changed.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void KeepLastFrame(const std::string& name) {
    scene->lastFrames[name] = scene->context->ReadPixels();
    if (!scene->pictures.empty()) {
        std::string file = name;
        std::replace_if(
            file.begin(), file.end(), [](char c) { return c == '/' || c == ' ' || c == ','; }, '-');
        scene->context->SavePpm(scene->pictures / (file + ".ppm"));
    }
}

void Fog() {
    const GLfloat fogColor[4] = {0.2f, 0.29f, 0.35f, 1.0f};
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 10.0f);
    glFogf(GL_FOG_END, 20.0f);
    glFogfv(GL_FOG_COLOR, fogColor);
}

// The turn of frame `frame` in degrees: 15 a frame.
int Degrees(int64_t frame) {
    return static_cast<int>(frame % kFramesPerTurn) * (360 / kFramesPerTurn);
}

void CubeFieldThroughPlugin(benchmark::State& state) {
    const QuorinEntryPoint setTime = scene->prismlawn.Entry("setTimeDLL");
    const QuorinEntryPoint draw = scene->prismlawn.Entry("draw");
    PlayerGLState(800, 600);
    draw("16"); // the divisor for the first clock
    glLoadIdentity();
    int64_t frame = 0;
    for (auto _ : state) {
        // 16 ms a degree: the clock of a frame turned by Degrees(frame).
        const std::string clock = std::to_string(Degrees(frame++) * 16);
        setTime(clock.c_str());
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glLoadIdentity();
        draw("16");
        glFinish();
    }
    KeepLastFrame("draw-cubefield/ours/" + std::string(kField));
}

void CubeFieldVertexBuffer(benchmark::State& state) {
    PlayerGLState(800, 600);
    Fog();
    glBindBuffer(GL_ARRAY_BUFFER, scene->fieldBuffer);
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, nullptr);
    int64_t frame = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glLoadIdentity();
        glRotatef(static_cast<GLfloat>(Degrees(frame++)), 0, 1, 0);
        glDrawArrays(GL_QUADS, 0, 22 * 22 * 22 * 24);
        glFinish();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    KeepLastFrame("draw-cubefield/peer/" + std::string(kField));
    glDisable(GL_FOG);
}

// Building the lattice: prismlawn's InitDLL (a new buffer each call, as each call made a new
// list before) against compiling the boxes list it replaced.
void BuildThroughPlugin(benchmark::State& state) {
    const QuorinEntryPoint init = scene->prismlawn.Entry("InitDLL");
    for (auto _ : state) {
        init("0");
        glFinish();
    }
}

void BuildBoxes(benchmark::State& state) {
    for (auto _ : state) {
        const GLuint list = prismlawn_reference::CompileBoxesList();
        glFinish();
        state.PauseTiming();
        glDeleteLists(list, 1);
        glFinish();
        state.ResumeTiming();
    }
}

void CubeFieldBoxList(benchmark::State& state) {
    PlayerGLState(800, 600);
    Fog();
    int64_t frame = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glLoadIdentity();
        glRotatef(static_cast<GLfloat>(Degrees(frame++)), 0, 1, 0);
        glCallList(scene->boxList);
        glFinish();
    }
    KeepLastFrame("draw-cubefield/list/" + std::string(kField));
    glDisable(GL_FOG);
}

// Camera and light for a model: centred, scaled to about 4 units, 8 units away.
void ModelView(const ModelCase& c) {
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -8.0f);
    glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
    glScalef(c.scale, c.scale, c.scale);
    glTranslatef(-c.centre[0], -c.centre[1], -c.centre[2]);
}

void ModelLighting() {
    const GLfloat position[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
}

// drawModel through the plug-in, its registry made afresh with the drawing way asked for.
void ModelThroughPlugin(benchmark::State& state, const ModelCase& c, bool immediate) {
    if (immediate) {
        setenv("QUORIN_MESHVAULT_DRAW", "immediate", 1);
    }
    scene->meshvault.Entry("InitDLL")("0");
    unsetenv("QUORIN_MESHVAULT_DRAW");
    scene->meshvault.Entry("loadModel")(c.path.c_str());
    const QuorinEntryPoint drawModel = scene->meshvault.Entry("drawModel");
    PlayerGLState(800, 600);
    ModelLighting();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ModelView(c);
        drawModel(c.path.c_str());
        glFinish();
    }
    KeepLastFrame(std::string("draw-model/") + (immediate ? "immediate/" : "ours/") + c.name);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
}

void ApplyMaterial(const TMaterial& material) {
    for (const TMaterialProperties* p :
         {&material.Ambient, &material.Diffuse, &material.Specular, &material.Emission}) {
        const GLfloat values[4] = {p->Color.red, p->Color.green, p->Color.blue, p->Color.alpha};
        glMaterialfv(GL_FRONT, p->Parameter, values);
    }
    glMaterialf(GL_FRONT, GL_SHININESS, material.Shininess);
    const TColor4f& colour = material.Diffuse.Color;
    glColor3f(colour.red, colour.green, colour.blue);
}

// Not inlined, so that callgrind can count its instructions alone (--toggle-collect).
[[gnu::noinline]] void ModelVertexBuffers(benchmark::State& state, const ModelCase& c) {
    PlayerGLState(800, 600);
    ModelLighting();
    glDisable(GL_TEXTURE_2D);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ModelView(c);
        for (const BufferedObject& object : c.buffers) {
            ApplyMaterial(*object.material);
            glBindBuffer(GL_ARRAY_BUFFER, object.vertices);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, object.indices);
            glInterleavedArrays(GL_N3F_V3F, 0, nullptr);
            glDrawElements(GL_TRIANGLES, object.indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    KeepLastFrame("draw-model/peer/" + c.name);
    glDisable(GL_LIGHTING);
}

bool OpenLibrary(Library& library, const char* name) {
    const std::string path = (bench::BuildDir() / "plugins" / name).string();
    library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return library.handle != nullptr;
}

// The lattice's vertices, pre-translated, in the plug-in's order (GL_T2F_N3F_V3F).
GLuint BuildFieldBuffer() {
    const std::vector<GLfloat> data = prismlawn_reference::LatticeVertices();
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(GLfloat)),
                 data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

// Reads the model for the limit and makes its buffers; false when the file is no usable model.
bool PrepareModel(ModelCase& c) {
    if (!c.model.LoadFromFile(c.path) || c.model.Objects.empty()) {
        return false;
    }
    float low[3] = {1e30f, 1e30f, 1e30f};
    float high[3] = {-1e30f, -1e30f, -1e30f};
    for (const auto& object : c.model.Objects) {
        const size_t limit = std::min(object->Vertices.size(), object->Normals.size());
        std::vector<GLfloat> vertices;
        for (size_t i = 0; i < limit; ++i) {
            const TVector3& n = object->Normals[i];
            const TVector3& v = object->Vertices[i];
            vertices.insert(vertices.end(), {n.x, n.y, n.z, v.x, v.y, v.z});
            const float p[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
        }
        // Only the faces the plug-in draws: every corner in range.
        std::vector<GLushort> indices;
        for (const TFace& face : object->Faces) {
            const int32_t corners[3] = {face.a, face.b, face.c};
            if (std::all_of(std::begin(corners), std::end(corners),
                            [&](int32_t k) { return k >= 0 && static_cast<size_t>(k) < limit; })) {
                for (const int32_t k : corners) {
                    indices.push_back(static_cast<GLushort>(k));
                }
            }
        }
        BufferedObject buffered;
        buffered.material = &object->Material;
        buffered.indexCount = static_cast<GLsizei>(indices.size());
        glGenBuffers(1, &buffered.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, buffered.vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GLfloat)),
                     vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &buffered.indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffered.indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)), indices.data(),
                     GL_STATIC_DRAW);
        c.buffers.push_back(buffered);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    float extent = 0.0f;
    for (int k = 0; k < 3; ++k) {
        c.centre[k] = (low[k] + high[k]) / 2;
        extent = std::max(extent, high[k] - low[k]);
    }
    c.scale = extent > 0 ? 4.0f / extent : 1.0f;
    return true;
}

bool SetUpScene(Scene& s, const fs::path& scratch) {
    s.context = std::make_unique<testing_support::GLContext>(800, 600);
    if (!s.context->Ok() || !OpenLibrary(s.prismlawn, "prismlawn.so") ||
        !OpenLibrary(s.meshvault, "meshvault.so")) {
        return false;
    }
    s.prismlawn.Entry("InitDLL")("0");
    s.fieldBuffer = BuildFieldBuffer();
    s.boxList = prismlawn_reference::CompileBoxesList();

    const fs::path generated = scratch / "generated-259200-faces.3ds";
    bench::WriteLargeModel(generated);
    const std::pair<std::string, fs::path> models[] = {
        {"generated, 259,200 faces", generated},
        {"pyramob.3DS (31,460 faces)", bench::CorpusDir() / "3ds/assimp-models-nonbsd/pyramob.3DS"},
    };
    for (const auto& [name, path] : models) {
        auto c = std::make_unique<ModelCase>();
        c->name = name;
        c->path = path.string();
        if (PrepareModel(*c)) {
            s.models.push_back(std::move(c));
        }
    }
    return true;
}

// Pixels of each series' last frame that differ (by more than 1 in a channel) from the last
// frame of the peer of its table and case, one line each: "table/series/case<TAB>count".
void WritePictureDifferences(const fs::path& out) {
    std::ofstream file(out);
    for (const auto& [name, pixels] : scene->lastFrames) {
        const size_t first = name.find('/');
        const size_t second = name.find('/', first + 1);
        std::string peerName = name;
        peerName.replace(first + 1,
                         (second == std::string::npos ? name.size() : second) - first - 1, "peer");
        const auto peer = scene->lastFrames.find(peerName);
        if (peerName == name || peer == scene->lastFrames.end() ||
            peer->second.size() != pixels.size()) {
            continue;
        }
        int differing = 0;
        for (size_t p = 0; p < pixels.size(); p += 4) {
            for (size_t k = 0; k < 3; ++k) {
                if (std::abs(pixels[p + k] - peer->second[p + k]) > 1) {
                    ++differing;
                    break;
                }
            }
        }
        file << name << "\t" << differing << "\n";
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    bench::ScratchDir scratch;
    Scene s;
    s.pictures = bench::OptionValue(argc, argv, "pictures");
    if (!SetUpScene(s, scratch.Path())) {
        std::fprintf(stderr, "bench_draw: no offscreen GL context or plug-in\n");
        return 1;
    }
    scene = &s;
    benchmark::AddCustomContext("gl_renderer",
                                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    benchmark::AddCustomContext("gl_version",
                                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    // Each repetition runs a fixed number of frames: a full turn of the cube field, and as many
    // model frames; short repetitions, interleaved, let ours and the limit share the machine's
    // moods. --frames=N overrides it (for instruction counts under callgrind).
    const std::string frames = bench::OptionValue(argc, argv, "frames");
    const int64_t count = frames.empty() ? kFramesPerTurn : std::stoll(frames);
    const auto setUp = [count](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->Iterations(count)->MeasureProcessCPUTime()->UseRealTime();
    };
    const std::string field = kField;
    setUp(benchmark::RegisterBenchmark(("draw-cubefield/ours/" + field).c_str(),
                                       CubeFieldThroughPlugin));
    setUp(benchmark::RegisterBenchmark(("draw-cubefield/peer/" + field).c_str(),
                                       CubeFieldVertexBuffer));
    setUp(benchmark::RegisterBenchmark(("draw-cubefield/list/" + field).c_str(), CubeFieldBoxList));
    // Each build leaves an 8 MB buffer in the context (the plug-in frees nothing): few of them.
    using Build = void (*)(benchmark::State&);
    for (const auto& [series, function] :
         {std::pair<const char*, Build>{"ours", BuildThroughPlugin},
          std::pair<const char*, Build>{"peer", BuildBoxes}}) {
        benchmark::RegisterBenchmark(
            (std::string("build-cubefield/") + series + "/lattice of 10,648 cubes").c_str(),
            function)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->MeasureProcessCPUTime()
            ->UseRealTime();
    }
    for (const auto& model : s.models) {
        const ModelCase* c = model.get();
        setUp(benchmark::RegisterBenchmark(
            ("draw-model/ours/" + c->name).c_str(),
            [c](benchmark::State& state) { ModelThroughPlugin(state, *c, false); }));
        setUp(benchmark::RegisterBenchmark(
            ("draw-model/peer/" + c->name).c_str(),
            [c](benchmark::State& state) { ModelVertexBuffers(state, *c); }));
        setUp(benchmark::RegisterBenchmark(
            ("draw-model/immediate/" + c->name).c_str(),
            [c](benchmark::State& state) { ModelThroughPlugin(state, *c, true); }));
    }
    benchmark::RunSpecifiedBenchmarks();
    const std::string differences = bench::OptionValue(argc, argv, "differences");
    if (!differences.empty()) {
        WritePictureDifferences(differences);
    }
    benchmark::Shutdown();
    // The plug-ins stay loaded: their GL objects go with the context, which goes before them.
    s.meshvault.Entry("FreeDLL")("");
    s.context.reset();
    scene = nullptr;
    return 0;
}
