/*
 * Picks the music file of the working directory and tells sound formats apart by leading bytes or
 * by extension. SniffMusicFile reads the head of a file and hands it to SniffMusic, which tries
 * exact signatures first and the weak MPEG header test last. KindOfName looks at the name alone,
 * and NameFitsKind compares its answer with a kind found from the bytes. No state is kept between
 * calls, and a file that cannot be opened comes out as Unknown.
 */
#include "player/core/audio_file.h"

#include "common/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// The bound is tested before the compare, so a short or empty buffer gives false and no byte past
// `size` is read. The length comes from strlen, so a signature must not contain a zero byte.
bool At(const uint8_t* bytes, size_t size, size_t offset, const char* text) {
    const size_t length = std::strlen(text);
    return offset + length <= size && std::memcmp(bytes + offset, text, length) == 0;
}

// An MPEG audio frame header: 11 sync bits, a layer, and a bit rate and sample rate that exist.
bool MpegFrameAt(const uint8_t* bytes, size_t size, size_t offset) {
    if (offset + 4 > size) {
        return false;
    }
    const uint8_t* h = bytes + offset;
    // Version 1 and layer 0 are reserved values, and bit rate index 15 and sample rate index 3 are
    // invalid. For FF FB 90 the version is 3, the layer bits 1, the bit rate index 9 and the
    // sample rate index 0, so it passes.
    const int version = (h[1] >> 3) & 3;
    const int layer = (h[1] >> 1) & 3;
    const int bitRate = h[2] >> 4;
    const int sampleRate = (h[2] >> 2) & 3;
    return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && version != 1 && layer != 0 && bitRate != 0 &&
           bitRate != 15 && sampleRate != 3;
}

// The four bytes at 1080 of a MOD file: "M.K." and its relatives, "xCHN", "xxCH".
bool ModSignature(const uint8_t* bytes, size_t size) {
    // 1084 is the tag's offset 1080 plus its four bytes, so the compares below stay inside the
    // buffer.
    if (size < 1084) {
        return false;
    }
    const char* tag = reinterpret_cast<const char*>(bytes + 1080);
    static const char* const kTags[] = {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4",
                                        "FLT8", "CD81", "OKTA", "OCTA", "TDZ4"};
    for (const char* known : kTags) {
        if (std::memcmp(tag, known, 4) == 0) {
            return true;
        }
    }
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // "6CHN" matches the first form and "16CH" the second.
    return (digit(tag[0]) && std::memcmp(tag + 1, "CHN", 3) == 0) ||
           (digit(tag[0]) && digit(tag[1]) &&
            (std::memcmp(tag + 2, "CH", 2) == 0 || std::memcmp(tag + 2, "CN", 2) == 0));
}

// Keeps the dot and takes only the last extension: "a.b.OGG" gives ".ogg", and a name without one
// gives an empty string.
std::string LowerExtension(const std::string& fileName) {
    std::string extension = std::filesystem::path(fileName).extension().string();
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

std::string ChooseMusicFile() {
    for (const char* name : kMusicFileNames) {
        std::error_code code;
        // symlink_status does not follow links, so a dangling link counts as present. Only
        // not_found moves on to the next name: another error yields a different type, and the name
        // is still chosen.
        if (std::filesystem::symlink_status(HostPath(name), code).type() !=
            std::filesystem::file_type::not_found) {
            return name;
        }
    }
    return kMusicFileNames[0];
}

TMusicKind SniffMusic(const uint8_t* bytes, size_t size) {
    if (At(bytes, size, 0, "OggS")) {
        // The first page carries the first packet of the stream's codec.
        const size_t segments = size > 26 ? bytes[26] : 0;
        // An Ogg page header is 27 bytes, and its last byte counts the entries of the segment
        // table that follows. With one segment the packet starts at 28. A buffer too short for the
        // count gives 27, where the compares below fail.
        const size_t packet = 27 + segments;
        if (At(bytes, size, packet, "OpusHead")) {
            return TMusicKind::Opus;
        }
        if (At(bytes, size, packet, "\x01vorbis")) {
            return TMusicKind::OggVorbis;
        }
        // An Ogg stream with another codec stops here and never reaches the weaker tests below.
        return TMusicKind::Unknown;
    }
    if (At(bytes, size, 0, "fLaC")) {
        return TMusicKind::Flac;
    }
    if (At(bytes, size, 0, "RIFF") && At(bytes, size, 8, "WAVE")) {
        return TMusicKind::Wav;
    }
    if (At(bytes, size, 0, "Extended Module: ")) {
        return TMusicKind::Xm;
    }
    if (At(bytes, size, 0, "IMPM")) {
        return TMusicKind::It;
    }
    if (At(bytes, size, 44, "SCRM")) {
        return TMusicKind::S3m;
    }
    if (ModSignature(bytes, size)) {
        return TMusicKind::Mod;
    }
    // Tested last because a frame header is only a few bits in four bytes and could match by
    // chance where a longer signature decides clearly.
    if (At(bytes, size, 0, "ID3") || MpegFrameAt(bytes, size, 0)) {
        return TMusicKind::Mp3;
    }
    return TMusicKind::Unknown;
}

TMusicKind SniffMusicFile(const std::string& hostPath) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(hostPath.c_str(), "rb"),
                                                         std::fclose);
    if (file == nullptr) {
        return TMusicKind::Unknown;
    }
    uint8_t head[1084];
    // A short file simply gives a smaller size. The rest of `head` stays uninitialised, so only
    // `size` bytes may be looked at.
    const size_t size = std::fread(head, 1, sizeof head, file.get());
    return SniffMusic(head, size);
}

TMusicKind KindOfName(const std::string& fileName) {
    const std::string extension = LowerExtension(fileName);
    static const std::pair<const char*, TMusicKind> kExtensions[] = {
        {".mp3", TMusicKind::Mp3},   {".ogg", TMusicKind::OggVorbis}, {".flac", TMusicKind::Flac},
        {".opus", TMusicKind::Opus}, {".wav", TMusicKind::Wav},       {".mod", TMusicKind::Mod},
        {".s3m", TMusicKind::S3m},   {".xm", TMusicKind::Xm},         {".it", TMusicKind::It}};
    for (const auto& [known, kind] : kExtensions) {
        if (extension == known) {
            return kind;
        }
    }
    return TMusicKind::Unknown;
}

// The exception goes one way: ".ogg" accepts Opus, but ".opus" does not accept Vorbis. An unknown
// extension fits the kind Unknown, as both sides are equal.
bool NameFitsKind(const std::string& fileName, TMusicKind kind) {
    const TMusicKind named = KindOfName(fileName);
    return named == kind || (named == TMusicKind::OggVorbis && kind == TMusicKind::Opus);
}

const char* MusicKindText(TMusicKind kind) {
    switch (kind) {
    case TMusicKind::Mp3:
        return "MP3";
    case TMusicKind::OggVorbis:
        return "Ogg Vorbis";
    case TMusicKind::Opus:
        return "Opus";
    case TMusicKind::Flac:
        return "FLAC";
    case TMusicKind::Wav:
        return "WAV";
    case TMusicKind::Mod:
        return "a MOD module";
    case TMusicKind::S3m:
        return "an S3M module";
    case TMusicKind::Xm:
        return "an XM module";
    case TMusicKind::It:
        return "an IT module";
    case TMusicKind::Unknown:
        break;
    }
    return "no sound format";
}

bool IsModule(TMusicKind kind) {
    return kind == TMusicKind::Mod || kind == TMusicKind::S3m || kind == TMusicKind::Xm ||
           kind == TMusicKind::It;
}
