/*
 * Loads plug-ins through the host's wrapper, runs them in an offscreen GL context and measures
 * what they did to GL state, pixels and stderr. One context serves the whole process, so whatever
 * a test leaves behind would reach the next; SetUp and TearDown therefore both bring the state
 * back to a known start with PlayerState. In between, a test drives a TLibrary and checks the
 * outcome against matrices GL computes itself, against pixels, or by comparing two snapshots. The
 * plug-in has to be unloaded between tests, because it keeps state of its own while loaded.
 */
#include "tests/stagehand/stage_fixture.h"

#include "tests/support/test_support.h"

#include <GL/glu.h>
#include <dlfcn.h>

#include <cmath>
#include <set>
#include <sstream>

namespace stage_test {

// Created on first use and deliberately not deleted, so no destructor runs for it while the
// process exits.
testing_support::GLContext& SharedGL() {
    static auto* gl = new testing_support::GLContext();
    return *gl;
}

std::string LibraryFile(const std::string& plugin) {
    return (testing_support::BuildDir() / "plugins" / (plugin + ".so")).string();
}

bool IsLoaded(const std::string& plugin) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
    // load it.
    void* handle = dlopen(LibraryFile(plugin).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    // The successful dlopen took a reference. Without giving it back, this check would itself keep
    // the library loaded.
    dlclose(handle);
    return true;
}

// A failed load is not reported here; callers have to ask Ok() before using the library.
TLibrary::TLibrary(const std::string& plugin, const std::string& instance) {
    plugin_.SetID(instance);
    // The name as a project gives it, without extension: the host completes it.
    plugin_.LoadLibraryFile((testing_support::BuildDir() / "plugins" / plugin).string());
}

void TLibrary::Call(const std::string& method, const char* text) const {
    plugin_.Execute(method.c_str());
    plugin_.CallMethod(method, text);
}

void TLibrary::SetTime(int ms) const {
    plugin_.SetTime(std::to_string(ms).c_str());
}

void PlayerState() {
    // Matrices pushed and never popped by an earlier test.
    for (const auto& [mode, depthQuery] : {std::pair{GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH},
                                           std::pair{GL_PROJECTION, GL_PROJECTION_STACK_DEPTH}}) {
        // glPopMatrix works on the stack of the current mode, so the mode has to be set before the
        // loop.
        glMatrixMode(mode);
        GLint depth = 1;
        // Stops at depth 1, since popping the last matrix is a GL error. A depth of 3 means two
        // pops.
        for (glGetIntegerv(depthQuery, &depth); depth > 1; --depth) {
            glPopMatrix();
        }
    }
    glViewport(0, 0, 800, 600);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 800.0 / 600.0, 1.0, 1000.0);
    // The modelview stays current from here on; tests call glTranslatef straight after SetUp
    // without choosing a mode.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    for (const GLenum cap :
         {GL_LIGHTING, GL_LIGHT0, GL_NORMALIZE, GL_FOG, GL_TEXTURE_2D, GL_TEXTURE_GEN_S,
          GL_TEXTURE_GEN_T, GL_BLEND, GL_CULL_FACE, GL_COLOR_MATERIAL}) {
        glDisable(cap);
    }
    for (int light = 1; light < 8; ++light) {
        glDisable(static_cast<GLenum>(GL_LIGHT0 + light));
    }
    // GL's initial ambient light and fog colour (none set).
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    // The lit colours expected by the drawing tests count on this 0.2 ambient share.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const GLfloat noFog[4] = {0, 0, 0, 0};
    glFogfv(GL_FOG_COLOR, noFog);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColor4f(1, 1, 1, 1);
    // Has to follow the clear colour and depth set above, or the buffers would be filled with an
    // earlier test's values.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The order is GL's own, column by column, so a translation is found in elements 12 to 14.
Matrix GetMatrix(GLenum which) {
    Matrix m{};
    glGetFloatv(which, m.data());
    return m;
}

void ExpectMatrixNear(const Matrix& actual, const Matrix& expected, const std::string& what) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-4) << what << ", element " << i;
    }
}

