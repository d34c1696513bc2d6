#include "picture_fixtures.h"

#include <cstdio>
#include <jpeglib.h>

namespace picture_fixtures {

namespace {

void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

} // namespace

Rgba Pattern(int x, int y) {
    return {static_cast<uint8_t>(10 + 37 * x), static_cast<uint8_t>(20 + 53 * y),
            static_cast<uint8_t>(x * 7 + y * 11), static_cast<uint8_t>(100 + x + 3 * y)};
}

std::vector<uint8_t> ExpectedPixels(int width, int height, int channels, const PixelFn& fn) {
    std::vector<uint8_t> out;
    for (int row = 0; row < height; ++row) {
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

std::string MakeBmp(const BmpSpec& spec) {
    std::string info;
    Put32(info, spec.headerSize);
    Put32(info, static_cast<uint32_t>(spec.width));
    Put32(info, static_cast<uint32_t>(spec.height));
    Put16(info, 1);
    Put16(info, spec.bitsPerPixel);
    Put32(info, spec.compression);
    Put32(info, spec.imageSize);
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, spec.coloursUsed);
    Put32(info, 0);
    for (uint32_t m : spec.masks) {
        Put32(info, m);
    }
    info.resize(std::max<size_t>(info.size(), spec.headerSize), '\0');
    const uint32_t offset =
        static_cast<uint32_t>(14 + info.size() + spec.palette.size() + spec.gap);
    std::string file = "BM";
    Put32(file, static_cast<uint32_t>(offset + spec.pixels.size()));
    Put32(file, 0);
    Put32(file, offset);
    file += info;
    file.append(spec.palette.begin(), spec.palette.end());
    file.append(spec.gap, '\x55');
    file.append(spec.pixels.begin(), spec.pixels.end());
    return file;
}

std::vector<uint8_t> TrueColourRows(int width, int height, int bitsPerPixel, bool topDown,
                                    const PixelFn& fn) {
    std::vector<uint8_t> out;
    const int bytes = bitsPerPixel / 8;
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

std::string MakeTga(const TgaSpec& spec) {
    std::string file;
    file += static_cast<char>(spec.id.size());
    file += static_cast<char>(spec.colourMapType);
    file += static_cast<char>(spec.imageType);
    file.append(9, '\0');
    Put16(file, spec.width);
    Put16(file, spec.height);
    file += static_cast<char>(spec.depth);
    file += static_cast<char>(spec.descriptor);
    file += spec.id;
    file.append(spec.data.begin(), spec.data.end());
    return file;
}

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

std::string MakeJpeg(int width, int height, int components, const PixelFn& fn) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba c = fn(x, y);
            if (components == 1) {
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
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

} // namespace picture_fixtures
