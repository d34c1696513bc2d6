// The GL side of stagehand: each function sets the state one method owns and leaves every other
// state as it found it. Matrix functions work on the modelview matrix whatever the current
// matrix mode is, and keep that mode.
#pragma once

#include "camera.h"

namespace stagehand {

struct TColor {
    float r = 1, g = 1, b = 1, a = 1;
};

void LoadView(const TMatrix& view); // modelview := view
void Translate(const TVec3& by);
void Rotate(double degrees, const TVec3& axis);
void Scale(const TVec3& factors);
// Push or pop the modelview matrix. False, doing nothing, when the stack is full or holds
// nothing pushed.
bool PushMatrix();
bool PopMatrix();

// How shiny surfaces are: a specular highlight of `specular` with GL's shininess exponent
// (0 to 128). An exponent of 0 means no highlight at all: a matte material.
struct TShine {
    float exponent = 0;
    TColor specular{0, 0, 0, 1};
};

// The current colour, and a material of that colour for both faces: ambient and diffuse the
// colour, the specular part and exponent of `shine`, no emission. Lit surfaces without a
// material of their own show it.
void SetColor(const TColor& colour, const TShine& shine);
// The specular part and exponent of the material of both faces; ambient and diffuse stay.
void SetShine(const TShine& shine);
void SetClearColor(const TColor& colour); // red, green, blue; keeps the clear alpha

// The lights GL has; light 0 is the one `light x,y,z` places.
inline constexpr int kLights = 8;
// Lighting on with light `index` (0 to kLights - 1) a point light at `position` in the current
// modelview coordinates, with diffuse and specular parts of `colour` and no ambient part;
// normals normalised (so scaled models stay lit right), and the material of the current colour
// and `shine`. LightOff turns light `index` off and leaves lighting on; LightsOff turns
// lighting, every light and normalising off.
void LightOn(int index, const TVec3& position, const TColor& colour, const TShine& shine);
void LightOff(int index);
void LightsOff();
// The light every lit surface gets whatever the lights (GL's light-model ambient).
inline constexpr TColor kDefaultAmbient{0.2f, 0.2f, 0.2f, 1};
void SetAmbient(const TColor& colour);

// Linear fog of `colour` from `start` to `end` units from the eye (start < end), switched on.
void FogOn(const TColor& colour, double start, double end);
void FogOff();
// The fog colour alone (alpha 1): the switch and the distances stay. The cube field's own fog
// takes it. ForgetFogColor puts back GL's initial (0, 0, 0, 0), which the cube field reads as
// "no colour set".
void SetFogColor(const TColor& colour);
void ForgetFogColor();

// The near and far planes of the current perspective projection (0 < near < far), its field of
// view and aspect kept. False, changing nothing, when the projection is no perspective.
bool SetClipPlanes(double nearPlane, double farPlane);
inline constexpr double kDefaultNear = 1;
inline constexpr double kDefaultFar = 1000;

// Texturing (and texture-coordinate generation), lighting with every light, fog and blending
// off; colour and matte material white; the ambient light GL's default; no fog colour.
void ResetState();

// Blends `colour` with opacity colour.a over the whole viewport. Restores the matrices, the
// matrix mode, the current colour, blending and every switch it turns. False, drawing nothing,
// when GL's attribute stack has no room to save the state.
bool DrawOverlay(const TColor& colour);

} // namespace stagehand
