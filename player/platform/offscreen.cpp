/*
 * Builds, binds, resolves and shows a framebuffer object that stands in for the window as the
 * drawing target. The entry points come from one table, filled on first use, and creation tests
 * that table before relying on it. Creation tries a multisampled picture with a one-sample copy
 * beside it, then falls back to one sample a pixel. For a frame the order is bind, draw, resolve,
 * show: showing reads the resolved copy of a multisampled picture, so without the resolve it would
 * get stale or undefined pixels. Object names of 0 mean "not made" throughout, which lets cleanup
 * run on a partly built picture.
 */
#include "player/platform/offscreen.h"

#include "common/message.h"

#include <SDL.h>

#include <algorithm>

namespace {

// The framebuffer object entry points, looked up once for the context in use.
struct FramebufferFunctions {
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC RenderbufferStorageMultisample = nullptr;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;

    // One missing entry point counts as none at all, so code that has passed this test can call
    // any pointer without testing it.
    bool Complete() const {
        return GenFramebuffers && DeleteFramebuffers && BindFramebuffer &&
               FramebufferRenderbuffer && CheckFramebufferStatus && GenRenderbuffers &&
               DeleteRenderbuffers && BindRenderbuffer && RenderbufferStorage &&
               RenderbufferStorageMultisample && BlitFramebuffer;
    }
};

// The pointer type is deduced from the member passed in, so the cast always matches the
// declaration of that member.
template <typename Function> void Look(Function& function, const char* name) {
    function = reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
}

// Empty (Complete() false) when the context has no framebuffer objects.
const FramebufferFunctions& Functions() {
    // Filled on the first call and kept for the rest of the process, an empty result included, so
    // the context must already be current by then.
    static const FramebufferFunctions functions = [] {
        FramebufferFunctions f;
        // A context older than 3.0 does not know GL_MAJOR_VERSION: the query raises an error and
        // leaves the 0 in place, and the extension then decides. The support test comes before the
        // lookups because a non-null address does not prove that the context supports the
        // function.
        GLint major = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        if (major < 3 && SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object") == SDL_FALSE) {
            return f;
        }
        Look(f.GenFramebuffers, "glGenFramebuffers");
        Look(f.DeleteFramebuffers, "glDeleteFramebuffers");
        Look(f.BindFramebuffer, "glBindFramebuffer");
        Look(f.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
        Look(f.CheckFramebufferStatus, "glCheckFramebufferStatus");
        Look(f.GenRenderbuffers, "glGenRenderbuffers");
        Look(f.DeleteRenderbuffers, "glDeleteRenderbuffers");
        Look(f.BindRenderbuffer, "glBindRenderbuffer");
        Look(f.RenderbufferStorage, "glRenderbufferStorage");
        Look(f.RenderbufferStorageMultisample, "glRenderbufferStorageMultisample");
        Look(f.BlitFramebuffer, "glBlitFramebuffer");
        return f;
    }();
    return functions;
}

// A renderbuffer of `format` with `samples` samples a pixel (0: one), or 0 when this OpenGL
// cannot make one that size.
GLuint MakeRenderbuffer(const FramebufferFunctions& gl, GLenum format, int32_t width,
                        int32_t height, int32_t samples) {
    // Errors stay queued until read. Older ones, such as that of the version query, are drained
    // first, or the check below would blame them on this allocation.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    gl.GenRenderbuffers(1, &name);
    gl.BindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 0) {
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    } else {
        gl.RenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    }
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    // Running out of memory or an unsupported format shows up only as an error here, and the name
    // has to be freed because it was generated before the storage failed.
    if (glGetError() != GL_NO_ERROR) {
        gl.DeleteRenderbuffers(1, &name);
        return 0;
    }
    return name;
}

// A framebuffer of `colour` and, when not 0, `depth` (attached as depth and stencil when
// `stencil`); 0 when it is not complete.
GLuint MakeFramebuffer(const FramebufferFunctions& gl, GLuint colour, GLuint depth, bool stencil) {
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (depth != 0) {
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER,
                                   stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                   GL_RENDERBUFFER, depth);
    }
    // The status is that of the bound framebuffer, so it is read before unbinding. Unbinding
    // before the test leaves the window's framebuffer bound on success and on failure alike.
    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        gl.DeleteFramebuffers(1, &framebuffer);
        return 0;
    }
    return framebuffer;
}

