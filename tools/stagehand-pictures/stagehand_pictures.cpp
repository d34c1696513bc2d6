// Draws the pictures of plugins/stagehand/README.md: each method at work on the showcase's
// models or the cube field, as small PNG files. A picture is one frame, or two or three frames
// side by side (before and after, or moments of a movement).
//
//   stagehand-pictures OUTPUT_FOLDER
//
// It loads the built plug-ins from build/plugins and the models from build/examples/showcase,
// and draws offscreen, so it needs no display.
#include "tests/support/gl_context.h"
#include "tests/support/test_support.h"
#include "tools/plugin-pictures/plugin_pictures.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 160; // one frame
constexpr int kHeight = 120;

using plugin_pictures::TInstance;

struct TScene {
    TInstance stage{"stagehand", "stage"};
    TInstance cubes{"prismlawn", "cubes"};
    TInstance models{"meshvault", "models"};

    void Time(int ms) const {
        stage.Time(ms);
        cubes.Time(ms);
        models.Time(ms);
    }
    // The showcase's lamp and a view of all four models from the front.
    void LampAndCamera() const {
        stage("light", "0.5,1.5,0");
        stage("camera", "0,2.6,1.5,0,-0.5,-8.3");
    }
    void Model(const char* name) const { models("drawModel", std::string("data\\") + name); }
    void Models() const {
        for (const char* name : {"floor.3ds", "crate.3ds", "orb.3ds", "gem.3ds"}) {
            Model(name);
        }
    }
    // A smooth ball, lit from the upper left, in a blue of the plug-in's material: matte, or
    // with `shine`.
    void Ball(const char* shine) const {
        stage("light", "-4,4,0");
        stage("color", "0.2,0.35,0.8");
        if (*shine != '\0') {
            stage("shine", shine);
        }
        GLUquadric* ball = gluNewQuadric();
        glPushMatrix();
        glTranslatef(0, 0, -6);
        gluSphere(ball, 1.8, 64, 32);
        glPopMatrix();
        gluDeleteQuadric(ball);
    }
    // The lattice, seen from outside at a corner, lit and coloured.
    void CubeField(const char* colour) const {
        stage("light", "0,3,0");
        stage("camera", "-6,9,21,6.75,6.75,6.75");
        stage("color", colour);
        cubes("draw2", "0");
    }
    // Draws `model` moved about its own centre by one method, between a push and a pop.
    void About(const char* centre, const char* back, const char* method, const char* text,
               const char* model) const {
        stage("push", "");
        stage("translate", centre);
        stage(method, text);
        stage("translate", back);
        Model(model);
        stage("pop", "");
    }
    // The models the pictures draw, and the tour that "fly" follows.
    void Load() const {
        for (const char* name : {"floor.3ds", "crate.3ds", "orb.3ds", "gem.3ds"}) {
            models("loadModel", std::string("data\\") + name);
        }
        stage("key", "tour,0,-4,1,-2.5,0,-0.4,-8");
        stage("key", "tour,2,0,3.5,0,0,-0.4,-8");
        stage("key", "tour,4,4,1,-2.5,0,-0.4,-8");
    }
};

// What a frame draws.
using TDraw = void (*)(const TScene&);

// Draws one frame at `ms` as the player would - matrices reset, cleared with the clear colour -
// into column `column` of `sheet`.
void Frame(const TScene& scene, int ms, TDraw draw, plugin_pictures::TSheet& sheet, int column) {
    plugin_pictures::StartFrame(kWidth, kHeight);
    scene.stage("clear", "0.2,0.29,0.35");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.Time(ms);
    scene.stage("reset", "");
    draw(scene);
    scene.stage("reset", "");
    // 32 levels a channel instead of 256: files a third smaller, no change to see at this size.
    plugin_pictures::ReadFrame(sheet, column, 32);
}

// The draws that several pictures share.
void Lit(const TScene& s) {
    s.LampAndCamera();
    s.Models();
}

void Orbiting(const TScene& s) {
    s.stage("light", "0.5,1.5,0");
    s.stage("orbit", "0,-0.5,-8,6.5,3,12000");
    s.Models();
}

void Flying(const TScene& s) {
    s.stage("light", "0.5,1.5,0");
    s.stage("fly", "tour");
    s.Models();
}

void Spinning(const TScene& s) {
    s.stage("light", "0.5,1.5,0");
    s.stage("camera", "0.2,1,-2.5,1.9,-0.4,-7");
    s.Model("floor.3ds");
    s.About("1.9,0,-7", "-1.9,0,7", "spin", "0,1,0,6000", "gem.3ds");
}

void Fading(const TScene& s) {
    Lit(s);
    s.stage("fade", "0,0,0,0,1,0,2");
}

// The cube field after a textured model, with or without a reset between them.
void AfterModel(const TScene& s, bool reset) {
    s.stage("camera", "-5.2,-2.6,20,-3.75,-3.75,17.25");
    s.Model("orb.3ds");
    if (reset) {
        s.stage("reset", "");
    }
    s.stage("light", "-5.2,-2.6,20");
    s.stage("color", "1,0.62,0.25");
    s.cubes("draw2", "0");
}

// A picture: its file name and its frames side by side, each a time in ms and what to draw.
struct TFrame {
    int ms;
    TDraw draw;
};
struct TPicture {
    const char* file;
    std::vector<TFrame> frames;
};

