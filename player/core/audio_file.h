// Which soundtrack file a demo folder plays, and what its bytes say it is.
//
// The folder plays music.mp3; without it, the first of music.ogg, music.flac, music.opus,
// music.wav, music.mod, music.s3m, music.xm and music.it that is there. The kind of a file is
// read from its first bytes (the signature each format starts with), never from its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class TMusicKind {
    Unknown,
    Mp3,
    OggVorbis,
    Opus,
    Flac,
    Wav,
    Mod,
    S3m,
    Xm,
    It,
};

// The soundtrack names in the order they are looked for ("music.mp3" first).
inline constexpr const char* kMusicFileNames[] = {"music.mp3",  "music.ogg", "music.flac",
                                                  "music.opus", "music.wav", "music.mod",
                                                  "music.s3m",  "music.xm",  "music.it"};

// The name of the soundtrack of the demo in the working directory: the first name above that
// is there in any form (a folder named music.ogg counts: it is reported when opened), found
// whatever its letter case; "music.mp3" when none is.
std::string ChooseMusicFile();

// What the bytes at the start of a file are (at least 1084 bytes tell every kind; fewer tell
// all but MOD). Unknown for anything else, an empty file among them.
TMusicKind SniffMusic(const uint8_t* bytes, size_t size);
// The same for the first bytes of the file at `hostPath`; Unknown when it cannot be read.
TMusicKind SniffMusicFile(const std::string& hostPath);

// The kind a name promises by its extension ("music.ogg": OggVorbis; an unknown extension:
// Unknown). ".ogg" is also right for Opus in an Ogg file.
TMusicKind KindOfName(const std::string& fileName);
bool NameFitsKind(const std::string& fileName, TMusicKind kind);

// The format's name for messages ("Ogg Vorbis", "an IT module").
const char* MusicKindText(TMusicKind kind);

// A tracker module (played and decoded by the module library, not the mixer).
bool IsModule(TMusicKind kind);
