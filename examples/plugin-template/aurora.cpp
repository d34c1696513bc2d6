// aurora: curtains of northern light that ripple and drift with the demo clock - a complete small
// Quorin effect plug-in to start from.
//
// What a plug-in is: a shared library that the player loads for every instance a demo creates of
// it. The player calls the exported functions below with one text argument each, always from its
// one thread and with its OpenGL context current, so any of them may draw. All state here belongs
// to the loaded library: every instance of the plug-in shares it.
//
// Exports:
//   setTimeDLL(ms)     every frame, before any layer runs: the demo clock in milliseconds
//   ExecuteDLL(method) before every command addressed to an instance of this plug-in
//   draw(brightness)   the listed method (QUORIN_METHOD puts it on the method list): draws
//                      the curtains in the current coordinates, brightness 0 to 1 (empty: 1)
//   QuorinPluginApiVersion  the plug-in contract it is built for (QUORIN_PLUGIN_VERSION), so
//                      that it may use the player's host services
//
// Mistakes in a demo's lines are told through the host services (QuorinHostServices()): the
// player adds the file and line the author wrote the command on.
//
// The curtains hang in a box from x = -6 to 6, y = -1 to 3 and z = -3 to 1 around the origin of
// the current coordinates, with stars behind them at z = -9: place them with a camera (stagehand's
// `camera`, `orbit`, ...) like any other plug-in's drawing. They are drawn with additive blending
// and without writing depth, so they glow over a dark clear colour and never hide what is drawn
// after them. Every GL state changed here is restored before draw returns.
#include "quorin_plugin.h"

#include <GL/gl.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

namespace {

// Library-wide state.
struct TAurora {
    double seconds = 0;           // the demo clock, from the last setTimeDLL
    std::set<std::string> warned; // argument texts already reported
} aurora;

constexpr int kCurtains = 4;
constexpr int kColumns = 120;      // quads along each curtain
constexpr double kHalfWidth = 6.0; // the curtains span x = -6 to 6
constexpr double kPi = 3.14159265358979323846;

// One curtain: where it stands and how it moves.
struct TCurtain {
    double depth; // z of its middle
    double base;  // y of its lower edge, at rest
    double phase; // sets it apart from the others
    double speed; // how fast its waves run, in radians per second
    float low[3]; // colour at the lower edge
    float high[3];
};

constexpr TCurtain kCurtainShapes[kCurtains] = {
    {-2.4, 0.2, 0.0, 0.50, {0.15f, 1.0f, 0.45f}, {0.35f, 0.25f, 1.0f}},
    {-1.2, -0.2, 1.7, 0.65, {0.10f, 0.95f, 0.70f}, {0.20f, 0.45f, 1.0f}},
    {-0.3, 0.4, 3.1, 0.40, {0.45f, 1.0f, 0.35f}, {0.80f, 0.30f, 0.90f}},
    {0.6, -0.5, 4.6, 0.75, {0.10f, 0.80f, 1.0f}, {0.55f, 0.20f, 1.0f}},
};

// Reports a text that draw cannot use, once for each distinct text: through the player, which
// names the demo line it came from, or on standard error where there is no player (a test).
void Warn(const char* text, const char* problem) {
    if (!aurora.warned.insert(text).second) {
        return;
    }
    const std::string line = std::string("draw \"") + text + "\": " + problem;
    if (const QuorinHost* host = QuorinHostServices()) {
        host->report(line.c_str());
    } else {
        std::fprintf(stderr, "quorin: aurora: %s\n", line.c_str());
    }
}

// The brightness a draw argument asks for: empty is 1, else one number from 0 to 1. False when
// the text is anything else.
bool ReadBrightness(const char* text, double& brightness) {
    const std::string_view view(text);
    if (view.empty()) {
        brightness = 1.0;
        return true;
    }
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), brightness);
    return error == std::errc() && end == view.data() + view.size() && brightness >= 0 &&
           brightness <= 1;
}

// One column of a curtain at `u` (0 to 1 along it) and `t` seconds: where its bright lower edge
// is, how high the light reaches above it, and how strong it is there. The ends of the curtain
// fade out, and fine vertical rays run along it.
struct TColumn {
    double x, y, z, height;
    float alpha;
};

