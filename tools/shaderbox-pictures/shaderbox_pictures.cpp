// Draws the pictures of plugins/shaderbox/README.md: each feature at work, as small PNG files of
// one to four frames side by side.
//
//   shaderbox-pictures OUTPUT_FOLDER
//
// It loads the built plug-ins from build/plugins and runs in this folder's shaders/ (the
// shaders the pictures show), offscreen, so it needs no display. The soundtrack's analysis is
// a made-up one.
#include "player/core/host_services.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_support.h"
#include "tools/plugin-pictures/plugin_pictures.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 200; // one frame
constexpr int kHeight = 150;

using plugin_pictures::TInstance;

struct TScene {
    TInstance stage{"stagehand", "stage"};
    TInstance cubes{"prismlawn", "cubes"};
    TInstance box{"shaderbox", "box"};
    int64_t frame = 0;

    void CubeField() const {
        stage("light", "0,3,0");
        stage("camera", "-3,4,12,6.75,6.75,6.75");
        stage("color", "1,0.62,0.25");
        cubes("draw2", "0");
    }
};

// Draws frame `scene.frame` at `ms` as the player would into column `column` of `sheet`.
void Frame(TScene& scene, int ms, const std::function<void()>& draw, plugin_pictures::TSheet& sheet,
           int column) {
    HostState().TimeMs = ms;
    HostState().FrameIndex = scene.frame++;
    plugin_pictures::StartFrame(kWidth, kHeight);
    scene.stage.Time(ms);
    scene.cubes.Time(ms);
    scene.box.Time(ms);
    scene.stage("clear", "0.2,0.29,0.35");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.stage("reset", "");
    draw();
    scene.stage("reset", "");
    plugin_pictures::ReadFrame(sheet, column);
}

// One picture of several frames, each drawn by draws[i] at times[i] ms.
bool Picture(TScene& scene, const fs::path& path, const std::vector<int>& times,
             const std::vector<std::function<void()>>& draws) {
    plugin_pictures::TSheet sheet(kWidth, kHeight, static_cast<int>(draws.size()));
    for (int i = 0; i < sheet.columns; ++i) {
        Frame(scene, times[static_cast<size_t>(i)], draws[static_cast<size_t>(i)], sheet, i);
    }
    return plugin_pictures::WriteSheet(sheet, path, "shaderbox-pictures");
}

void FakeAudio() {
    HostState().Audio.Spectrum = [](double ms, int32_t, float* values, int32_t count) {
        const double t = ms / 1000.0;
        for (int32_t i = 0; i < count; ++i) {
            values[i] = static_cast<float>((0.55 + 0.45 * std::sin(t * 2.7 + i * 0.05)) *
                                           std::exp(-i / 300.0));
        }
        return count;
    };
    HostState().Audio.Waveform = [](double ms, float* samples, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            samples[i] = static_cast<float>(0.6 * std::sin(i * 0.07 + ms / 100.0));
        }
        return count;
    };
}

// The pictures, each loading the shaders it shows after those of the pictures before it.
bool FormsPicture(TScene& scene, const fs::path& path) {
    TInstance& box = scene.box;
    box("load", "plasma,shaders\\plasma.frag");
    box("load", "tunnel,shaders/tunnel.frag");
    box("load", "rings,shaders/rings.frag");
    return Picture(scene, path, {2000, 2000, 2000},
                   {[&] { box("draw", "plasma"); }, [&] { box("draw", "tunnel"); },
                    [&] { box("draw", "rings"); }});
}

// A dot that leaves a trail through a buffer fed back into itself: frames every 40 ms from
// the start, three of them kept.
bool FeedbackPicture(TScene& scene, const fs::path& path) {
    TInstance& box = scene.box;
    box("load", "dot,shaders/dot.frag");
    box("load", "trail,shaders/trail.frag");
    box("target", "trail,trail");
    box("channel", "trail,0,buffer:trail");
    box("channel", "trail,1,frame");
    box("load", "show,shaders/show.frag");
    box("channel", "show,0,buffer:trail");
    plugin_pictures::TSheet picture(kWidth, kHeight, 3);
    scene.frame = 0;
    for (int ms = 0, column = 0; ms <= 2400; ms += 40) {
        plugin_pictures::TSheet ignored(kWidth, kHeight, picture.columns);
        const bool keep = ms == 800 || ms == 1600 || ms == 2400;
        Frame(
            scene, ms,
            [&] {
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                box("draw", "dot");
                box("draw", "trail");
                box("draw", "show");
            },
            keep ? picture : ignored, keep ? column++ : 0);
    }
    return plugin_pictures::WriteSheet(picture, path, "shaderbox-pictures");
}

// The cube field as it is, then under each post effect.
bool PostPicture(TScene& scene, const fs::path& path) {
    TInstance& box = scene.box;
    const char* posts[] = {"blur", "bloom", "grade", "vignette", "chromatic", "crt"};
    std::vector<std::function<void()>> draws = {[&] { scene.CubeField(); }};
    for (const char* post : posts) {
        box("load", std::string(post) + ",post:" + post);
        draws.push_back([&scene, &box, post] {
            scene.CubeField();
            box("draw", post);
        });
    }
    return Picture(scene, path, std::vector<int>(draws.size(), 3000), draws);
}

// The made-up spectrum in bands, at three moments.
bool AudioPicture(TScene& scene, const fs::path& path) {
    TInstance& box = scene.box;
    box("load", "spectrum,shaders/bands.frag");
    box("channel", "spectrum,0,audio");
    return Picture(scene, path, {1000, 2000, 3000},
                   {[&] { box("draw", "spectrum"); }, [&] { box("draw", "spectrum"); },
                    [&] { box("draw", "spectrum"); }});
}

// A glow drawn over the cube field in each blend mode.
bool BlendPicture(TScene& scene, const fs::path& path) {
    TInstance& box = scene.box;
    box("load", "glow,shaders/glow.frag");
    std::vector<std::function<void()>> blends;
    for (const char* mode : {"replace", "add", "alpha"}) {
        blends.push_back([&scene, &box, mode] {
            scene.CubeField();
            box("blend", std::string("glow,") + mode);
            box("draw", "glow");
        });
    }
    return Picture(scene, path, {3000, 3000, 3000}, blends);
}

// In this order: a picture's shaders stay loaded for the ones after it.
const struct {
    const char* file;
    bool (*draw)(TScene& scene, const fs::path& path);
} kPictures[] = {
    {"forms.png", FormsPicture}, {"feedback.png", FeedbackPicture}, {"post.png", PostPicture},
    {"audio.png", AudioPicture}, {"blend.png", BlendPicture},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shaderbox-pictures OUTPUT_FOLDER\n");
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    fs::create_directories(out);
    testing_support::GLContext gl(kWidth, kHeight);
    if (!gl.Ok()) {
        std::fprintf(stderr, "shaderbox-pictures: no OpenGL context\n");
        return 1;
    }
    const fs::path shaders = testing_support::SourceDir() / "tools" / "shaderbox-pictures";
    if (chdir(shaders.c_str()) != 0) {
        return 1;
    }
    HostState().Width = kWidth;
    HostState().Height = kHeight;
    HostState().RunKind = QUORIN_RUN_CAPTURE;
    FakeAudio();
    TScene scene;
    if (!scene.stage.Ok() || !scene.cubes.Ok() || !scene.box.Ok()) {
        std::fprintf(stderr, "shaderbox-pictures: build the plug-ins first\n");
        return 1;
    }
    bool ok = true;
    for (const auto& picture : kPictures) {
        ok = picture.draw(scene, out / picture.file) && ok;
    }
    return ok ? 0 : 1;
}
