// stagehand: stages the scene around the other plug-ins' draw calls - the camera, moves, colour,
// light, fog, the clear colour and fades. It draws nothing of its own but the fade overlay.
//
// Every method takes comma-separated decimal numbers (the player removes spaces); `key` and
// `fly` begin with the name of a camera path. Times are the demo clock that setTimeDLL brings:
// seconds in `key` and `fade`, milliseconds per turn in `orbit` and `spin`. A method changes
// only the GL state it owns and leaves everything else as it found it. An argument text it
// cannot use (too few or too many numbers, a field that is not a number, a zero axis...) makes
// it do nothing and write one "quorin: stagehand: ..." line naming the method and the text,
// once for each distinct line however often the layer runs.
//
// The clock and the camera paths belong to the loaded library, not to an instance: every
// instance of this plug-in shares them, as the other plug-ins share their state.
//
// Exports: ExecuteDLL (tells of methods it does not have), setTimeDLL, and the methods in
// stagehand.inf, described in README.md beside this file.
#include "arguments.h"
#include "camera.h"
#include "quorin_plugin.h"
#include "scene.h"

#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace stagehand;

// Library-wide state.
struct TStagehand {
    int64_t clockMs = 0; // from the last setTimeDLL
    std::map<std::string, TCameraPath> paths;
    TShine shine;             // what `color` and `light` give the material besides the colour
    bool planesMoved = false; // `clip` changed the projection's planes since the last reset
};
TStagehand state;

double ClockSeconds() {
    return static_cast<double>(state.clockMs) / 1000.0;
}

// One call of a method, its arguments read.
struct TCall {
    const char* method;
    const char* text;
    std::string name;            // the path name of key and fly
    std::vector<double> numbers; // in the order the form gives them
    TVec3 Vec(size_t first) const {
        return {numbers[first], numbers[first + 1], numbers[first + 2]};
    }
    TColor Color(size_t first, bool withAlpha) const {
        return {static_cast<float>(numbers[first]), static_cast<float>(numbers[first + 1]),
                static_cast<float>(numbers[first + 2]),
                withAlpha ? static_cast<float>(numbers[first + 3]) : 1.0f};
    }
    void Reject(const std::string& problem) const { ReportArgument(method, text, problem); }
};

void Camera(const TCall& call) {
    const TVec3 eye = call.Vec(0);
    const TVec3 target = call.Vec(3);
    if (eye == target) {
        return call.Reject("the eye and the target are the same point");
    }
    LoadView(LookAt(eye, target));
}

void Orbit(const TCall& call) {
    const double radius = call.numbers[3];
    const double height = call.numbers[4];
    const double msPerTurn = call.numbers[5];
    if (msPerTurn == 0) {
        return call.Reject("msPerTurn must not be 0");
    }
    if (radius == 0 && height == 0) {
        return call.Reject("with radius and height 0 the eye sits on the centre");
    }
    const TVec3 centre = call.Vec(0);
    LoadView(LookAt(OrbitEye(centre, radius, height, msPerTurn, static_cast<double>(state.clockMs)),
                    centre));
}

void Key(const TCall& call) {
    const TCameraKey key{call.numbers[0], call.Vec(1), call.Vec(4)};
    if (key.eye == key.target) {
        return call.Reject("the eye and the target are the same point");
    }
    state.paths[call.name].AddKey(key);
}

void Fly(const TCall& call) {
    const auto path = state.paths.find(call.name);
    if (path == state.paths.end()) {
        std::string known;
        for (const auto& [name, keys] : state.paths) {
            known += (known.empty() ? "" : ", ") + name;
        }
        return call.Reject("no camera path of that name yet; give it keys first (key " + call.name +
                           ",seconds,ex,ey,ez,tx,ty,tz)" +
                           (known.empty() ? "" : "; paths so far: " + known));
    }
    const TCameraKey at = path->second.At(ClockSeconds());
    LoadView(LookAt(at.eye, at.target));
}

void Push(const TCall& call) {
    if (!PushMatrix()) {
        call.Reject("the matrix stack is full; is a pop missing?");
    }
}

void Pop(const TCall& call) {
    if (!PopMatrix()) {
        call.Reject("nothing was pushed");
    }
}

void Translate(const TCall& call) {
    stagehand::Translate(call.Vec(0));
}

void Rotate(const TCall& call) {
    const TVec3 axis = call.Vec(1);
    if (axis == TVec3{}) {
        return call.Reject("the axis is 0,0,0");
    }
    stagehand::Rotate(call.numbers[0], axis);
}

void Spin(const TCall& call) {
    const TVec3 axis = call.Vec(0);
    const double msPerTurn = call.numbers[3];
    if (axis == TVec3{}) {
        return call.Reject("the axis is 0,0,0");
    }
    if (msPerTurn == 0) {
        return call.Reject("msPerTurn must not be 0");
    }
    stagehand::Rotate(TurnDegrees(msPerTurn, static_cast<double>(state.clockMs)), axis);
}

void Scale(const TCall& call) {
    const double sx = call.numbers[0];
    stagehand::Scale(call.numbers.size() == 1 ? TVec3{sx, sx, sx} : call.Vec(0));
}

