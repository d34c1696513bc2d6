// What the stagehand GL tests share: one offscreen GL context, plug-in libraries loaded through
// the player's plug-in host and called as commands would call them, the GL state the player
// sets up, and a snapshot of the GL state a method may touch.
#pragma once

#include "player/core/plugin.h"
#include "tests/support/gl_context.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace stage_test {

using Matrix = std::array<GLfloat, 16>;

// One GL context for the whole program, made on first use and never destroyed (destroying it
// unloads the driver, whose own allocations then show up as leaks nobody can name).
testing_support::GLContext& SharedGL();

// One instance of a built plug-in (build/plugins/NAME), loaded by the plug-in host.
class TLibrary {
public:
    TLibrary(const std::string& plugin, const std::string& instance);
    bool Ok() const { return plugin_.Loaded(); }
    const TPlugin& Plugin() const { return plugin_; }
    // As the command "INSTANCE method text" would: ExecuteDLL, then the listed method.
    void Call(const std::string& method, const char* text) const;
    void SetTime(int ms) const;
    void Init() const { plugin_.Init("0"); }

private:
    TPlugin plugin_;
};

std::string LibraryFile(const std::string& plugin); // build/plugins/NAME.so
bool IsLoaded(const std::string& plugin);

// The state the player sets up at start and at every frame: an 800 x 600 viewport with its
// 45-degree perspective, the modelview matrix the identity and current, depth test on, black
// clear colour; everything stagehand can turn on turned off, colour white, GL's initial ambient
// light and fog colour.
void PlayerState();

Matrix GetMatrix(GLenum which = GL_MODELVIEW_MATRIX);
void ExpectMatrixNear(const Matrix& actual, const Matrix& expected, const std::string& what);
// The modelview matrix that `setUp` leaves when run from the identity (with GL's own calls).
Matrix MatrixOf(const std::function<void()>& setUp);

// Everything a stagehand method could change, by name: matrices and stack depths, the matrix
// mode, current and clear colours, front and back materials, the eight lights ("light0 ..." to
// "light7 ...") and the ambient light, fog, blending, and one entry per switch ("on GL_FOG",
// "on GL_LIGHT3", ...).
using Snapshot = std::map<std::string, std::vector<float>>;
Snapshot TakeSnapshot();
// Expects `after` to equal `before` in every entry whose name does not start with one of
// `owned`.
void ExpectUnchangedExcept(const Snapshot& before, const Snapshot& after,
                           const std::vector<std::string>& owned, const std::string& what);

// What `action` writes to standard error.
std::string StderrOf(const std::function<void()>& action);

// The lines of `text` that start with "quorin:".
std::vector<std::string> QuorinLines(const std::string& text);

// Distinct RGB colours in an RGBA picture, and the share of pixels that are exactly `rgb`.
size_t DistinctColours(const std::vector<unsigned char>& rgba);
double ShareOf(const std::vector<unsigned char>& rgba, std::array<int, 3> rgb, int tolerance = 0);

// Each test starts with a freshly loaded stagehand (its clock, paths and reports all new) as
// the instance "stage", and the player's GL state.
class StageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void Call(const std::string& method, const char* text) const { stage_->Call(method, text); }
    void SetTime(int ms) const { stage_->SetTime(ms); }

    std::unique_ptr<TLibrary> stage_;
};

} // namespace stage_test
