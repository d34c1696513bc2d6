// Byte-level reading of 3DS chunks.
//
// TByteSource is the one place bytes come from: the bounded byte reader over the whole file,
// which never reads past its end and remembers that a read or a skip ran short so the load can
// tell a truncated file from a zero. TChunk keeps the byte count of one chunk; every read
// goes through it and is bounded both by the chunk's remaining length and by the source.
#pragma once

#include "common/byte_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class T3DModel;

// Chunks nest no deeper than this; a deeper one is skipped. Real files go 5 or 6 levels deep.
constexpr int kMaxChunkDepth = 32;
// Names longer than this keep their first kMaxNameLength characters; the rest is read and
// counted.
constexpr size_t kMaxNameLength = 255;

// The file's bytes: the bounded reader over the whole file, which also remembers that the file
// broke the chunk rules.
class TByteSource : public TByteReader {
public:
    TByteSource(const void* data, size_t size)
        : TByteReader(static_cast<const uint8_t*>(data), size) {}

    // The file broke the chunk rules (a bad length, a count beyond its chunk, nesting too deep).
    void MarkDamaged() { damaged_ = true; }
    bool Damaged() const { return damaged_; }

private:
    bool damaged_ = false;
};

// The small reads below are defined here: the reader makes a few of them for every chunk. Each
// takes its bytes straight from the source when they are all there and falls back to the
// bounded copy only near the end of the chunk or of the source.
class TChunk {
public:
    // A reader for the model's current byte source, `depth` levels below the main chunk.
    explicit TChunk(T3DModel& model, int depth = 0);
    // A reader for the chunks below one read from `source`, `depth` levels below the main chunk.
    TChunk(T3DModel& model, TByteSource& source, int depth)
        : Model(&model), FileHandle(&source), Depth(depth) {}

    // Reads the 6-byte header; BytesRead becomes the number of header bytes the source had.
    void ReadHeader() {
        if (FileHandle->Remaining() >= 6) {
            ID = FileHandle->U16();
            Length = FileHandle->U32();
            BytesRead = 6;
            return;
        }
        ReadCutHeader();
    }
    // Reads up to n bytes, never past the end of the chunk or the source, into `buffer`;
    // returns how many were read. Bytes not read are left untouched.
    size_t ReadData(void* buffer, size_t n) {
        const size_t got = FileHandle->ReadUpTo(buffer, std::min<size_t>(n, Remaining()));
        BytesRead += static_cast<uint32_t>(got);
        return got;
    }
    // ReadData of exactly N bytes, for the fixed-size fields.
    template <size_t N> size_t ReadData(uint8_t (&buffer)[N]) {
        if (Remaining() >= N && FileHandle->Remaining() >= N) {
            std::memcpy(buffer, FileHandle->Take(N), N);
            BytesRead += N;
            return N;
        }
        return ReadData(static_cast<void*>(buffer), N);
    }
    // Length - BytesRead, or 0 once BytesRead has reached Length.
    uint32_t Remaining() const { return BytesRead < Length ? Length - BytesRead : 0; }
    bool HasMore() const { return BytesRead < Length; }
    // Reads the rest of the chunk, keeping at most `keep` bytes (the rest is skipped, counted).
    // The bytes kept are returned as a view into the source.
    std::string_view ReadRest(size_t keep);
    // Reads bytes up to and including a zero byte, or to the end of the chunk; keeps the first
    // kMaxNameLength bytes before the zero. Every byte read is counted.
    std::string ReadName();
    // Moves to the end of the chunk; BytesRead becomes Length.
    void Skip() {
        FileHandle->SkipUpTo(Remaining());
        BytesRead = std::max(BytesRead, Length);
    }
    void AddBytesRead(uint32_t n) { BytesRead += n; }
    // The main loop over the children of `parent` (the main chunk or the 3D editor chunk).
    void ReadChunks(TChunk& parent);

    // A header just read into this chunk fits a parent that had `parentLeft` bytes left before
    // it. False also when the source ran out inside the header.
    bool FitsIn(uint32_t parentLeft) const {
        return BytesRead == 6 && Length >= 6 && Length <= parentLeft;
    }

    uint16_t ID = 0;
    uint32_t Length = 0;
    uint32_t BytesRead = 0;
    T3DModel* Model;
    TByteSource* FileHandle;
    int Depth;

private:
    // ReadHeader when the source ends inside the header.
    void ReadCutHeader();
};

// Runs `handle(child)` for every child of `parent`, the loop every chunk kind uses: read the
// child's header, hand it on, add its bytes to the parent. A header that does not fit (too
// short, longer than the parent has left, cut off by the end of the file) or fewer than 6 bytes
// left for one end the loop, and the parent is skipped to its end, so the reader always moves
// forward and never leaves its chunk. A parent nested too deep is skipped whole. A handler reads
// from the child it is given and leaves `parent` alone: the loop keeps the parent's count in a
// local (a register) until the children are read.
template <typename Handler> void ForEachChild(TChunk& parent, Handler&& handle) {
    if (parent.Depth >= kMaxChunkDepth) {
        parent.FileHandle->MarkDamaged();
        parent.Skip();
        return;
    }
    TChunk child(*parent.Model, *parent.FileHandle, parent.Depth + 1);
    const uint32_t length = parent.Length;
    uint32_t bytesRead = parent.BytesRead;
    while (bytesRead < length) {
        const uint32_t left = length - bytesRead;
        if (left < 6) {
            break; // padding too short for a header: skipped below
        }
        child.ReadHeader();
        if (!child.FitsIn(left)) {
            parent.FileHandle->MarkDamaged();
            bytesRead += child.BytesRead;
            break;
        }
        handle(child);
        bytesRead += child.BytesRead;
    }
    parent.BytesRead = bytesRead;
    if (parent.HasMore()) {
        parent.Skip();
    }
}