void Color(const TCall& call) {
    SetColor(call.Color(0, call.numbers.size() == 4), state.shine);
}

// `shine exponent[,r,g,b]`: 0 is matte, the specular colour white unless given.
void Shine(const TCall& call) {
    const double exponent = call.numbers[0];
    if (exponent < 0 || exponent > 128) {
        return call.Reject("the exponent must lie from 0 (matte) to 128");
    }
    state.shine.exponent = static_cast<float>(exponent);
    state.shine.specular = call.numbers.size() == 4 ? call.Color(1, false) : TColor{};
    SetShine(state.shine);
}

void Clear(const TCall& call) {
    SetClearColor(call.Color(0, false));
}

// Which light a number names: 1 to kLights, as authors count; -1 for any other number.
int LightIndex(double number) {
    return number >= 1 && number <= kLights && number == static_cast<int>(number)
               ? static_cast<int>(number) - 1
               : -1;
}

// `light [n,]x,y,z[,r,g,b]`: light n (1 unless given), white unless coloured.
void Light(const TCall& call) {
    const size_t count = call.numbers.size();
    const bool numbered = count == 4 || count == 7;
    const size_t at = numbered ? 1 : 0;
    const int index = numbered ? LightIndex(call.numbers[0]) : 0;
    if (index < 0) {
        return call.Reject("the light's number must be a whole number from 1 to " +
                           std::to_string(kLights));
    }
    const TColor colour = count - at == 6 ? call.Color(at + 3, false) : TColor{};
    LightOn(index, call.Vec(at), colour, state.shine);
}

// `nolight`: lighting off; `nolight n`: light n off, the others and lighting stay.
void NoLight(const TCall& call) {
    if (call.numbers.empty()) {
        return LightsOff();
    }
    const int index = LightIndex(call.numbers[0]);
    if (index < 0) {
        return call.Reject("the light's number must be a whole number from 1 to " +
                           std::to_string(kLights));
    }
    LightOff(index);
}

void Ambient(const TCall& call) {
    SetAmbient(call.Color(0, false));
}

// `fog r,g,b` sets the colour alone; `fog r,g,b,start,end` switches fog on too.
void Fog(const TCall& call) {
    if (call.numbers.size() == 3) {
        return SetFogColor(call.Color(0, false));
    }
    const double start = call.numbers[3];
    const double end = call.numbers[4];
    if (end <= start) {
        return call.Reject("the end must lie beyond the start");
    }
    FogOn(call.Color(0, false), start, end);
}

void NoFog(const TCall&) {
    FogOff();
}

void Clip(const TCall& call) {
    const double nearPlane = call.numbers[0];
    const double farPlane = call.numbers[1];
    if (nearPlane <= 0) {
        return call.Reject("the near plane must lie in front of the eye (above 0)");
    }
    if (farPlane <= nearPlane) {
        return call.Reject("the far plane must lie beyond the near plane");
    }
    if (!SetClipPlanes(nearPlane, farPlane)) {
        return call.Reject("the projection is no perspective; another plug-in has replaced it");
    }
    state.planesMoved = true;
}

void Reset(const TCall&) {
    ResetState();
    state.shine = {};
    if (state.planesMoved) {
        state.planesMoved = !SetClipPlanes(kDefaultNear, kDefaultFar);
    }
}

// Opacity a0 until t0 seconds, a1 from t1 on, in a straight line between.
void Fade(const TCall& call) {
    const double a0 = call.numbers[3];
    const double a1 = call.numbers[4];
    const double t0 = call.numbers[5];
    const double t1 = call.numbers[6];
    if (t1 < t0) {
        return call.Reject("t1 lies before t0");
    }
    const double now = ClockSeconds();
    double alpha = now < t0 ? a0 : now >= t1 ? a1 : a0 + (a1 - a0) * (now - t0) / (t1 - t0);
    alpha = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
    if (alpha == 0) {
        return; // nothing to see: no state touched at all
    }
    TColor colour = call.Color(0, false);
    colour.a = static_cast<float>(alpha);
    if (!DrawOverlay(colour)) {
        call.Reject("GL's attribute stack is full, so the overlay cannot save the state");
    }
}

struct TMethod {
    TArgumentForm form;
    void (*run)(const TCall& call);
};

