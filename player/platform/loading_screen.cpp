#include "player/platform/loading_screen.h"

#include "common/gl_version.h"
#include "player/platform/text_font.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kOverlayWidth = 800;
constexpr int32_t kOverlayHeight = 600;
// The trough's inner width, from x 245 to 555: what a full bar covers.
constexpr int32_t kBarFullWidth = 310;

constexpr GLfloat kBackground[3] = {0.0635f, 0.1796f, 0.2226f};

void BackgroundColour() {
    glColor3fv(kBackground);
}

// What the context offers, for state that only exists from some version or with an extension:
// asking for it otherwise would raise a GL error that a plug-in could later read as its own.
class TContextFeatures {
public:
    TContextFeatures() {
        version_ = ParseGLVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        extensions_ = extensions != nullptr ? extensions : "";
    }
    bool AtLeast(int major, int minor) const { return version_.AtLeast(major, minor); }
    bool Has(const char* name) const {
        const size_t length = std::strlen(name);
        for (size_t at = extensions_.find(name); at != std::string::npos;
             at = extensions_.find(name, at + 1)) {
            const bool starts = at == 0 || extensions_[at - 1] == ' ';
            const bool ends = at + length == extensions_.size() || extensions_[at + length] == ' ';
            if (starts && ends) {
                return true;
            }
        }
        return false;
    }

private:
    TGLVersion version_;
    std::string extensions_;
};

bool AnyEnabled(const std::vector<GLenum>& capabilities) {
    return std::any_of(capabilities.begin(), capabilities.end(),
                       [](GLenum capability) { return glIsEnabled(capability) == GL_TRUE; });
}

GLint Integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Whether any texture unit of the fixed-function pipeline has a target enabled.
bool AnyTextureEnabled(const TContextFeatures& features) {
    std::vector<GLenum> targets = {GL_TEXTURE_1D, GL_TEXTURE_2D};
    if (features.AtLeast(1, 2)) {
        targets.push_back(GL_TEXTURE_3D);
    }
    if (features.AtLeast(1, 3)) {
        targets.push_back(GL_TEXTURE_CUBE_MAP);
    }
    if (features.AtLeast(3, 1) || features.Has("GL_ARB_texture_rectangle") ||
        features.Has("GL_NV_texture_rectangle")) {
        targets.push_back(GL_TEXTURE_RECTANGLE);
    }
    if (!features.AtLeast(1, 3)) {
        return AnyEnabled(targets); // one unit
    }
    const GLint active = Integer(GL_ACTIVE_TEXTURE);
    const GLint units = Integer(GL_MAX_TEXTURE_UNITS);
    bool enabled = false;
    for (GLint unit = 0; unit < units && !enabled; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        enabled = AnyEnabled(targets);
    }
    glActiveTexture(static_cast<GLenum>(active));
    return enabled;
}

// Whether a fragment at depth 0 in the overlay passes the depth test against the cleared depth.
bool OverlayPassesDepthTest() {
    if (glIsEnabled(GL_DEPTH_TEST) == GL_FALSE) {
        return true;
    }
    GLfloat range[2] = {0.0f, 1.0f};
    glGetFloatv(GL_DEPTH_RANGE, range);
    GLfloat cleared = 1.0f;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &cleared);
    // The quad's window depth is halfway through the depth range; both values are stored in a
    // fixed-point depth buffer, so they must lie well apart for the comparison to be certain.
    const double depth = (static_cast<double>(range[0]) + range[1]) / 2.0;
    constexpr double kApart = 1.0 / 65536.0;
    switch (Integer(GL_DEPTH_FUNC)) {
    case GL_ALWAYS:
        return true;
    case GL_LESS:
    case GL_LEQUAL:
        return depth + kApart < cleared;
    case GL_GREATER:
    case GL_GEQUAL:
        return depth - kApart > cleared;
    case GL_NOTEQUAL:
        return std::abs(depth - cleared) > kApart;
    default:
        return false;
    }
}

} // namespace

