/*
 * Renders pictures into an OpenGL framebuffer object and shows them scaled in the window.
 * CreateOffscreenPicture checks the entry points and size limits, then builds a picture from two
 * renderbuffers; the caller binds it, draws, unbinds it and may have ShowOffscreenPicture blit it
 * to the window. The entry points sit in one table shared by these functions and filled at first
 * use, so a context must be current by then. Only creation tests that the table is complete, so
 * binding and showing rely on an earlier successful creation.
 */
#include "player/shell/offscreen.h"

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
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;

    // One missing entry point counts as having none, so code past this test can call each pointer
    // without checking it.
    bool Complete() const {
        return GenFramebuffers && DeleteFramebuffers && BindFramebuffer &&
               FramebufferRenderbuffer && CheckFramebufferStatus && GenRenderbuffers &&
               DeleteRenderbuffers && BindRenderbuffer && RenderbufferStorage && BlitFramebuffer;
    }
};

// The cast takes its type from the member passed in, so each pointer gets the signature it is
// declared with.
template <typename Function> void Look(Function& function, const char* name) {
    function = reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
}

// Empty (Complete() false) when the context has no framebuffer objects.
const FramebufferFunctions& Functions() {
    // Runs once, at the first call, and the result is kept for the rest of the process, an empty
    // one included.
    static const FramebufferFunctions functions = [] {
        FramebufferFunctions f;
        // GL_MAJOR_VERSION exists only from OpenGL 3.0 on. An older context raises an error and
        // leaves the variable alone, so the 0 set here sends it on to the extension test.
        GLint major = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        // Support is tested before the lookup because some platforms return a non-null address
        // even for functions the context does not support.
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
        Look(f.BlitFramebuffer, "glBlitFramebuffer");
        return f;
    }();
    return functions;
}

// A renderbuffer of `format`, or 0 when this OpenGL cannot make one that size.
GLuint MakeRenderbuffer(const FramebufferFunctions& gl, GLenum format, int32_t width,
                        int32_t height) {
    // Errors stay recorded until they are read, so old ones are drained first; otherwise an
    // earlier failed call, such as the version query on an old context, would be taken for a
    // failed allocation.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    gl.GenRenderbuffers(1, &name);
    gl.BindRenderbuffer(GL_RENDERBUFFER, name);
    gl.RenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    // Both a refused format and a lack of memory show up here. The name is freed at once, so a
    // caller gets either a renderbuffer with storage or 0.
    if (glGetError() != GL_NO_ERROR) {
        gl.DeleteRenderbuffers(1, &name);
        return 0;
    }
    return name;
}

std::string SizeText(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

bool CreateOffscreenPicture(TOffscreenPicture& picture, int32_t width, int32_t height,
                            std::string& error) {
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
    // One limit serves both sides: with renderbuffers up to 16384 and a viewport up to 8192 x 8192
    // it is 8192, and 10000 x 500 is refused.
    const int32_t most = std::min({largest, viewport[0], viewport[1]});
    if (width > most || height > most) {
        error = "this OpenGL renders pictures of at most " + SizeText(most, most) +
                " pixels, not " + SizeText(width, height);
        return false;
    }
    // Built in a local and copied out only on success, so a failure leaves the caller's picture
    // untouched. Whatever `picture` held before is overwritten, not freed: destroy it first.
    TOffscreenPicture made;
    made.Width = width;
    made.Height = height;
    made.Colour = MakeRenderbuffer(gl, GL_RGBA8, width, height);
    // Tries the deepest format first; once one succeeds, Depth is non-zero and the remaining
    // formats are skipped. Without a colour buffer none is tried.
    for (const GLenum depth : {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT16}) {
        if (made.Colour != 0 && made.Depth == 0) {
            made.Depth = MakeRenderbuffer(gl, depth, width, height);
        }
    }
    if (made.Colour != 0 && made.Depth != 0) {
        gl.GenFramebuffers(1, &made.Framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, made.Framebuffer);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                   made.Colour);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                   made.Depth);
        // The check looks at the framebuffer bound now, so it must come before the unbinding,
        // which happens whether or not the status is good.
        const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status == GL_FRAMEBUFFER_COMPLETE) {
            picture = made;
            return true;
        }
    }
    // Also handles a half-made picture, since names that are still 0 are skipped.
    DestroyOffscreenPicture(made);
    error = "this OpenGL cannot make a " + SizeText(width, height) +
            " picture to render into (not enough memory?)";
    return false;
}