// The picture drawn into, with `samples` samples a pixel, in `made`: colour, the deepest depth
// buffer with 8 stencil bits, else the deepest depth buffer alone. False, with what it made
// freed, when no combination is complete.
bool MakeDrawnPicture(const FramebufferFunctions& gl, TOffscreenPicture& made, int32_t samples) {
    struct DepthFormat {
        GLenum format;
        bool stencil;
    };
    // Tried from first to last, so 24 bits with stencil win over 32 bits without.
    constexpr DepthFormat kDepths[] = {
        {GL_DEPTH32F_STENCIL8, true},  {GL_DEPTH24_STENCIL8, true},   {GL_DEPTH_COMPONENT32, false},
        {GL_DEPTH_COMPONENT24, false}, {GL_DEPTH_COMPONENT16, false},
    };
    // One colour buffer serves all the depth attempts; it is freed only when the last of them has
    // failed.
    made.Colour = MakeRenderbuffer(gl, GL_RGBA8, made.Width, made.Height, samples);
    if (made.Colour == 0) {
        return false;
    }
    for (const DepthFormat& depth : kDepths) {
        made.Depth = MakeRenderbuffer(gl, depth.format, made.Width, made.Height, samples);
        if (made.Depth == 0) {
            continue;
        }
        made.Framebuffer = MakeFramebuffer(gl, made.Colour, made.Depth, depth.stencil);
        if (made.Framebuffer != 0) {
            made.Samples = samples;
            return true;
        }
        // Freed before the next format is tried, which would otherwise overwrite the name and leak
        // the buffer.
        gl.DeleteRenderbuffers(1, &made.Depth);
        made.Depth = 0;
    }
    gl.DeleteRenderbuffers(1, &made.Colour);
    made.Colour = 0;
    return false;
}

std::string SizeText(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

bool CreateOffscreenPicture(TOffscreenPicture& picture, int32_t width, int32_t height,
                            int32_t samples, std::string& error) {
    const FramebufferFunctions& gl = Functions();
    if (!gl.Complete()) {
        error = "this OpenGL has no framebuffer objects to render " + SizeText(width, height) +
                " pictures into";
        return false;
    }
    GLint largest = 0;
    GLint viewport[2] = {};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // One limit serves both sides: a renderbuffer limit of 16384 with a viewport limit of 16384 x
    // 8192 gives 8192 for width and height alike.
    const int32_t most = std::min({largest, viewport[0], viewport[1]});
    if (width > most || height > most) {
        error = "this OpenGL renders pictures of at most " + SizeText(most, most) +
                " pixels, not " + SizeText(width, height);
        return false;
    }
    GLint mostSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &mostSamples);
    // Asking for 16 samples where 8 are the most gives 8; a negative request gives 0.
    const int32_t wanted = std::clamp<int32_t>(samples, 0, std::max<GLint>(mostSamples, 0));
    // Built in a local, so the caller's picture is untouched on failure. On success its old names
    // are overwritten, not freed: destroy a picture before making it again.
    TOffscreenPicture made;
    made.Width = width;
    made.Height = height;
    // Multisampled with a resolved picture beside it; else, or when that cannot be made, one
    // sample a pixel.
    bool ready = false;
    if (wanted > 0 && MakeDrawnPicture(gl, made, wanted)) {
        made.ResolvedColour = MakeRenderbuffer(gl, GL_RGBA8, width, height, 0);
        made.Resolved =
            made.ResolvedColour != 0 ? MakeFramebuffer(gl, made.ResolvedColour, 0, false) : 0;
        ready = made.Resolved != 0;
        if (!ready) {
            // Destroying resets the size along with the names, so the size is set again for the
            // attempt with one sample.
            DestroyOffscreenPicture(made);
            made.Width = width;
            made.Height = height;
        }
    }
    if (!ready) {
        ready = MakeDrawnPicture(gl, made, 0);
    }
    if (ready) {
        // Reported only when no multisampling is left; getting 4 samples for a requested 8 passes
        // without a message.
        if (samples > 0 && made.Samples == 0) {
            Diagnostic("this OpenGL gives no multisampled pictures: edges are not smoothed");
        }
        picture = made;
        return true;
    }
    DestroyOffscreenPicture(made);
    error = "this OpenGL cannot make a " + SizeText(width, height) +
            " picture to render into (not enough memory?)";
    return false;
}

