// A bounds-checked little-endian reader over a byte block, for the file formats we decode.
#pragma once

#include <cstddef>
#include <cstdint>

class TByteReader {
public:
    TByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Size() const { return size_; }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    // True once any read or seek asked for more than was there; such reads give 0.
    bool RanShort() const { return short_; }

    uint8_t U8() { return Has(1) ? data_[pos_++] : 0; }
    uint16_t U16() {
        if (!Has(2)) {
            return 0;
        }
        uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        if (!Has(4)) {
            return 0;
        }
        uint32_t v = static_cast<uint32_t>(data_[pos_]) |
                     (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                     (static_cast<uint32_t>(data_[pos_ + 2]) << 16) |
                     (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }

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
    // `count` bytes from the current position, moving past them, or nullptr if fewer remain.
    const uint8_t* Take(uint64_t count) {
        if (count > Remaining()) {
            short_ = true;
            return nullptr;
        }
        const uint8_t* p = data_ + pos_;
        pos_ += static_cast<size_t>(count);
        return p;
    }

private:
    bool Has(size_t count) {
        if (count > Remaining()) {
            short_ = true;
            pos_ = size_;
            return false;
        }
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool short_ = false;
};
