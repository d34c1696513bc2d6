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

// The current colour, and a matte material of that colour (ambient and diffuse; no specular,
// no emission) for both faces, so that lit surfaces without a material of their own show it.
void SetColor(const TColor& colour);
void SetClearColor(const TColor& colour); // red, green, blue; keeps the clear alpha

// Lighting on with GL_LIGHT0 a white point light at `position` in the current modelview
// coordinates, normals normalised (so scaled models stay lit right), and the matte material
// of the current colour. LightsOff turns lighting, GL_LIGHT0 and normalising off.
void LightOn(const TVec3& position);
void LightsOff();

// Linear fog of `colour` from `start` to `end` units from the eye (start < end), switched on.
void FogOn(const TColor& colour, double start, double end);
void FogOff();

// Texturing (and texture-coordinate generation), lighting, fog and blending off; colour and
// matte material white.
void ResetState();

// Blends `colour` with opacity colour.a over the whole viewport. Restores the matrices, the
// matrix mode, the current colour, blending and every switch it turns. False, drawing nothing,
// when GL's attribute stack has no room to save the state.
bool DrawOverlay(const TColor& colour);

} // namespace stagehand