// Only names other than 0 are deleted, so an empty picture never reaches the function pointers,
// which may be null. The final reset makes a second call harmless.
void DestroyOffscreenPicture(TOffscreenPicture& picture) {
    const FramebufferFunctions& gl = Functions();
    for (GLuint* framebuffer : {&picture.Framebuffer, &picture.Resolved}) {
        if (*framebuffer != 0) {
            gl.DeleteFramebuffers(1, framebuffer);
        }
    }
    for (GLuint* buffer : {&picture.Colour, &picture.Depth, &picture.ResolvedColour}) {
        if (*buffer != 0) {
            gl.DeleteRenderbuffers(1, buffer);
        }
    }
    picture = TOffscreenPicture{};
}

// The pointer is called untested, so CreateOffscreenPicture must have succeeded first. An empty
// picture would bind 0, the window's framebuffer.
void BindOffscreenPicture(const TOffscreenPicture& picture) {
    Functions().BindFramebuffer(GL_FRAMEBUFFER, picture.Framebuffer);
}

void UnbindOffscreenPicture() {
    Functions().BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void ResolveOffscreenPicture(const TOffscreenPicture& picture) {
    if (picture.Samples == 0 || picture.Framebuffer == 0) {
        return;
    }
    const FramebufferFunctions& gl = Functions();
    // A blit is clipped by the scissor box like drawing is.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, picture.Framebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, picture.Resolved);
    // A multisampled source must be copied at its own size, so any scaling waits for
    // ShowOffscreenPicture. Depth and stencil are not resolved.
    gl.BlitFramebuffer(0, 0, picture.Width, picture.Height, 0, 0, picture.Width, picture.Height,
                       GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, picture.Resolved);
    if (scissor == GL_TRUE) {
        glEnable(GL_SCISSOR_TEST);
    }
}

TPictureRect FitPicture(int32_t width, int32_t height, int32_t windowWidth, int32_t windowHeight) {
    TPictureRect rect;
    // An empty rectangle for any size of 0 or less, which also keeps the divisions below from
    // dividing by 0.
    if (width <= 0 || height <= 0 || windowWidth <= 0 || windowHeight <= 0) {
        return rect;
    }
    // Compared in 64 bits: both products can pass 2^31.
    if (static_cast<int64_t>(windowWidth) * height <= static_cast<int64_t>(windowHeight) * width) {
        // The width limits: 1920 x 1080 in a 1280 x 1024 window becomes 1280 x 720, with Y = (1024
        // - 720) / 2 = 152.
        rect.Width = windowWidth;
        rect.Height = static_cast<int32_t>(static_cast<int64_t>(windowWidth) * height / width);
    } else {
        // The height limits: 800 x 600 in a 1920 x 1080 window becomes 1440 x 1080, with X = 240.
        rect.Height = windowHeight;
        rect.Width = static_cast<int32_t>(static_cast<int64_t>(windowHeight) * width / height);
    }
    // Halves round down, so an odd spare pixel ends up on the right or at the top.
    rect.X = (windowWidth - rect.Width) / 2;
    rect.Y = (windowHeight - rect.Height) / 2;
    return rect;
}

void ShowOffscreenPicture(const TOffscreenPicture& picture, int32_t windowWidth,
                          int32_t windowHeight) {
    const FramebufferFunctions& gl = Functions();
    const TPictureRect to = FitPicture(picture.Width, picture.Height, windowWidth, windowHeight);
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // The scissor box would cut both the clear and the blit, leaving old pixels in the bars.
    glDisable(GL_SCISSOR_TEST);

    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Only the read side moves to the picture; the draw side stays on the window, bound above. The
    // source has one sample a pixel, as a scaled blit requires.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, picture.ReadFramebuffer());
    gl.BlitFramebuffer(0, 0, picture.Width, picture.Height, to.X, to.Y, to.X + to.Width,
                       to.Y + to.Height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Reading returns to the window too, so the picture must be bound again before the next frame
    // is drawn into it.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);

    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (scissor == GL_TRUE) {
        glEnable(GL_SCISSOR_TEST);
    }
}
