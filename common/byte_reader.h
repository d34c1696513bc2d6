// A bounds-checked little-endian reader over a byte block, for the file formats we decode: the
// 3DS chunk reader and the BMP and TGA decoders read every byte through it.
//
// Every read is bounded by the block: a read, skip or view that asks for more than remains
// fails cleanly (a number reads as 0, a view comes back empty or cut to what is there) and
// marks the reader as having run short, so a caller can tell a truncated file from a zero. No
// read ever touches a byte outside the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class TByteReader {
public:
    TByteReader() = default;
    TByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Size() const { return size_; }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    // The Remaining() bytes from the current position, to look at without moving.
    const uint8_t* Here() const { return data_ + pos_; }
    // True once any read or seek asked for more than was there.
    bool RanShort() const { return short_; }

    // Numbers: 0, and the reader moved to its end, when fewer bytes remain than the number has.
    uint8_t U8() { return Has(1) ? data_[pos_++] : 0; }
    uint16_t U16() {
        if (!Has(2)) {
            return 0;
        }
        const uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        if (!Has(4)) {
            return 0;
        }
        const uint32_t v = Load32(data_ + pos_);
        pos_ += 4;
        return v;
    }
    // `count` 32-bit numbers into `out`, checked once for the lot: the form for rows of pixels.
    // False (nothing read, nothing moves) when fewer remain.
    bool U32s(uint32_t* out, size_t count) {
        if (count > Remaining() / 4) {
            short_ = true;
            return false;
        }
        const uint8_t* p = data_ + pos_;
        for (size_t i = 0; i < count; ++i) {
            out[i] = Load32(p + i * 4);
        }
        pos_ += count * 4;
        return true;
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }
    // An IEEE single-precision number stored as its 32 bits; 0.0 when cut short.
    float F32() {
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // Moves to `pos`, which may be the end; false (and nothing moves) beyond it.
    bool Seek(uint64_t pos) {
        if (pos > size_) {
            short_ = true;
            return false;
        }
        pos_ = static_cast<size_t>(pos);
        return true;
    }
    // Moves `count` bytes on; false (and nothing moves) past the end, however large `count` is.
    bool Skip(uint64_t count) {
        if (count > Remaining()) {
            short_ = true;
            return false;
        }
        return Seek(pos_ + count);
    }
    // `count` bytes from the current position, moving past them, or nullptr (and nothing
    // moves) if fewer remain.
    const uint8_t* Take(uint64_t count) {
        if (count > Remaining()) {
            short_ = true;
            return nullptr;
        }
        const uint8_t* p = data_ + pos_;
        pos_ += static_cast<size_t>(count);
        return p;
    }
    // A reader of its own over the next `count` bytes, moving past them: the fields of one
    // record or block, read in turn. Past the end the view is empty and this reader ran short.
    TByteReader View(uint64_t count) {
        const uint8_t* p = Take(count);
        return p != nullptr ? TByteReader(p, static_cast<size_t>(count)) : TByteReader();
    }

    // The partial forms, for readers that keep what a cut-off file still has: they take up to
    // `count` bytes, move past what was there (to the end when it was not all there) and return
    // how many that was.
    size_t ReadUpTo(void* out, size_t count) {
        const size_t n = Clamp(count);
        if (n > 0) {
            std::memcpy(out, data_ + pos_, n);
        }
        pos_ += n;
        return n;
    }
    size_t SkipUpTo(uint64_t count) {
        const size_t n = Clamp(count);
        pos_ += n;
        return n;
    }

private:
    static uint32_t Load32(const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    bool Has(size_t count) {
        if (count > Remaining()) {
            short_ = true;
            pos_ = size_;
            return false;
        }
        return true;
    }
    size_t Clamp(uint64_t count) {
        if (count > Remaining()) {
            short_ = true;
            return Remaining();
        }
        return static_cast<size_t>(count);
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool short_ = false;
};