// Lets GL work out the expected matrix: setUp runs on an identity modelview, the result is read,
// and the caller's matrix and mode are put back. An empty setUp gives the identity. It must leave
// the modelview mode current and balance its own pushes, or the wrong matrix is read and popped.
Matrix MatrixOf(const std::function<void()>& setUp) {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    setUp();
    const Matrix m = GetMatrix();
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
    return m;
}

Snapshot TakeSnapshot() {
    Snapshot s;
    const auto floats = [&](const std::string& name, GLenum what, size_t count) {
        // GL writes as many values as the state has, whatever count says. Sixteen is the most for
        // anything asked here, so the buffer is large enough, and it is cut to count afterwards.
        std::vector<float> v(16);
        glGetFloatv(what, v.data());
        v.resize(count);
        s[name] = v;
    };
    floats("modelview matrix", GL_MODELVIEW_MATRIX, 16);
    floats("projection matrix", GL_PROJECTION_MATRIX, 16);
    floats("modelview depth", GL_MODELVIEW_STACK_DEPTH, 1);
    floats("projection depth", GL_PROJECTION_STACK_DEPTH, 1);
    floats("matrix mode", GL_MATRIX_MODE, 1);
    floats("colour", GL_CURRENT_COLOR, 4);
    floats("clear colour", GL_COLOR_CLEAR_VALUE, 4);
    floats("fog colour", GL_FOG_COLOR, 4);
    floats("fog start", GL_FOG_START, 1);
    floats("fog end", GL_FOG_END, 1);
    floats("fog mode", GL_FOG_MODE, 1);
    floats("blend source", GL_BLEND_SRC, 1);
    floats("blend destination", GL_BLEND_DST, 1);
    floats("viewport", GL_VIEWPORT, 4);
    floats("depth function", GL_DEPTH_FUNC, 1);
    const std::pair<GLenum, const char*> colours[] = {
        {GL_AMBIENT, "ambient"},   {GL_DIFFUSE, "diffuse"},     {GL_SPECULAR, "specular"},
        {GL_EMISSION, "emission"}, {GL_SHININESS, "shininess"}, {GL_POSITION, "position"}};
    for (const GLenum face : {GL_FRONT, GL_BACK}) {
        const std::string side = face == GL_FRONT ? "front " : "back ";
        for (const auto& [what, name] : colours) {
            // Materials have no position, and lights have neither emission nor shininess. Asking
            // for them would raise a GL error that ends up in the snapshot, so each loop skips
            // what does not apply.
            if (what != GL_POSITION) {
                std::vector<float> v(4);
                glGetMaterialfv(face, what, v.data());
                v.resize(what == GL_SHININESS ? 1 : 4);
                s["material " + side + name] = v;
            }
        }
    }
    for (int light = 0; light < 8; ++light) {
        for (const auto& [what, name] : colours) {
            if (what != GL_EMISSION && what != GL_SHININESS) {
                std::vector<float> v(4);
                glGetLightfv(static_cast<GLenum>(GL_LIGHT0 + light), what, v.data());
                s["light" + std::to_string(light) + " " + name] = v;
            }
        }
        s["on GL_LIGHT" + std::to_string(light)] = {
            glIsEnabled(static_cast<GLenum>(GL_LIGHT0 + light)) ? 1.0f : 0.0f};
    }
    floats("ambient light", GL_LIGHT_MODEL_AMBIENT, 4);
    const std::pair<GLenum, const char*> switches[] = {
        {GL_LIGHTING, "GL_LIGHTING"},
        {GL_NORMALIZE, "GL_NORMALIZE"},
        {GL_FOG, "GL_FOG"},
        {GL_TEXTURE_2D, "GL_TEXTURE_2D"},
        {GL_TEXTURE_GEN_S, "GL_TEXTURE_GEN_S"},
        {GL_TEXTURE_GEN_T, "GL_TEXTURE_GEN_T"},
        {GL_BLEND, "GL_BLEND"},
        {GL_DEPTH_TEST, "GL_DEPTH_TEST"},
        {GL_CULL_FACE, "GL_CULL_FACE"},
        {GL_COLOR_MATERIAL, "GL_COLOR_MATERIAL"},
        {GL_ALPHA_TEST, "GL_ALPHA_TEST"},
    };
    for (const auto& [cap, name] : switches) {
        s[std::string("on ") + name] = {glIsEnabled(cap) ? 1.0f : 0.0f};
    }
    // Read last, so it also catches an error from the queries above. Reading clears the error, so
    // one found in the next snapshot arose after this point.
    s["gl error"] = {static_cast<float>(glGetError())};
    return s;
}

