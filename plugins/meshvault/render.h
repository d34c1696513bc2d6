// How models reach GL. By default each object's faces go into vertex buffers once, at load or
// first draw, and every draw is one glDrawElements per object: the same triangles in the same
// order as immediate mode sends them, and the same state left behind, without re-sending every
// vertex. The immediate-mode way is kept behind a setting, for comparison, and serves where
// buffers cannot give the same result (see render.cpp).
#pragma once

#include "plugins/meshvault/unit3ds.h"

#include <string>

enum class TModelDrawing {
    Buffered,  // each object's faces in vertex buffers, made at load or first draw
    Immediate, // every vertex sent again on every draw
};
// Applies to every model drawn afterwards; the plug-in reads it from QUORIN_MESHVAULT_DRAW
// ("immediate") when its registry is made.
void SetModelDrawing(TModelDrawing drawing);
TModelDrawing ModelDrawing();
// The drawing a value of QUORIN_MESHVAULT_DRAW names: "immediate" or "buffered"; no value (null
// or empty) is buffered. Any other value is buffered too, and `problem` becomes the line that
// says so; otherwise it is made empty.
TModelDrawing ModelDrawingSetting(const char* value, std::string& problem);

// The demo time models are drawn at, in ms (the plug-in's clock from setTimeDLL): a model whose
// keyframer moves is posed for it. 0 until set.
void SetModelTime(double ms);
double ModelTime();

// Makes the buffers of a model just loaded, so that its first frame costs no more than the
// next. Needs the GL context current; does nothing when drawing immediately.
void PrepareModel(const T3DModel& model);
