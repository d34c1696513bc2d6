// Upload of decoded pictures: the GL half of the texture loader.

#include "textures.h"

#include <GL/gl.h>
#include <GL/glu.h>

uint32_t MakeTexture(uint16_t width, uint16_t height, unsigned format, const uint8_t* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Context state, not texture state: stays in force for all texturing afterwards.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Our rows are tightly packed; the default alignment of 4 would skew 24-bit rows whose
    // length is not a multiple of 4 bytes.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool rgba = format == GL_RGBA;
    const GLint built = gluBuild2DMipmaps(GL_TEXTURE_2D, rgba ? GL_RGBA : 3, width, height,
                                          rgba ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (built != 0) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

uint32_t MakeTexture(const TPicture& picture) {
    return MakeTexture(static_cast<uint16_t>(picture.width), static_cast<uint16_t>(picture.height),
                       picture.channels == 4 ? GL_RGBA : GL_RGB, picture.pixels.data());
}
