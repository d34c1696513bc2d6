/*
 * Sets fixed-function GL state for a scene: the view and transforms, colour and material, lights,
 * fog, clip planes and a full-viewport overlay. The state lives in the current GL context, so one
 * must be current for every call, and the order of calls matters: transforms build on the matrix
 * that LoadView put there, and a light is placed by the matrix of the moment. Colour is kept both
 * as the current colour and as the material, so that it holds with lighting on or off. ResetState
 * puts these switches and colours back through the same functions, but leaves the matrices alone.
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
    // Runs at the end of the caller's scope, after its matrix call, so that call must stay inside
    // the object's lifetime.
    ~TModelviewMode() {
        if (previous_ != GL_MODELVIEW) {
            glMatrixMode(static_cast<GLenum>(previous_));
        }
    }
    TModelviewMode(const TModelviewMode&) = delete;
    TModelviewMode& operator=(const TModelviewMode&) = delete;

private:
    GLint previous_ = GL_MODELVIEW;
};

const GLfloat kBlack[4] = {0, 0, 0, 1};

// With an exponent of 0 the highlight term is 1 at every angle, which would add the specular
// colour across all lit faces; black switches it off instead. GL takes exponents from 0 to 128.
void ShineMaterial(const TShine& shine) {
    const GLfloat specular[4] = {shine.specular.r, shine.specular.g, shine.specular.b, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shine.exponent > 0 ? specular : kBlack);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shine.exponent);
}

void Material(const GLfloat colour[4], const TShine& shine) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlack);
    ShineMaterial(shine);
}

GLenum Light(int index) {
    return static_cast<GLenum>(GL_LIGHT0 + index);
}

} // namespace

// Replaces the top matrix, so transforms made earlier at this stack level are lost.
void LoadView(const TMatrix& view) {
    TModelviewMode mode;
    glLoadMatrixf(view.data());
}

// Multiplies on the right, as Rotate and Scale do: the transform called last reaches the vertices
// first.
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

// Checks for room first, because a push on a full stack is a GL error and would leave a later
// PopMatrix taking off the wrong matrix.
bool PushMatrix() {
    GLint depth = 0;
    GLint most = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &most);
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
    // The depth counts the current matrix, so 1 means nothing has been pushed.
    if (depth <= 1) {
        return false;
    }
    TModelviewMode mode;
    glPopMatrix();
    return true;
}

// Lighting takes its colour from the material and unlit drawing from the current colour, so both
// are set.
void SetColor(const TColor& colour, const TShine& shine) {
    const GLfloat rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    glColor4fv(rgba);
    Material(rgba, shine);
}

void SetShine(const TShine& shine) {
    ShineMaterial(shine);
}

void SetClearColor(const TColor& colour) {
    GLfloat previous[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    // The clear alpha stays as it was; the alpha in `colour` is not used.
    glClearColor(colour.r, colour.g, colour.b, previous[3]);
}

// For a light fixed in the scene, call this after LoadView; a later change of view does not move
// it until it is set again.
void LightOn(int index, const TVec3& position, const TColor& colour, const TShine& shine) {
    const GLenum light = Light(index);
    // The position goes through the modelview matrix now, whatever the matrix mode.
    const GLfloat at[4] = {static_cast<GLfloat>(position.x), static_cast<GLfloat>(position.y),
                           static_cast<GLfloat>(position.z), 1};
    const GLfloat rgba[4] = {colour.r, colour.g, colour.b, 1};
    glLightfv(light, GL_POSITION, at);
    glLightfv(light, GL_AMBIENT, kBlack);
    glLightfv(light, GL_DIFFUSE, rgba);
    glLightfv(light, GL_SPECULAR, rgba);
    // A cutoff of 180 shines in all directions, and with attenuation 1, 0, 0 the light does not
    // fade with distance.
    glLightf(light, GL_SPOT_CUTOFF, 180);
    glLightf(light, GL_CONSTANT_ATTENUATION, 1);
    glLightf(light, GL_LINEAR_ATTENUATION, 0);
    glLightf(light, GL_QUADRATIC_ATTENUATION, 0);
    glEnable(light);
    glEnable(GL_LIGHTING);
    // Scale also changes the length of normals, which would make lit faces too bright or too dark
    // without this.
    glEnable(GL_NORMALIZE);
    GLfloat current[4] = {};
    // The material is made again from the current colour, so a colour set with a plain glColor
    // call before the light came on also shows under lighting.
    glGetFloatv(GL_CURRENT_COLOR, current);
    Material(current, shine);
}

void LightOff(int index) {
    glDisable(Light(index));
}

void LightsOff() {
    glDisable(GL_LIGHTING);
    for (int i = 0; i < kLights; ++i) {
        glDisable(Light(i));
    }
    glDisable(GL_NORMALIZE);
}

void SetAmbient(const TColor& colour) {
    const GLfloat rgba[4] = {colour.r, colour.g, colour.b, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, rgba);
}

// The fog grows evenly with distance: from 10 to 30, a point at 20 is half fog. `start` and `end`
// must differ.
void FogOn(const TColor& colour, double start, double end) {
    const GLfloat rgba[4] = {colour.r, colour.g, colour.b, 1};
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, static_cast<GLfloat>(start));
    glFogf(GL_FOG_END, static_cast<GLfloat>(end));
    glFogfv(GL_FOG_COLOR, rgba);
    glEnable(GL_FOG);
}

void FogOff() {
    glDisable(GL_FOG);
}

void SetFogColor(const TColor& colour) {
    const GLfloat rgba[4] = {colour.r, colour.g, colour.b, 1};
    glFogfv(GL_FOG_COLOR, rgba);
}

// All zeros is GL's own initial fog colour. Its alpha of 0 also sets it apart from colours set by
// FogOn and SetFogColor, which write alpha 1.
void ForgetFogColor() {
    const GLfloat none[4] = {0, 0, 0, 0};
    glFogfv(GL_FOG_COLOR, none);
}

bool SetClipPlanes(double nearPlane, double farPlane) {
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    // A perspective (gluPerspective, glFrustum) has w = -z; an orthographic one has w = 1.
    if (m[3] != 0 || m[7] != 0 || m[11] != -1 || m[15] != 0) {
        return false;
    }
    // Only the two depth terms change, so the field of view and aspect stay. Near 1 and far 3 give
    // -2 and -3: at z = -1 depth is (2 - 3) / 1 = -1, at z = -3 it is (6 - 3) / 3 = 1. The planes
    // must differ.
    m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    m[14] = 2 * farPlane * nearPlane / (nearPlane - farPlane);
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(m);
    glMatrixMode(static_cast<GLenum>(mode));
    return true;
}

void ResetState() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    LightsOff();
    SetAmbient(kDefaultAmbient);
    FogOff();
    ForgetFogColor();
    glDisable(GL_BLEND);
    SetColor({}, {});
}

bool DrawOverlay(const TColor& colour) {
    GLint depth = 0;
    GLint most = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &most);
    if (depth >= most) {
        return false;
    }
    // Switches, blending, the current colour and the matrix mode come back with the pop.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
    // The attribute stack does not hold matrices, so they are copied here. Pushing them would need
    // a free slot on the projection stack, which may be only 2 deep.
    GLfloat projection[16];
    GLfloat modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);

    // Each of these could hide or recolour the square. With the depth test off, depth is not
    // written either, so later drawing is not blocked by it.
    for (const GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_TEXTURE_2D, GL_FOG, GL_CULL_FACE,
                             GL_ALPHA_TEST, GL_COLOR_MATERIAL, GL_STENCIL_TEST}) {
        glDisable(cap);
    }
    glEnable(GL_BLEND);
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
    // The pop comes last because loading the matrices back changes the matrix mode, which it
    // restores.
    glPopAttrib();
    return true;
}

} // namespace stagehand