void DestroyOffscreenPicture(TOffscreenPicture& picture) {
    const FramebufferFunctions& gl = Functions();
    // The tests for 0 also keep an empty picture from calling through pointers that are null when
    // the context has no framebuffer objects.
    if (picture.Framebuffer != 0) {
        gl.DeleteFramebuffers(1, &picture.Framebuffer);
    }
    for (GLuint* buffer : {&picture.Colour, &picture.Depth}) {
        if (*buffer != 0) {
            gl.DeleteRenderbuffers(1, buffer);
        }
    }
    // Clearing the names makes a second call do nothing.
    picture = TOffscreenPicture{};
}

// Sets no viewport: the caller must match it to the picture's size. An empty picture has name 0,
// which binds the window's framebuffer.
void BindOffscreenPicture(const TOffscreenPicture& picture) {
    Functions().BindFramebuffer(GL_FRAMEBUFFER, picture.Framebuffer);
}

void UnbindOffscreenPicture() {
    Functions().BindFramebuffer(GL_FRAMEBUFFER, 0);
}

TPictureRect FitPicture(int32_t width, int32_t height, int32_t windowWidth, int32_t windowHeight) {
    TPictureRect rect;
    if (width <= 0 || height <= 0 || windowWidth <= 0 || windowHeight <= 0) {
        return rect;
    }
    // Compared in 64 bits: both products can pass 2^31.
    if (static_cast<int64_t>(windowWidth) * height <= static_cast<int64_t>(windowHeight) * width) {
        // The window is relatively narrower than the picture, so the width fills it: 1920 x 1080
        // in 800 x 600 compares 864000 with 1152000 and gives 800 x 450, with Y at 75.
        rect.Width = windowWidth;
        rect.Height = static_cast<int32_t>(static_cast<int64_t>(windowWidth) * height / width);
    } else {
        // The window is relatively wider, so the height fills it: 800 x 600 in 1920 x 1080 gives
        // 1440 x 1080, with X at 240.
        rect.Height = windowHeight;
        rect.Width = static_cast<int32_t>(static_cast<int64_t>(windowHeight) * width / height);
    }
    rect.X = (windowWidth - rect.Width) / 2;
    rect.Y = (windowHeight - rect.Height) / 2;
    return rect;
}

void ShowOffscreenPicture(const TOffscreenPicture& picture, int32_t windowWidth,
                          int32_t windowHeight) {
    const FramebufferFunctions& gl = Functions();
    const TPictureRect to = FitPicture(picture.Width, picture.Height, windowWidth, windowHeight);
    // glClear obeys both the clear colour and the scissor test, and the blit is clipped by the
    // scissor too, so both are saved and changed before either runs.
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);

    // GL_FRAMEBUFFER sets the drawing and the reading side together. The later GL_READ_FRAMEBUFFER
    // call moves only the reading side, so the blit goes from the picture to the window.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, picture.Framebuffer);
    // Linear filtering is allowed because only colour is copied; a blit that included depth would
    // have to use GL_NEAREST.
    gl.BlitFramebuffer(0, 0, picture.Width, picture.Height, to.X, to.Y, to.X + to.Width,
                       to.Y + to.Height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);

    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (scissor == GL_TRUE) {
        glEnable(GL_SCISSOR_TEST);
    }
}
