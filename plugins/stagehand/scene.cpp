/*
 * Turns the scene's moves, colours, light, fog and fades into fixed-function OpenGL calls. No
 * state is kept here: what must survive a call is read back from GL, so changes made by other code
 * are seen. Matrix functions hold a TModelviewMode guard for their duration, and SetColor and
 * LightOn share MatteMaterial. View and moves accumulate in one modelview matrix, so LoadView has
 * to come before the moves and the light meant to follow it.
 */
#include "scene.h"

#include <GL/gl.h>

namespace stagehand {

namespace {

// Makes the modelview matrix current while it lives, then restores the previous mode.
class TModelviewMode {
public:
    TModelviewMode() {
        glGetIntegerv(GL_MATRIX_MODE, &previous_);
        if (previous_ != GL_MODELVIEW) {
            glMatrixMode(GL_MODELVIEW);
        }
    }
    ~TModelviewMode() {
        if (previous_ != GL_MODELVIEW) {
            glMatrixMode(static_cast<GLenum>(previous_));
        }
    }
    // A copy would restore the matrix mode a second time, possibly after other code had changed
    // it.
    TModelviewMode(const TModelviewMode&) = delete;
    TModelviewMode& operator=(const TModelviewMode&) = delete;

private:
    GLint previous_ = GL_MODELVIEW;
};

const GLfloat kBlack[4] = {0, 0, 0, 1};
const GLfloat kWhite[4] = {1, 1, 1, 1};

// Lit vertices take their alpha from the diffuse colour, so the fourth component matters here too.
void MatteMaterial(const GLfloat colour[4]) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kBlack);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlack);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
}

} // namespace

// Replaces the whole matrix, so earlier moves are lost; Translate, Rotate and Scale multiply onto
// it, and the latest call acts on vertices first.
void LoadView(const TMatrix& view) {
    TModelviewMode mode;
    glLoadMatrixf(view.data());
}

void Translate(const TVec3& by) {
    TModelviewMode mode;
    glTranslated(by.x, by.y, by.z);
}

void Rotate(double degrees, const TVec3& axis) {
    TModelviewMode mode;
    glRotated(degrees, axis.x, axis.y, axis.z);
}

void Scale(const TVec3& factors) {
    TModelviewMode mode;
    glScaled(factors.x, factors.y, factors.z);
}

bool PushMatrix() {
    GLint depth = 0;
    GLint most = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &most);
    // The depth counts the current matrix: with a limit of 32, 31 pushes succeed and the next is
    // refused before GL raises an overflow error.
    if (depth >= most) {
        return false;
    }
    TModelviewMode mode;
    glPushMatrix();
    return true;
}

bool PopMatrix() {
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // Depth 1 is the bottom matrix, which GL cannot pop.
    if (depth <= 1) {
        return false;
    }
    TModelviewMode mode;
    glPopMatrix();
    return true;
}

void SetColor(const TColor& colour) {
    const GLfloat rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    glColor4fv(rgba);
    MatteMaterial(rgba);
}

void SetClearColor(const TColor& colour) {
    GLfloat previous[4] = {};
    // glClearColor sets all four components at once, so the alpha to keep must be fetched first.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    glClearColor(colour.r, colour.g, colour.b, previous[3]);
}

void LightOn(const TVec3& position) {
    // The position goes through the modelview matrix now, whatever the matrix mode.
    const GLfloat at[4] = {static_cast<GLfloat>(position.x), static_cast<GLfloat>(position.y),
                           static_cast<GLfloat>(position.z), 1};
    glLightfv(GL_LIGHT0, GL_POSITION, at);
    glLightfv(GL_LIGHT0, GL_AMBIENT, kBlack);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, kWhite);
    glLightfv(GL_LIGHT0, GL_SPECULAR, kWhite);
    // A cutoff of 180 shines in all directions, and factors 1, 0, 0 give 1 / (1 + 0 + 0), the same
    // brightness at any distance.
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180);
    glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1);
    glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0);
    glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    GLfloat current[4] = {};
    // Lighting ignores the current colour unless colour material is on, so a colour set by plain
    // glColor calls is copied into the material.
    glGetFloatv(GL_CURRENT_COLOR, current);
    MatteMaterial(current);
}

void LightsOff() {
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_NORMALIZE);
}

void FogOn(const TColor& colour, double start, double end) {
    const GLfloat rgba[4] = {colour.r, colour.g, colour.b, 1};
    // With start 10 and end 30, a point at 15 keeps (30 - 15) / (30 - 10) = 0.75 of its own
    // colour.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, static_cast<GLfloat>(start));
    glFogf(GL_FOG_END, static_cast<GLfloat>(end));
    glFogfv(GL_FOG_COLOR, rgba);
    glEnable(GL_FOG);
}

void FogOff() {
    glDisable(GL_FOG);
}

void ResetState() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    LightsOff();
    FogOff();
    glDisable(GL_BLEND);
    SetColor({});
}

bool DrawOverlay(const TColor& colour) {
    GLint depth = 0;
    GLint most = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &most);
    // Pushing onto a full stack would save nothing, and the pop at the end would then take someone
    // else's entry.
    if (depth >= most) {
        return false;
    }
    // Switches, blending, the current colour and the matrix mode come back with the pop.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
    GLfloat projection[16];
    GLfloat modelview[16];
    // The attribute stack does not hold matrices, so they are copied out and loaded back, which
    // needs no room on the matrix stacks.
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);

    // With the depth test off the quad covers everything and leaves the depth buffer unwritten.
    for (const GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_TEXTURE_2D, GL_FOG, GL_CULL_FACE,
                             GL_ALPHA_TEST, GL_COLOR_MATERIAL, GL_STENCIL_TEST}) {
        glDisable(cap);
    }
    glEnable(GL_BLEND);
    // Opacity 0.25 gives a quarter of the colour plus three quarters of the picture.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With both matrices the identity, the square from -1 to 1 is exactly the viewport.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(colour.r, colour.g, colour.b, colour.a);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();

    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelview);
    // Comes last, because reloading the matrices changes the matrix mode that this restores.
    glPopAttrib();
    return true;
}

} // namespace stagehand