void ExpectUnchangedExcept(const Snapshot& before, const Snapshot& after,
                           const std::vector<std::string>& owned, const std::string& what) {
    for (const auto& [name, values] : before) {
        bool isOwned = false;
        for (const std::string& prefix : owned) {
            // Owned names are prefixes: "fog" covers the fog's colour, start, end and mode, but
            // not its switch, which is "on GL_FOG". Likewise "on GL_LIGHT" takes in GL_LIGHTING as
            // well as the eight lights.
            isOwned = isOwned || name.rfind(prefix, 0) == 0;
        }
        if (isOwned) {
            continue;
        }
        const std::vector<float>& later = after.at(name);
        bool same = values.size() == later.size();
        for (size_t i = 0; same && i < values.size(); ++i) {
            // A NaN fails this comparison and is therefore reported as a change.
            same = std::fabs(values[i] - later[i]) <= 1e-5f;
        }
        if (!same) {
            std::ostringstream text;
            for (size_t i = 0; i < values.size() && i < later.size(); ++i) {
                text << " " << values[i] << "->" << later[i];
            }
            ADD_FAILURE() << what << " changed " << name << ":" << text.str();
        }
    }
}

// The capture works on the process's stderr descriptor, so it includes what a loaded plug-in
// writes.
std::string StderrOf(const std::function<void()>& action) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

std::vector<std::string> QuorinLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Other libraries may write to stderr too; only lines that begin with the prefix are kept.
        if (line.rfind("quorin:", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

size_t DistinctColours(const std::vector<unsigned char>& rgba) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        // Packs the three channels into one number, 51,74,89 becoming 0x334A59. Alpha is left out,
        // so pixels that differ in nothing else count as one colour.
        colours.insert(uint32_t{rgba[i]} << 16 | uint32_t{rgba[i + 1]} << 8 | rgba[i + 2]);
    }
    return colours.size();
}

double ShareOf(const std::vector<unsigned char>& rgba, std::array<int, 3> rgb, int tolerance) {
    size_t count = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        bool near = true;
        for (int k = 0; k < 3; ++k) {
            // The tolerance holds for each channel separately: with 1, the pixel 52,73,89 matches
            // 51,74,89, but 53,74,89 does not.
            near = near && std::abs(rgba[i + k] - rgb[k]) <= tolerance;
        }
        count += near ? 1 : 0;
    }
    // No pixels give a share of 0 instead of a division by zero.
    return rgba.empty() ? 0.0 : static_cast<double>(count) / static_cast<double>(rgba.size() / 4);
}

void StageTest::SetUp() {
    QUORIN_REQUIRE_GL(SharedGL());
    // GL may hold several errors and returns one per call, so they are read until none is left;
    // otherwise this test would be blamed for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Still loaded from an earlier test, its clock, paths and reports would carry over.
    ASSERT_FALSE(IsLoaded("stagehand")) << "stagehand.so is still loaded from an earlier test";
    stage_ = std::make_unique<TLibrary>("stagehand", "stage");
    ASSERT_TRUE(stage_->Ok()) << "cannot load " << LibraryFile("stagehand");
    // Comes after loading, so the test starts from this state even if loading changed some of it.
    PlayerState();
}

void StageTest::TearDown() {
    // Unloads the plug-in, as the next SetUp insists on.
    stage_.reset();
    // TearDown runs even when SetUp stopped early, so there may be no usable context here.
    if (SharedGL().Ok()) {
        while (glGetError() != GL_NO_ERROR) {
        }
        PlayerState();
    }
}

} // namespace stage_test