TColumn ColumnAt(const TCurtain& c, double u, double t, double brightness) {
    const double x = -kHalfWidth + 2 * kHalfWidth * u;
    const double wave = t * c.speed + c.phase;
    const double rays = 0.55 + 0.45 * std::sin(9.0 * x + 2.5 * t + 3 * c.phase) *
                                   std::sin(4.0 * x - 1.1 * t + c.phase);
    const double ends = std::sin(kPi * u);
    return {x, c.base + 0.45 * std::sin(0.55 * x + wave) + 0.20 * std::sin(1.30 * x - 1.4 * wave),
            c.depth + 0.50 * std::sin(0.35 * x + 0.7 * wave + c.phase),
            1.8 + 0.6 * std::sin(0.80 * x - wave + 2 * c.phase),
            static_cast<float>(brightness * ends * ends * rays)};
}

// A curtain as two strips of quads: a thin one below the lower edge, where the light rises from
// nothing, and the tall one above it, where it fades from the edge colour into the top colour.
// The top leans back a little.
void DrawCurtain(const TCurtain& c, double t, double brightness) {
    constexpr double kSoftEdge = 0.12;
    for (const bool upper : {false, true}) {
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i <= kColumns; ++i) {
            const TColumn col = ColumnAt(c, static_cast<double>(i) / kColumns, t, brightness);
            if (upper) {
                glColor4f(c.low[0], c.low[1], c.low[2], col.alpha);
                glVertex3d(col.x, col.y, col.z);
                glColor4f(c.high[0], c.high[1], c.high[2], 0.0f);
                glVertex3d(col.x, col.y + col.height, col.z - 0.4);
            } else {
                glColor4f(c.low[0], c.low[1], c.low[2], 0.0f);
                glVertex3d(col.x, col.y - kSoftEdge, col.z);
                glColor4f(c.low[0], c.low[1], c.low[2], col.alpha);
                glVertex3d(col.x, col.y, col.z);
            }
        }
        glEnd();
    }
}

// Stars behind the curtains, twinkling: the same few hundred every frame, from a fixed seed.
void DrawStars(double t, double brightness) {
    constexpr int kStars = 300;
    std::uint32_t seed = 12345;
    const auto next = [&seed] { // 0 to 1, a linear congruential generator
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    glPointSize(2.0f);
    glBegin(GL_POINTS);
    for (int i = 0; i < kStars; ++i) {
        const double x = -16 + 32 * next();
        const double y = -3 + 14 * next();
        const double twinkle = 0.6 + 0.4 * std::sin(t * (1 + 3 * next()) + 6.3 * next());
        const auto light = static_cast<float>(brightness * twinkle * (0.3 + 0.7 * next()));
        glColor4f(0.8f, 0.85f, 1.0f, light);
        glVertex3d(x, y, -9);
    }
    glEnd();
}

} // namespace

QUORIN_PLUGIN_VERSION()

QUORIN_EXPORT void setTimeDLL(const char* clock) {
    std::int64_t ms = 0;
    const std::string_view view(clock);
    std::from_chars(view.data(), view.data() + view.size(), ms);
    aurora.seconds = static_cast<double>(ms) / 1000.0;
}

// Called before every command to an instance, with the method's name: this plug-in needs nothing
// here, but a plug-in could note which method comes next.
QUORIN_EXPORT void ExecuteDLL(const char* /*method*/) {}

QUORIN_METHOD(draw) {
    double brightness = 1.0;
    if (!ReadBrightness(argument, brightness)) {
        Warn(argument, "expects a brightness from 0 to 1, or nothing");
        return;
    }
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT |
                 GL_LIGHTING_BIT | GL_POINT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE); // light adds up: overlapping curtains glow brighter
    glDepthMask(GL_FALSE);
    DrawStars(aurora.seconds, brightness);
    for (const TCurtain& curtain : kCurtainShapes) {
        DrawCurtain(curtain, aurora.seconds, brightness);
    }
    glPopAttrib();
}
