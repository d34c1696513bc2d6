// A version as OpenGL reports it (GL_VERSION, GL_SHADING_LANGUAGE_VERSION): "4.5 (Compatibility
// Profile) Mesa 22.3.6", "OpenGL ES 3.2 Mesa ...", "1.30". Read from the text alone, so that it
// needs no GL and can be tested; the caller asks glGetString.
#pragma once

#include <cctype>

struct TGLVersion {
    int Major = 0;
    int Minor = 0;
    bool AtLeast(int major, int minor) const {
        return Major > major || (Major == major && Minor >= minor);
    }
};

// The first "MAJOR.MINOR" of `text` (anything before the first digit, such as "OpenGL ES ",
// is skipped; the minor's digits are taken whole: "1.30" is 1 and 30). 0.0 when `text` is null
// or holds no such number.
inline TGLVersion ParseGLVersion(const char* text) {
    TGLVersion version;
    if (text == nullptr) {
        return version;
    }
    while (*text != '\0' && std::isdigit(static_cast<unsigned char>(*text)) == 0) {
        ++text;
    }
    int major = 0;
    bool digits = false;
    for (; std::isdigit(static_cast<unsigned char>(*text)) != 0; ++text) {
        major = major * 10 + (*text - '0');
        digits = true;
    }
    if (!digits || *text != '.' || std::isdigit(static_cast<unsigned char>(text[1])) == 0) {
        return version;
    }
    int minor = 0;
    for (++text; std::isdigit(static_cast<unsigned char>(*text)) != 0; ++text) {
        minor = minor * 10 + (*text - '0');
    }
    version.Major = major;
    version.Minor = minor;
    return version;
}
