// Reading texture pictures from files or the resource store, with the loader's messages.

#include "texture_decode.h"

#include "common/message.h"
#include "common/paths.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace {

enum class TFileRead { Ok, Missing, Unreadable };

// The whole file at `path`. Missing: nothing there to open; Unreadable: it exists but could
// not be opened or read (a folder, no permission).
TFileRead ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return TFileRead::Missing;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        return errno == ENOENT ? TFileRead::Missing : TFileRead::Unreadable;
    }
    bytes.clear();
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return std::ferror(file.get()) ? TFileRead::Unreadable : TFileRead::Ok;
}

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// The bytes of a picture: a resource's block or the file's contents.
struct TSource {
    const std::vector<uint8_t>* bytes = nullptr;
    std::vector<uint8_t> fileBytes;
};

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EndsWithNoCase(const std::string& name, const char* ext) {
    const std::string e(ext);
    if (name.size() < e.size()) {
        return false;
    }
    for (size_t i = 0; i < e.size(); ++i) {
        if (AsciiUpper(name[name.size() - e.size() + i]) != e[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ReadBmpPicture(const std::string& name, bool fromResource, TPicture& out) {
    TSource src;
    if (fromResource) {
        src.bytes = FindTextureResource(TextureResourceName(name), "BMP");
        if (src.bytes == nullptr) {
            ShowMessage("File not found in resource - " + name, "BMP Texture");
            return false;
        }
    } else {
        if (ReadWholeFile(HostPath(name), src.fileBytes) != TFileRead::Ok) {
            ShowMessage("Error opening " + name, "BMP Unit");
            return false;
        }
        src.bytes = &src.fileBytes;
    }
    switch (DecodeBmp(src.bytes->data(), src.bytes->size(), out)) {
    case TBmpResult::Ok:
        return true;
    case TBmpResult::ShortPalette:
        ShowMessage(fromResource ? "Unable to read from resource - " + name
                                 : "Error reading palette",
                    "BMP Unit");
        return false;
    case TBmpResult::ShortHeader:
    case TBmpResult::ShortPixels:
        ShowMessage(fromResource ? "Unable to read from resource - " + name
                                 : "Error reading bitmap data",
                    "BMP Unit");
        return false;
    case TBmpResult::Unsupported:
        break;
    }
    ShowMessage("Error reading bitmap data", "BMP Unit");
    return false;
}

bool ReadJpegPicture(const std::string& name, bool fromResource, TPicture& out) {
    TSource src;
    if (fromResource) {
        src.bytes = FindTextureResource(TextureResourceName(name), "JPEG");
        if (src.bytes == nullptr) {
            ShowMessage("File not found in resource - " + name, "JPG Texture");
            return false;
        }
    } else {
        if (ReadWholeFile(HostPath(name), src.fileBytes) != TFileRead::Ok) {
            ShowMessage("Couldn't load JPG - " + Quoted(name), "BMP Unit");
            return false;
        }
        src.bytes = &src.fileBytes;
    }
    if (!DecodeJpeg(src.bytes->data(), src.bytes->size(), out)) {
        ShowMessage((fromResource ? "Couldn't load JPG Resource - " : "Couldn't load JPG - ") +
                        Quoted(name),
                    "BMP Unit");
        return false;
    }
    return true;
}

bool ReadTgaPicture(const std::string& name, bool fromResource, TPicture& out) {
    TSource src;
    if (fromResource) {
        src.bytes = FindTextureResource(TextureResourceName(name), "TGA");
        if (src.bytes == nullptr) {
            ShowMessage("File not found in resource - " + name, "TGA Texture");
            return false;
        }
    } else {
        switch (ReadWholeFile(HostPath(name), src.fileBytes)) {
        case TFileRead::Ok:
            break;
        case TFileRead::Missing:
            ShowMessage("File not found  - " + name, "TGA Texture");
            return false;
        case TFileRead::Unreadable:
            ShowMessage("Couldn't read file " + Quoted(name) + ".", "TGA File Error");
            return false;
        }
        src.bytes = &src.fileBytes;
    }
    const std::string couldNotLoad = "Couldn't load " + Quoted(name);
    switch (DecodeTga(src.bytes->data(), src.bytes->size(), out)) {
    case TTgaResult::Ok:
        return true;
    case TTgaResult::BadImageType:
        ShowMessage(couldNotLoad + ". Only 24 and 32bit TGA supported.", "TGA File Error");
        return false;
    case TTgaResult::ColourMapped:
        ShowMessage(couldNotLoad + ". Colormapped TGA files not supported.", "TGA File Error");
        return false;
    case TTgaResult::BadDepth:
        ShowMessage(couldNotLoad + ". Only 24 and 32 bit TGA files supported.", "TGA File Error");
        return false;
    case TTgaResult::ShortHeader:
    case TTgaResult::BadSize:
    case TTgaResult::ShortData:
    case TTgaResult::RunOverflow:
        break;
    }
    if (fromResource) {
        ShowMessage("Unable to read from resource - " + name, "BMP Unit");
    } else {
        ShowMessage("Couldn't read file " + Quoted(name) + ".", "TGA File Error");
    }
    return false;
}

bool LoadPicture(const std::string& name, bool fromResource, TPicture& out) {
    if (EndsWithNoCase(name, ".BMP")) {
        return ReadBmpPicture(name, fromResource, out);
    }
    if (EndsWithNoCase(name, ".JPG")) {
        return ReadJpegPicture(name, fromResource, out);
    }
    if (EndsWithNoCase(name, ".TGA")) {
        return ReadTgaPicture(name, fromResource, out);
    }
    return false;
}
