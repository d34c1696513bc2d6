/*
 * Builds small BMP, TGA, JPEG and PNG files in memory from a function that gives the colour at (x,
 * y), with y counted from the top. ExpectedPixels turns the same function into the bottom-up RGB
 * or RGBA bytes to compare a decoded picture with. For BMP and TGA, the row builders make the
 * pixel data and the Make functions wrap it in headers taken from a layout; JPEG and PNG go
 * through libjpeg and libpng. The Claim functions and RunLengthBomb make files whose stated size
 * is large for the bytes they hold.
 */
#include "picture_fixtures.h"

#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace picture_fixtures {

namespace {

// Low byte first, as BMP and TGA store numbers: 0x1234 becomes 34 12. Fields are appended, so the
// order of calls is the file's layout.
void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

} // namespace

// Red depends on x alone and green on y alone, so a mirrored, flipped or shifted picture shows up.
// Values wrap at 256: at (7, 5) red is 269 - 256 = 13, green 285 - 256 = 29, blue 104 and alpha
// 122.
Rgba Pattern(int x, int y) {
    return {static_cast<uint8_t>(10 + 37 * x), static_cast<uint8_t>(20 + 53 * y),
            static_cast<uint8_t>(x * 7 + y * 11), static_cast<uint8_t>(100 + x + 3 * y)};
}

std::vector<uint8_t> ExpectedPixels(int width, int height, int channels, const PixelFn& fn) {
    std::vector<uint8_t> out;
    for (int row = 0; row < height; ++row) {
        // Output row 0 is the bottom of the picture: with height 3 the rows come from y = 2, 1, 0.
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            Rgba c = fn(x, y);
            out.insert(out.end(), {c.r, c.g, c.b});
            if (channels == 4) {
                out.push_back(c.a);
            }
        }
    }
    return out;
}

// Fields are written as the layout gives them and not checked against the palette or pixels, so a
// test can describe a header that contradicts its data.
std::string MakeBmp(const BmpLayout& layout) {
    std::string info;
    Put32(info, layout.headerSize);
    Put32(info, static_cast<uint32_t>(layout.width));
    // A negative height, BMP's sign for top-down rows, goes out as two's complement: -2 becomes
    // 0xFFFFFFFE.
    Put32(info, static_cast<uint32_t>(layout.height));
    Put16(info, 1);
    Put16(info, layout.bitsPerPixel);
    Put32(info, layout.compression);
    Put32(info, layout.imageSize);
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, layout.coloursUsed);
    Put32(info, 0);
    for (uint32_t m : layout.masks) {
        Put32(info, m);
    }
    // The fields above take 40 bytes, plus 4 for each mask. A longer header is filled up with
    // zeros; a shorter headerSize cuts nothing off. Three masks with headerSize 40 give 52 bytes,
    // so without palette or gap the pixels start at 14 + 52 = 66.
    info.resize(std::max<size_t>(info.size(), layout.headerSize), '\0');
    const uint32_t offset =
        static_cast<uint32_t>(14 + info.size() + layout.palette.size() + layout.gap);
    std::string file = "BM";
    Put32(file, static_cast<uint32_t>(offset + layout.pixels.size()));
    Put32(file, 0);
    Put32(file, offset);
    file += info;
    file.append(layout.palette.begin(), layout.palette.end());
    // Filled with a non-zero byte, so a reader that ignores the pixel offset and goes on straight
    // after the palette gets visibly wrong colours.
    file.append(layout.gap, '\x55');
    file.append(layout.pixels.begin(), layout.pixels.end());
    return file;
}

std::vector<uint8_t> TrueColourRows(int width, int height, int bitsPerPixel, bool topDown,
                                    const PixelFn& fn) {
    std::vector<uint8_t> out;
    const int bytes = bitsPerPixel / 8;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and a stride
    // of (15 + 3) / 4 * 4 = 16.
    const size_t stride = (static_cast<size_t>(width) * bytes + 3) / 4 * 4;
    for (int i = 0; i < height; ++i) {
        const int y = topDown ? i : height - 1 - i;
        size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            Rgba c = fn(x, y);
            out.insert(out.end(), {c.b, c.g, c.r});
            if (bytes == 4) {
                out.push_back(c.a);
            }
        }
        out.resize(start + stride, 0);
    }
    return out;
}

std::string MakeTga(const TgaLayout& layout) {
    std::string file;
    // The length field is one byte, so an id may have at most 255 bytes.
    file += static_cast<char>(layout.id.size());
    file += static_cast<char>(layout.colourMapType);
    file += static_cast<char>(layout.imageType);
    // Colour map specification (5 bytes) and the x and y origin (4), all zero. The whole header
    // comes to 18 bytes.
    file.append(9, '\0');
    Put16(file, layout.width);
    Put16(file, layout.height);
    file += static_cast<char>(layout.depth);
    file += static_cast<char>(layout.descriptor);
    file += layout.id;
    file.append(layout.data.begin(), layout.data.end());
    return file;
}

