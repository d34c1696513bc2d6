// Drawing in an offscreen context (SDL offscreen driver, Mesa llvmpipe), 800 x 600 like the
// player's window, with the player's projection.
//
// Tables:
//   draw-cubefield  ours: a player frame of the cube field through the plug-in (setTimeDLL,
//                   clear, draw "16"); peer: the same display list that prismlawn compiled,
//                   called by a minimal loop with the fog already on and nothing else.
//   draw-model      ours: drawModel of the largest corpus model through meshvault; peer: the
//                   same triangles sent by a minimal immediate-mode loop (normal and position
//                   per corner, the object's material and colour once per object).
// Each iteration is one frame ended with glFinish, so the time is the rendering, not the
// queueing. With --pictures=DIR the last frame of each series is written there as PPM.
#include "bench/bench_common.h"

#include "plugins/meshvault/unit3ds.h"
#include "quorin_plugin.h"
#include "tests/support/gl_context.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const kLargestModel = "3ds/assimp-models-nonbsd/pyramob.3DS";

struct Library {
    void* handle = nullptr;
    QuorinEntryPoint Entry(const char* name) const {
        return reinterpret_cast<QuorinEntryPoint>(dlsym(handle, name));
    }
};

struct Scene {
    std::unique_ptr<testing_support::GLContext> context;
    Library prismlawn;
    Library meshvault;
    GLuint fieldList = 0;
    bool modelReady = false; // false without the corpus: the model table is then left out
    std::string modelPath;
    T3DModel model; // the same file, read by our reader, for the minimal loop
    float modelCentre[3] = {0, 0, 0};
    float modelScale = 1.0f;
    fs::path pictures;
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
}

void SavePicture(const std::string& name) {
    if (!scene->pictures.empty()) {
        scene->context->SavePpm(scene->pictures / (name + ".ppm"));
    }
}

void CubeFieldThroughPlugin(benchmark::State& state) {
    const QuorinEntryPoint setTime = scene->prismlawn.Entry("setTimeDLL");
    const QuorinEntryPoint draw = scene->prismlawn.Entry("draw");
    PlayerGLState(800, 600);
    for (auto _ : state) {
        setTime("0"); // a fixed clock: both series draw the same picture
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glLoadIdentity();
        draw("16");
        glFinish();
    }
    SavePicture("cubefield-plugin");
}

void CubeFieldMinimal(benchmark::State& state) {
    PlayerGLState(800, 600);
    const GLfloat fogColor[4] = {0.2f, 0.29f, 0.35f, 1.0f};
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 10.0f);
    glFogf(GL_FOG_END, 20.0f);
    glFogfv(GL_FOG_COLOR, fogColor);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glLoadIdentity();
        glCallList(scene->fieldList);
        glFinish();
    }
    SavePicture("cubefield-minimal");
    glDisable(GL_FOG);
}

// Camera and light for the model: the model centred, scaled to about 4 units, 8 units away.
void ModelView() {
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -8.0f);
    glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
    glScalef(scene->modelScale, scene->modelScale, scene->modelScale);
    glTranslatef(-scene->modelCentre[0], -scene->modelCentre[1], -scene->modelCentre[2]);
}

void ModelLighting() {
    const GLfloat position[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
}

void ModelThroughPlugin(benchmark::State& state) {
    const QuorinEntryPoint drawModel = scene->meshvault.Entry("drawModel");
    PlayerGLState(800, 600);
    ModelLighting();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ModelView();
        drawModel(scene->modelPath.c_str());
        glFinish();
    }
    SavePicture("model-plugin");
    glDisable(GL_LIGHTING);
}

void ModelMinimal(benchmark::State& state) {
    PlayerGLState(800, 600);
    ModelLighting();
    glDisable(GL_TEXTURE_2D);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ModelView();
        for (const auto& object : scene->model.Objects) {
            // The object's material, as the plug-in sets it, so both draw the same picture.
            const TMaterial& material = object->Material;
            for (const TMaterialProperties* p :
                 {&material.Ambient, &material.Diffuse, &material.Specular, &material.Emission}) {
                const GLfloat values[4] = {p->Color.red, p->Color.green, p->Color.blue,
                                           p->Color.alpha};
                glMaterialfv(GL_FRONT, p->Parameter, values);
            }
            glMaterialf(GL_FRONT, GL_SHININESS, material.Shininess);
            const TColor4f& colour = material.Diffuse.Color;
            glColor3f(colour.red, colour.green, colour.blue);
            glBegin(GL_TRIANGLES);
            for (const TFace& face : object->Faces) {
                for (const int32_t k : {face.a, face.b, face.c}) {
                    const TVector3& n = object->Normals[static_cast<size_t>(k)];
                    const TVector3& v = object->Vertices[static_cast<size_t>(k)];
                    glNormal3f(n.x, n.y, n.z);
                    glVertex3f(v.x, v.y, v.z);
                }
            }
            glEnd();
        }
        glFinish();
    }
    SavePicture("model-minimal");
    glDisable(GL_LIGHTING);
}

