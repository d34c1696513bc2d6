/*
 * Brings the GL matrix stacks back to a known base and reports their depths.
 * RememberPlayerProjection fills the file-level copy that ResetFrameMatrices loads at the bottom
 * of the projection stack; until then a reset keeps the matrix it finds there.
 */
#define GL_GLEXT_PROTOTYPES
#include "player/platform/frame_matrices.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace {

GLdouble playerProjection[16];
bool projectionKept = false;

// Pops the current mode's stack down to depth 1.
void PopToBottom(GLenum depthQuery) {
    // Stays 1 if the query fails, so nothing is popped. A depth of 4 gives three pops; a fourth
    // would underflow the stack.
    GLint depth = 1;
    glGetIntegerv(depthQuery, &depth);
    for (; depth > 1; --depth) {
        glPopMatrix();
    }
}

} // namespace

void RememberPlayerProjection() {
    glGetDoublev(GL_PROJECTION_MATRIX, playerProjection);
    projectionKept = true;
}

void ResetFrameMatrices() {
    GLint units = 1;
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glMatrixMode(GL_TEXTURE);
    for (GLint unit = 0; unit < units; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        PopToBottom(GL_TEXTURE_STACK_DEPTH);
        glLoadIdentity();
    }
    glActiveTexture(static_cast<GLenum>(active));

    glMatrixMode(GL_PROJECTION);
    // Pop before loading: a matrix loaded first would be thrown away with the stack's top.
    PopToBottom(GL_PROJECTION_STACK_DEPTH);
    if (projectionKept) {
        glLoadMatrixd(playerProjection);
    }

    glMatrixMode(GL_MODELVIEW);
    PopToBottom(GL_MODELVIEW_STACK_DEPTH);
    glLoadIdentity();
}

TMatrixDepths FrameMatrixDepths() {
    TMatrixDepths depths;
    GLint depth = 1;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    depths.Modelview = depth;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    depths.Projection = depth;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
    depths.Texture = depth;
    return depths;
}
