/*
 * Turns OpenGL frames drawn through plug-ins into one side-by-side PNG. A TInstance loads a
 * plug-in and passes it times and method calls as text. StartFrame resets the view, the caller
 * draws, and ReadFrame copies the result into a column of a TSheet, which WriteSheet saves. The
 * frame functions need a current OpenGL context.
 */
#include "tools/plugin-pictures/plugin_pictures.h"

#include "tests/support/test_support.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <png.h>

#include <cstdio>
#include <cstring>

namespace plugin_pictures {

TInstance::TInstance(const std::string& plugin, const std::string& name) {
    plugin_.SetID(name);
    plugin_.LoadLibraryFile((testing_support::BuildDir() / "plugins" / plugin).string());
    plugin_.Init("0");
}

void TInstance::operator()(const std::string& method, const std::string& text) const {
    plugin_.Execute(method.c_str());
    plugin_.CallMethod(method, text.c_str());
}

void TInstance::Time(int ms) const {
    plugin_.SetTime(std::to_string(ms).c_str());
}

TSheet::TSheet(int width, int height, int columns)
    : width(width), height(height), columns(columns),
      rgb(static_cast<size_t>(width) * columns * height * 3) {}

void StartFrame(int width, int height) {
    glViewport(0, 0, width, height);
    // gluPerspective multiplies into the current matrix, hence the identity first; modelview mode
    // is selected last so that the caller's transforms land there.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / height, 1.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
}

void ReadFrame(TSheet& sheet, int column, int levels) {
    glFinish();
    const size_t row = static_cast<size_t>(sheet.width) * 3;
    std::vector<unsigned char> rgb(row * sheet.height);
    // Rows are packed without padding; at the default alignment of 4, a width of 150 would take
    // 452 bytes a row instead of 450 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, sheet.width, sheet.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    if (levels < 256) {
        const int top = levels - 1;
        for (unsigned char& c : rgb) {
            // Rounds to the nearest level and spreads the levels back over 0..255: with 16 levels,
            // 100 becomes level 6, then 102. levels must be at least 2, as top is a divisor.
            c = static_cast<unsigned char>((c * top + 127) / 255 * 255 / top);
        }
    }
    const size_t stride = row * sheet.columns;
    for (int y = 0; y < sheet.height; ++y) {
        // GL's rows run from the bottom, PNG's from the top.
        std::memcpy(&sheet.rgb[static_cast<size_t>(sheet.height - 1 - y) * stride +
                               static_cast<size_t>(column) * row],
                    &rgb[static_cast<size_t>(y) * row], row);
    }
}

bool WriteSheet(const TSheet& sheet, const std::filesystem::path& path, const char* program) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(sheet.width * sheet.columns);
    image.height = static_cast<png_uint_32>(sheet.height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows follow each other without gaps.
    if (png_image_write_to_file(&image, path.c_str(), 0, sheet.rgb.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path.c_str(), image.message);
        return false;
    }
    return true;
}

} // namespace plugin_pictures