bool OpenLibrary(Library& library, const char* name) {
    const std::string path = (bench::BuildDir() / "plugins" / name).string();
    library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return library.handle != nullptr;
}

// The display list prismlawn's InitDLL compiled: the last list name in use in this fresh
// context, the one just below the next free name.
GLuint FindFieldList() {
    const GLuint next = glGenLists(1);
    glDeleteLists(next, 1);
    return next > 1 && glIsList(next - 1) ? next - 1 : 0;
}

// Checks the minimal loop's model data: every index in range (the plug-in checks, the loop
// does not).
bool ModelIndicesInRange(const T3DModel& model) {
    for (const auto& object : model.Objects) {
        const auto limit =
            static_cast<int32_t>(std::min(object->Vertices.size(), object->Normals.size()));
        for (const TFace& face : object->Faces) {
            for (const int32_t k : {face.a, face.b, face.c}) {
                if (k < 0 || k >= limit) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool SetUpScene(Scene& s) {
    s.context = std::make_unique<testing_support::GLContext>(800, 600);
    if (!s.context->Ok() || !OpenLibrary(s.prismlawn, "prismlawn.so") ||
        !OpenLibrary(s.meshvault, "meshvault.so")) {
        return false;
    }
    // Compiling the lattice list is most of the cube field's start-up: timed once, for the
    // report.
    const auto start = std::chrono::steady_clock::now();
    s.prismlawn.Entry("InitDLL")("0");
    glFinish();
    const std::chrono::duration<double, std::milli> compile =
        std::chrono::steady_clock::now() - start;
    benchmark::AddCustomContext("prismlawn_initdll_ms", std::to_string(compile.count()));
    s.fieldList = FindFieldList();
    if (s.fieldList == 0) {
        return false;
    }
    s.meshvault.Entry("InitDLL")("0");
    s.modelPath = (bench::CorpusDir() / kLargestModel).string();
    s.meshvault.Entry("loadModel")(s.modelPath.c_str());
    if (!s.model.LoadFromFile(s.modelPath) || !ModelIndicesInRange(s.model)) {
        return true;
    }
    s.modelReady = true;
    float low[3] = {1e30f, 1e30f, 1e30f};
    float high[3] = {-1e30f, -1e30f, -1e30f};
    for (const auto& object : s.model.Objects) {
        for (const TVector3& v : object->Vertices) {
            const float p[3] = {v.x, v.y, v.z};
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], p[i]);
                high[i] = std::max(high[i], p[i]);
            }
        }
    }
    float extent = 0.0f;
    for (int i = 0; i < 3; ++i) {
        s.modelCentre[i] = (low[i] + high[i]) / 2;
        extent = std::max(extent, high[i] - low[i]);
    }
    s.modelScale = extent > 0 ? 4.0f / extent : 1.0f;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Scene s;
    s.pictures = bench::OptionValue(argc, argv, "pictures");
    if (!SetUpScene(s)) {
        std::fprintf(stderr, "bench_draw: no offscreen GL context or plug-in\n");
        return 1;
    }
    scene = &s;
    benchmark::AddCustomContext("gl_renderer",
                                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    benchmark::AddCustomContext("gl_version",
                                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    // --frames=N runs exactly N frames per benchmark: for instruction counts under callgrind.
    const std::string frames = bench::OptionValue(argc, argv, "frames");
    const auto fixed = [&frames](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond);
        if (!frames.empty()) {
            b->Iterations(std::stoll(frames));
        }
    };
    fixed(benchmark::RegisterBenchmark("draw-cubefield/ours/cube field, draw 16",
                                       CubeFieldThroughPlugin));
    fixed(
        benchmark::RegisterBenchmark("draw-cubefield/peer/cube field, draw 16", CubeFieldMinimal));
    if (s.modelReady) {
        fixed(benchmark::RegisterBenchmark("draw-model/ours/pyramob.3DS (31,460 faces)",
                                           ModelThroughPlugin));
        fixed(benchmark::RegisterBenchmark("draw-model/peer/pyramob.3DS (31,460 faces)",
                                           ModelMinimal));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The plug-ins stay loaded: their GL objects go with the context, which goes before them.
    s.context.reset();
    scene = nullptr;
    return 0;
}