bool QuadFillEqualsClear() {
    const TContextFeatures features;
    if (Integer(GL_RENDER_MODE) != GL_RENDER) {
        return false; // feedback or selection: the quad is reported, not drawn
    }
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    if (polygonMode[0] != GL_FILL || polygonMode[1] != GL_FILL) {
        return false;
    }
    if (AnyEnabled({GL_LIGHTING, GL_FOG, GL_BLEND, GL_COLOR_LOGIC_OP, GL_CULL_FACE,
                    GL_POLYGON_STIPPLE, GL_POLYGON_SMOOTH, GL_POLYGON_OFFSET_FILL, GL_ALPHA_TEST,
                    GL_STENCIL_TEST}) ||
        !OverlayPassesDepthTest() || AnyTextureEnabled(features)) {
        return false;
    }
    for (GLint plane = 0; plane < Integer(GL_MAX_CLIP_PLANES); ++plane) {
        if (glIsEnabled(static_cast<GLenum>(GL_CLIP_PLANE0 + plane)) == GL_TRUE) {
            return false;
        }
    }
    if (features.AtLeast(1, 3) && Integer(GL_SAMPLE_BUFFERS) != 0 &&
        glIsEnabled(GL_MULTISAMPLE) == GL_TRUE) {
        return false;
    }
    if (features.AtLeast(1, 4) && glIsEnabled(GL_COLOR_SUM) == GL_TRUE) {
        return false;
    }
    // A query running now would count the quad's pixels or its primitives.
    const struct {
        GLenum target;
        int major, minor; // the version that has it
    } queries[] = {
        {GL_SAMPLES_PASSED, 1, 5}, {GL_PRIMITIVES_GENERATED, 3, 0}, {GL_ANY_SAMPLES_PASSED, 3, 3}};
    for (const auto& q : queries) {
        GLint running = 0;
        if (features.AtLeast(q.major, q.minor)) {
            glGetQueryiv(q.target, GL_CURRENT_QUERY, &running);
        }
        if (running != 0) {
            return false;
        }
    }
    if (features.AtLeast(2, 0) && Integer(GL_CURRENT_PROGRAM) != 0) {
        return false;
    }
    if (features.AtLeast(3, 0) && glIsEnabled(GL_RASTERIZER_DISCARD) == GL_TRUE) {
        return false;
    }
    if ((features.AtLeast(3, 0) || features.Has("GL_ARB_framebuffer_object") ||
         features.Has("GL_EXT_framebuffer_object")) &&
        Integer(GL_FRAMEBUFFER_BINDING) != 0) {
        return false;
    }
    if ((features.AtLeast(3, 0) || features.Has("GL_ARB_framebuffer_sRGB") ||
         features.Has("GL_EXT_framebuffer_sRGB")) &&
        glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE) {
        return false;
    }
    // Programs and per-pixel stages from extensions, each only where the context has it.
    const struct {
        const char* extension;
        GLenum capability;
    } extras[] = {{"GL_ARB_vertex_program", GL_VERTEX_PROGRAM_ARB},
                  {"GL_NV_vertex_program", GL_VERTEX_PROGRAM_ARB},
                  {"GL_ARB_fragment_program", GL_FRAGMENT_PROGRAM_ARB},
                  {"GL_NV_fragment_program", GL_FRAGMENT_PROGRAM_NV},
                  {"GL_ATI_fragment_shader", GL_FRAGMENT_SHADER_ATI},
                  {"GL_NV_register_combiners", GL_REGISTER_COMBINERS_NV},
                  {"GL_NV_texture_shader", GL_TEXTURE_SHADER_NV},
                  {"GL_EXT_depth_bounds_test", GL_DEPTH_BOUNDS_TEST_EXT}};
    for (const auto& extra : extras) {
        if (features.Has(extra.extension) && glIsEnabled(extra.capability) == GL_TRUE) {
            return false;
        }
    }
    return true;
}

void BeginOverlay() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, kOverlayWidth, kOverlayHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void EndOverlay() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void DrawRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2i(x, y);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2i(x + width, y);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2i(x + width, y + height);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2i(x, y + height);
    glEnd();
}

int32_t LoadingBarWidth(int32_t progress) {
    // 310 * progress / 100, exact in double; nearbyint rounds halves to even.
    return static_cast<int32_t>(
        std::nearbyint(static_cast<double>(progress) * kBarFullWidth / 100.0));
}

void DrawLoadingScreenPicture(int32_t progress, const TTextFont& font,
                              const std::function<void()>& present, int32_t windowWidth,
                              int32_t windowHeight, TBackgroundFill fill) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const bool window = windowWidth > 0 && windowHeight > 0;
    bool clearedToBackground = false;
    if (window) {
        glViewport(0, 0, windowWidth, windowHeight);
        // The quad covers the viewport, the clear the framebuffer: the same pixels only while
        // the viewport is the whole window (a framebuffer object bound is ruled out below).
        GLint set[4] = {};
        glGetIntegerv(GL_VIEWPORT, set);
        const bool wholeWindow =
            set[0] == 0 && set[1] == 0 && set[2] == windowWidth && set[3] == windowHeight;
        if (fill == TBackgroundFill::Fastest && wholeWindow && QuadFillEqualsClear()) {
            GLfloat clearColour[4] = {};
            glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
            glClearColor(kBackground[0], kBackground[1], kBackground[2], 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
            clearedToBackground = true;
        }
    }
    if (!clearedToBackground) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    glLoadIdentity();
    glDepthMask(GL_FALSE);
    BeginOverlay();

    // The background takes whatever blending, lighting and texturing a plug-in left on; when
    // none of that is on, the clear above has already given it.
    BackgroundColour();
    if (!clearedToBackground) {
        DrawRect(0, 0, kOverlayWidth, kOverlayHeight);
    }
    if (window) {
        const double scale = std::min({1.0, static_cast<double>(windowWidth) / kOverlayWidth,
                                       static_cast<double>(windowHeight) / kOverlayHeight});
        const auto width = static_cast<int32_t>(std::lround(kOverlayWidth * scale));
        const auto height = static_cast<int32_t>(std::lround(kOverlayHeight * scale));
        glViewport((windowWidth - width) / 2, (windowHeight - height) / 2, width, height);
    }

    glColor3f(1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    PrintAt(font, "Loading...", 241.0f, 330.0f);

    glColor3f(1.0f, 1.0f, 1.0f);
    DrawRect(241, 284, 318, 32); // frame
    glColor3f(0.0f, 0.0f, 0.0f);
    DrawRect(243, 286, 314, 28); // trough
    BackgroundColour();
    DrawRect(245, 288, LoadingBarWidth(progress), 24); // bar

    glColor3f(1.0f, 1.0f, 1.0f);
    glDepthMask(GL_TRUE);
    EndOverlay();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glFlush();
    if (present) {
        present();
    }
}
