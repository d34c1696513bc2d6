// stb_image, compiled once for the cross-check. Test-only: never linked into the product.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO_WARNINGS
#include <stb/stb_image.h>
