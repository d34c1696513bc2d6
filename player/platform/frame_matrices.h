// The matrices every frame starts from. Plug-ins push and change matrices freely; a push left
// without its pop would otherwise carry into the next frame and, after a few dozen frames, fill
// the stack. The player's frame start puts every matrix stack back to depth 1 with the player's
// own matrices, so each frame draws the same from the same state.
#pragma once

#include "player/core/platform.h"

// Keeps the current projection matrix as the player's (after the viewport's perspective is set).
void RememberPlayerProjection();
// Every matrix stack back to depth 1: the modelview matrix and the texture matrix of every
// texture unit the identity, the projection the one RememberPlayerProjection kept (as it is,
// when none was kept). Ends in modelview mode with the active texture unit as it was. Needs the
// GL context current, outside glBegin / glEnd and display-list compiling.
void ResetFrameMatrices();
// The depths of the modelview and projection stacks and of the active unit's texture stack.
TMatrixDepths FrameMatrixDepths();
