// Frames and passes: what each frame starts with, and one shader drawn over the picture or
// into its buffer.
#include "passes.h"

#include "channels.h"
#include "gl_program.h"
#include "shader_load.h"
#include "version_memory.h"

#include <string>
#include <utility>
#include <vector>

namespace shaderbox {

namespace {

// The source is whichever framebuffer is bound for drawing at the call, so BeginFrame runs this
// before any pass has bound a buffer of its own.
void CopyPrevious() {
    int width = 0, height = 0;
    PictureSize(width, height);
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    CopyFramebuffer(static_cast<GLuint>(draw), GL_FRONT, width, height, state.previous);
}

// Tells the player which passes GL may still be running.
void SetBusy(const std::string& what) {
    if (!Playing() || Host()->set_busy == nullptr) {
        return;
    }
    std::string text;
    std::vector<std::pair<GLsync, std::string>> running;
    for (auto& [fence, passWhat] : state.drawing) {
        // A timeout of 0 polls without waiting. Only GL_TIMEOUT_EXPIRED keeps a pass in the list;
        // any other answer deletes the fence, which must then not stay in state.drawing, hence the
        // rebuilt list.
        if (glClientWaitSync(fence, 0, 0) == GL_TIMEOUT_EXPIRED) {
            running.emplace_back(fence, passWhat);
            text += (text.empty() ? "" : "; ") + passWhat;
        } else {
            glDeleteSync(fence);
        }
    }
    state.drawing = running;
    if (!what.empty()) {
        text += (text.empty() ? "" : "; ") + what;
    }
    Host()->set_busy(text.empty() ? nullptr : text.c_str());
}

} // namespace

void BeginFrame() {
    const int64_t frame = FrameIndex();
    // Later calls within one frame stop here, so the clock, the clearing and the reloads happen
    // once however often a frame calls this.
    if (frame == state.frame) {
        return;
    }
    // Going from frame 100 to 40 counts as fresh and gives a delta of 0; going from 100 to 101
    // gives the time between them.
    const bool fresh = frame == 0 || frame < state.frame;
    state.frame = frame;
    const double now = TimeMs();
    state.deltaMs = fresh ? 0 : now - state.timeMs;
    state.timeMs = now;
    // The passes of the last frame are done: it was shown.
    SettleTried();
    for (auto& [fence, what] : state.drawing) {
        glDeleteSync(fence);
    }
    state.drawing.clear();
    if (Playing() && Host()->set_busy != nullptr) {
        Host()->set_busy(nullptr);
    }
    if (fresh) {
        // The start or a seek: no history.
        for (auto& [name, buffer] : state.buffers) {
            ClearRenderBuffer(buffer);
        }
        if (state.previous.name != 0) {
            ClearTexture(state.previous, state.previous.width, state.previous.height);
        }
    } else if (state.usesPrevious) {
        CopyPrevious();
    }
    if (RunKind() == QUORIN_RUN_EDIT) {
        ReloadChanged();
    }
}

void Draw(TShader& shader) {
    if (shader.program == 0) {
        return;
    }
    int width = 0, height = 0;
    PictureSize(width, height);
    // Made before the first binding changes, so that its destructor puts the caller's state back
    // on every later way out, the early return for an unready buffer included.
    TSavedState saved;
    TRenderBuffer* buffer = nullptr;
    if (!shader.target.empty()) {
        buffer = &BufferNamed(shader.target);
        if (!ReadyBuffer(*buffer)) {
            return;
        }
        width = buffer->width;
        height = buffer->height;
    }
    // The copy has the picture's size even when the pass draws into a buffer, since it comes from
    // the framebuffer the caller had bound.
    if (ReadsFrame(shader)) {
        int pw = 0, ph = 0;
        PictureSize(pw, ph);
        CopyFramebuffer(saved.DrawFramebuffer(), GL_BACK, pw, ph, state.frameCopy);
    }
    for (const TChannelSource& source : shader.channels) {
        if (source.kind == TSourceKind::Buffer) {
            ReadyBuffer(BufferNamed(source.name));
        }
    }
    glUseProgram(shader.program);
    FeedUniforms(shader, width, height);
    if (buffer != nullptr) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, buffer->BackFramebuffer());
    }
    const std::string what = shader.file + " (draw " + shader.name + ")";
    // Named before the draw call, so the player already knows the pass if GL blocks inside it.
    SetBusy(what);
    const TPassBlend blend = shader.blend == TBlend::Add     ? TPassBlend::Add
                             : shader.blend == TBlend::Alpha ? TPassBlend::Alpha
                                                             : TPassBlend::Replace;
    if (buffer != nullptr && blend != TPassBlend::Replace) {
        // Blending into a buffer adds to what it held: start from its front copy.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, buffer->framebuffers[buffer->front]);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    BeforePass(shader);
    DrawPass(blend, width, height);
    AfterPass(shader);
    if (Playing()) {
        // The fence follows the pass's commands and signals once they are done; a later SetBusy
        // polls it, and BeginFrame drops it at the next frame.
        state.drawing.emplace_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), what);
    }
    if (buffer != nullptr) {
        buffer->Swap();
    }
}

} // namespace shaderbox