// Blue first as in TrueColourRows, but TGA rows follow each other without padding.
std::vector<uint8_t> TgaPixels(int width, int height, int depth, bool topDown, const PixelFn& fn) {
    std::vector<uint8_t> out;
    for (int i = 0; i < height; ++i) {
        const int y = topDown ? i : height - 1 - i;
        for (int x = 0; x < width; ++x) {
            Rgba c = fn(x, y);
            out.insert(out.end(), {c.b, c.g, c.r});
            if (depth == 32) {
                out.push_back(c.a);
            }
        }
    }
    return out;
}

std::string MakeJpeg(int width, int height, int components, const PixelFn& fn, bool progressive) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // The standard handler ends the process on a fatal libjpeg error, so there is no failure to
    // return from here.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Needs in_color_space, and resets quality, sampling and scan settings, so those must be
    // chosen after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c) {
        // The default for colour halves the chroma resolution, which would blur neighbouring
        // pixels of a pattern. One sample per pixel in each component, with quality 100, keeps the
        // loss small.
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    if (progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba c = fn(x, y);
            if (components == 1) {
                // A grey picture takes its level from red; green and blue are ignored.
                row[x] = c.r;
            } else {
                row[x * 3] = c.r;
                row[x * 3 + 1] = c.g;
                row[x * 3 + 2] = c.b;
            }
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    // `buffer` and `size` are final once jpeg_finish_compress has flushed. libjpeg allocated the
    // buffer with malloc and leaves freeing it to the caller.
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Rewrites the size in the frame header and leaves the compressed data as it was, so the claim and
// the content disagree.
std::string ClaimJpegSize(std::string jpeg, uint16_t width, uint16_t height) {
    // Markers from the start: FF xx, then a 16-bit big-endian length for the segments with one.
    for (size_t i = 2; i + 9 < jpeg.size();) {
        if (static_cast<uint8_t>(jpeg[i]) != 0xFF) {
            break;
        }
        // C0 is a baseline frame and C2 a progressive one, the two kinds MakeJpeg can ask for.
        const auto marker = static_cast<uint8_t>(jpeg[i + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            // length (2), precision (1), height (2), width (2)
            jpeg[i + 5] = static_cast<char>(height >> 8);
            jpeg[i + 6] = static_cast<char>(height & 0xFF);
            jpeg[i + 7] = static_cast<char>(width >> 8);
            jpeg[i + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
        const size_t length = static_cast<size_t>(static_cast<uint8_t>(jpeg[i + 2]) << 8 |
                                                  static_cast<uint8_t>(jpeg[i + 3]));
        // The length counts its own two bytes but not the marker. A first segment with length
        // bytes 00 10 moves i from 2 to 2 + 2 + 16 = 20.
        i += 2 + length;
    }
    return {}; // no frame header: not a JPEG from MakeJpeg
}

std::string MakePng(int width, int height, int channels, const PixelFn& fn) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba p = fn(x, y);
            rows.insert(rows.end(), {p.r, p.g, p.b});
            if (channels == 4) {
                rows.push_back(p.a);
            }
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Without a target buffer, libpng just reports the size needed; the second call writes. A row
    // stride of 0 means tightly packed rows, top row first.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rows.data(), 0, nullptr) == 0) {
        return {};
    }
    std::string png(size, '\0');
    if (png_image_write_to_memory(&image, png.data(), &size, 0, rows.data(), 0, nullptr) == 0) {
        return {};
    }
    png.resize(size);
    return png;
}

std::string ClaimPngSize(std::string png, uint32_t width, uint32_t height) {
    // Signature (8), then IHDR: length (4), "IHDR", width (4), height (4), 5 more bytes, CRC.
    if (png.size() < 33 || png.compare(12, 4, "IHDR") != 0) {
        return {};
    }
    for (int i = 0; i < 4; ++i) {
        // Big-endian, unlike Put32: a width of 65536 is stored as 00 01 00 00.
        png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    // The checksum covers the chunk's type and its 13 data bytes, 17 from offset 12, and so is
    // stored at 29. Left stale, it would get the file refused for the checksum and not for its
    // size.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    return png;
}

// Each 4-byte packet stands for up to 128 pixels of one colour. 300 pixels make runs of 128, 128
// and 44, with first bytes FF, FF and AB: 12 bytes in all. Runs are cut from the total, so they
// may cross row ends.
std::string RunLengthBomb(uint16_t width, uint16_t height) {
    // Widened first, since 65535 * 65535 does not fit in an int.
    const uint64_t pixels = uint64_t{width} * height;
    std::vector<uint8_t> packets;
    packets.reserve((pixels + 127) / 128 * 4);
    for (uint64_t left = pixels; left > 0;) {
        const uint64_t run = left < 128 ? left : 128;
        packets.insert(packets.end(), {static_cast<uint8_t>(0x80 | (run - 1)), 10, 20, 30});
        left -= run;
    }
    return MakeTga({.imageType = 10, .width = width, .height = height, .data = packets});
}

} // namespace picture_fixtures