// The pictures, drawn in this order: each method beside the scene without it, or a movement
// at moments of its run.
const TPicture kPictures[] = {
    {"camera.png",
     {{0,
       [](const TScene& s) {
           s.stage("light", "0.5,1.5,0");
           s.stage("camera", "-5.5,2.5,-2.5,0,-0.5,-8.3");
           s.Models();
       }}}},
    {"orbit.png", {{0, Orbiting}, {2000, Orbiting}, {4000, Orbiting}}},
    {"fly.png", {{0, Flying}, {2000, Flying}, {4000, Flying}}},
    {"translate.png",
     {{0, Lit},
      {0,
       [](const TScene& s) {
           s.LampAndCamera();
           s.Model("floor.3ds");
           s.stage("push", "");
           s.stage("translate", "0,1.3,0");
           s.Model("crate.3ds");
           s.stage("pop", "");
           s.Model("orb.3ds");
           s.Model("gem.3ds");
       }}}},
    {"rotate.png",
     {{0, Lit},
      {0,
       [](const TScene& s) {
           s.LampAndCamera();
           s.Model("floor.3ds");
           s.About("-1.9,-0.45,-7", "1.9,0.45,7", "rotate", "45,0,0,1", "crate.3ds");
           s.Model("orb.3ds");
           s.Model("gem.3ds");
       }}}},
    {"spin.png", {{0, Spinning}, {500, Spinning}, {1000, Spinning}}},
    {"scale.png",
     {{0, Lit},
      {0,
       [](const TScene& s) {
           s.LampAndCamera();
           s.Model("floor.3ds");
           s.Model("crate.3ds");
           s.About("0,0.55,-9.5", "0,-0.55,9.5", "scale", "1.6", "orb.3ds");
           s.Model("gem.3ds");
       }}}},
    {"color.png",
     {{0, [](const TScene& s) { s.CubeField("1,0.62,0.25"); }},
      {0, [](const TScene& s) { s.CubeField("0.6,0.85,1"); }}}},
    {"clear.png",
     {{0, Lit},
      {0,
       [](const TScene& s) {
           s.stage("clear", "0.1,0.05,0.16");
           glClear(GL_COLOR_BUFFER_BIT); // as the next frame begins
           Lit(s);
       }}}},
    {"light.png",
     {{0,
       [](const TScene& s) {
           s.stage("camera", "0,2.6,1.5,0,-0.5,-8.3");
           s.Models();
       }},
      {0, Lit}}},
    {"lights.png",
     {{0, Lit},
      {0,
       [](const TScene& s) {
           s.stage("ambient", "0.05,0.05,0.08");
           s.stage("camera", "0,2.6,1.5,0,-0.5,-8.3");
           s.stage("light", "-3.5,0.8,-6.5,1,0.3,0.15");
           s.stage("light", "2,3.5,0.8,-8,0.25,0.45,1");
           s.Models();
       }}}},
    {"ambient.png",
     {{0,
       [](const TScene& s) {
           s.stage("ambient", "0,0,0");
           s.stage("light", "-5,0,-8");
           s.stage("camera", "0,2.6,1.5,0,-0.5,-8.3");
           s.Models();
       }},
      {0,
       [](const TScene& s) {
           s.stage("ambient", "0.5,0.45,0.6");
           s.stage("light", "-5,0,-8");
           s.stage("camera", "0,2.6,1.5,0,-0.5,-8.3");
           s.Models();
       }}}},
    {"shine.png",
     {{0, [](const TScene& s) { s.Ball(""); }}, {0, [](const TScene& s) { s.Ball("32"); }}}},
    {"fogcolor.png",
     {{0, [](const TScene& s) { s.CubeField("1,0.62,0.25"); }},
      {0,
       [](const TScene& s) {
           s.stage("clear", "0.35,0.12,0.2");
           glClear(GL_COLOR_BUFFER_BIT); // as the next frame begins
           s.stage("fog", "0.35,0.12,0.2");
           s.CubeField("1,0.62,0.25");
       }}}},
    {"clip.png",
     {{0, Lit},
      {0,
       [](const TScene& s) {
           s.stage("clip", "5.5,9.5");
           Lit(s);
       }}}},
    {"fog.png",
     {{0, Lit},
      {0,
       [](const TScene& s) {
           s.LampAndCamera();
           s.stage("fog", "0.2,0.29,0.35,6,14");
           s.Models();
       }}}},
    {"reset.png",
     {{0, [](const TScene& s) { AfterModel(s, false); }},
      {0, [](const TScene& s) { AfterModel(s, true); }}}},
    {"fade.png", {{500, Fading}, {1000, Fading}, {1500, Fading}}},
};

// Draws `picture`'s frames side by side and writes it into `out`.
bool DrawPicture(const TScene& scene, const TPicture& picture, const fs::path& out) {
    plugin_pictures::TSheet sheet(kWidth, kHeight, static_cast<int>(picture.frames.size()));
    for (int i = 0; i < sheet.columns; ++i) {
        const TFrame& frame = picture.frames[static_cast<size_t>(i)];
        Frame(scene, frame.ms, frame.draw, sheet, i);
    }
    return plugin_pictures::WriteSheet(sheet, out / picture.file, "stagehand-pictures");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: stagehand-pictures OUTPUT_FOLDER\n");
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    fs::create_directories(out);
    testing_support::GLContext gl(kWidth, kHeight);
    if (!gl.Ok()) {
        std::fprintf(stderr, "stagehand-pictures: no offscreen GL context\n");
        return 1;
    }
    fs::current_path(testing_support::BuildDir() / "examples" / "showcase");
    const TScene scene;
    if (!scene.stage.Ok() || !scene.cubes.Ok() || !scene.models.Ok()) {
        std::fprintf(stderr, "stagehand-pictures: build the plug-ins and the showcase first\n");
        return 1;
    }
    scene.Load();
    bool ok = true;
    for (const TPicture& picture : kPictures) {
        ok = DrawPicture(scene, picture, out) && ok;
    }
    return ok ? 0 : 1;
}
