/* glow: a plug-in in C. "fill r,g,b" clears the picture to that colour (components 0 to 1). */
#include "quorin_plugin.h"

#include <GL/gl.h>
#include <stdio.h>

/* Not marked QUORIN_EXPORT, so hidden: the tests check that the library does not export it. */
int GlowReadColour(const char* text, float rgb[3]) {
    return sscanf(text, "%f,%f,%f", &rgb[0], &rgb[1], &rgb[2]) == 3;
}

QUORIN_EXPORT void fill(const char* colour) {
    float rgb[3];
    if (GlowReadColour(colour, rgb)) {
        glClearColor(rgb[0], rgb[1], rgb[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}