// Every method, as stagehand.inf lists them.
const TMethod kMethods[] = {
    {{"camera", "ex,ey,ez,tx,ty,tz", false, 6, 6}, Camera},
    {{"orbit", "cx,cy,cz,radius,height,msPerTurn", false, 6, 6}, Orbit},
    {{"key", "name,seconds,ex,ey,ez,tx,ty,tz", true, 7, 7}, Key},
    {{"fly", "name", true, 0, 0}, Fly},
    {{"push", "", false, 0, 0}, Push},
    {{"pop", "", false, 0, 0}, Pop},
    {{"translate", "x,y,z", false, 3, 3}, Translate},
    {{"rotate", "degrees,ax,ay,az", false, 4, 4}, Rotate},
    {{"spin", "ax,ay,az,msPerTurn", false, 4, 4}, Spin},
    {{"scale", "s or sx,sy,sz", false, 1, 3}, Scale},
    {{"color", "r,g,b[,a]", false, 3, 4}, Color},
    {{"shine", "exponent[,r,g,b]", false, 1, 4}, Shine},
    {{"clear", "r,g,b", false, 3, 3}, Clear},
    {{"light", "[n,]x,y,z[,r,g,b]", false, 3, 6, true}, Light},
    {{"nolight", "[n]", false, 0, 1}, NoLight},
    {{"ambient", "r,g,b", false, 3, 3}, Ambient},
    {{"fog", "r,g,b[,start,end]", false, 3, 5}, Fog},
    {{"nofog", "", false, 0, 0}, NoFog},
    {{"clip", "near,far", false, 2, 2}, Clip},
    {{"reset", "", false, 0, 0}, Reset},
    {{"fade", "r,g,b,a0,a1,t0,t1", false, 7, 7}, Fade},
};

const TMethod* FindMethod(std::string_view name) {
    for (const TMethod& method : kMethods) {
        if (name == method.form.method) {
            return &method;
        }
    }
    return nullptr;
}

void Run(std::string_view name, const char* text) {
    const TMethod* method = FindMethod(name);
    assert(method != nullptr && "every export names a method of kMethods");
    TCall call{method->form.method, text != nullptr ? text : "", {}, {}};
    if (!ReadArguments(method->form, call.text, call.name, call.numbers)) {
        return;
    }
    method->run(call);
}

} // namespace

// Built for the second plug-in contract: its mistakes go through the player's host services.
QUORIN_PLUGIN_VERSION()

namespace {

// Whether the player itself names a word that is not a method, with its line and the nearest
// method: its check does, and so does edit mode, which checks every load. Then the mistake is
// not told twice.
bool PlayerNamesUnknownMethods() {
    const QuorinHost* host = QuorinHostServices();
    if (host == nullptr || !QUORIN_HOST_HAS(host, run_kind) || host->run_kind == nullptr) {
        return false;
    }
    const int32_t kind = host->run_kind();
    return kind == QUORIN_RUN_CHECK || kind == QUORIN_RUN_EDIT;
}

} // namespace

// `method`: the second word of every command addressed to an instance of this plug-in. The
// player calls nothing for a word that is not a method, so a typing mistake is told here when
// the player does not tell it.
QUORIN_EXPORT void ExecuteDLL(const char* method) {
    const std::string_view name = method != nullptr ? method : "";
    if (FindMethod(name) != nullptr || PlayerNamesUnknownMethods()) {
        return;
    }
    std::string known;
    for (const TMethod& each : kMethods) {
        known += known.empty() ? "" : ", ";
        known += each.form.method;
    }
    ReportOnce(name.empty() ? "a command names no method (one of: " + known + ")"
                            : "no method \"" + std::string(name) + "\" (one of: " + known + ")");
}

// `clock`: the demo clock in milliseconds, signed decimal text. Text that is not a number
// leaves the clock as it was.
QUORIN_EXPORT void setTimeDLL(const char* clock) {
    if (clock == nullptr) {
        return;
    }
    const char* end = clock + std::strlen(clock);
    int64_t ms = 0;
    const auto [stop, error] = std::from_chars(clock, end, ms);
    if (error == std::errc{} && stop == end) {
        state.clockMs = ms;
    }
}

// The methods, in the order of the method list the build writes from them: each runs the form of
// kMethods that bears its name.
QUORIN_METHOD(camera) {
    Run(__func__, argument);
}
QUORIN_METHOD(orbit) {
    Run(__func__, argument);
}
QUORIN_METHOD(key) {
    Run(__func__, argument);
}
QUORIN_METHOD(fly) {
    Run(__func__, argument);
}
QUORIN_METHOD(push) {
    Run(__func__, argument);
}
QUORIN_METHOD(pop) {
    Run(__func__, argument);
}
QUORIN_METHOD(translate) {
    Run(__func__, argument);
}
QUORIN_METHOD(rotate) {
    Run(__func__, argument);
}
QUORIN_METHOD(spin) {
    Run(__func__, argument);
}
QUORIN_METHOD(scale) {
    Run(__func__, argument);
}
QUORIN_METHOD(color) {
    Run(__func__, argument);
}
QUORIN_METHOD(shine) {
    Run(__func__, argument);
}
QUORIN_METHOD(clear) {
    Run(__func__, argument);
}
QUORIN_METHOD(light) {
    Run(__func__, argument);
}
QUORIN_METHOD(nolight) {
    Run(__func__, argument);
}
QUORIN_METHOD(ambient) {
    Run(__func__, argument);
}
QUORIN_METHOD(fog) {
    Run(__func__, argument);
}
QUORIN_METHOD(nofog) {
    Run(__func__, argument);
}
QUORIN_METHOD(clip) {
    Run(__func__, argument);
}
QUORIN_METHOD(reset) {
    Run(__func__, argument);
}
QUORIN_METHOD(fade) {
    Run(__func__, argument);
}
