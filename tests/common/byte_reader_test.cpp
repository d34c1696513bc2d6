#include "common/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace {

TEST(ByteReaderTest, ReadsLittleEndianValuesInOrder) {
    const uint8_t bytes[] = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF};
    TByteReader reader(bytes, sizeof bytes);
    EXPECT_EQ(reader.U8(), 0x01);
    EXPECT_EQ(reader.U16(), 0x1234);
    EXPECT_EQ(reader.U32(), 0x12345678u);
    EXPECT_EQ(reader.S32(), -2);
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_FALSE(reader.RanShort());
}

TEST(ByteReaderTest, AReadPastTheEndGivesZeroAndStopsAtTheEnd) {
    const uint8_t bytes[] = {0xAA, 0xBB, 0xCC};
    TByteReader reader(bytes, sizeof bytes);
    EXPECT_EQ(reader.U16(), 0xBBAA);
    EXPECT_EQ(reader.U32(), 0u); // one byte left: nothing is read from beyond it
    EXPECT_TRUE(reader.RanShort());
    EXPECT_EQ(reader.Position(), reader.Size());
    EXPECT_EQ(reader.U8(), 0);
}

TEST(ByteReaderTest, SeekSkipAndTakeNeverPassTheEnd) {
    const uint8_t bytes[] = {1, 2, 3, 4};
    TByteReader reader(bytes, sizeof bytes);
    EXPECT_TRUE(reader.Seek(4)); // the end itself is a place
    EXPECT_FALSE(reader.Seek(5));
    EXPECT_EQ(reader.Position(), 4u);
    EXPECT_TRUE(reader.Seek(1));
    const uint8_t* taken = reader.Take(2);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken[0], 2);
    EXPECT_EQ(reader.Take(2), nullptr);
    EXPECT_FALSE(reader.Skip(UINT64_MAX - 1)); // no wrap-around back into the block
    EXPECT_EQ(reader.Position(), 3u);
    EXPECT_TRUE(reader.RanShort());
}

// Every read at the end of the block and one byte past it. The reader sees the first 4 of 8
// bytes; the 4 beyond are 0xEE, so a read that strayed out of the block would show them.
TEST(ByteReaderTest, ReadsAtAndPastTheEndTable) {
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0xEE, 0xEE, 0xEE, 0xEE};
    using Read = std::function<uint64_t(TByteReader&)>;
    struct Case {
        std::string name;
        size_t start;    // position before the read
        Read read;       // the read, its result as a number
        uint64_t value;  // what it gives
        size_t position; // where the reader is afterwards
        bool ranShort;   // whether it ran short
    };
    const auto f32Bits = [](TByteReader& r) {
        const float v = r.F32();
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return uint64_t{bits};
    };
    const auto viewSum = [](uint64_t count) {
        return [count](TByteReader& r) {
            TByteReader view = r.View(count);
            uint64_t sum = view.Size() * 1000;
            while (view.Remaining() > 0) {
                sum += view.U8();
            }
            return sum;
        };
    };
    const auto readUpTo = [](size_t count) {
        return [count](TByteReader& r) {
            uint8_t out[8] = {};
            const size_t got = r.ReadUpTo(out, count);
            uint64_t sum = got * 1000;
            for (uint8_t b : out) {
                sum += b;
            }
            return sum;
        };
    };
    const Case cases[] = {
        {"U8 of the last byte", 3, [](TByteReader& r) { return r.U8(); }, 0x44, 4, false},
        {"U8 at the end", 4, [](TByteReader& r) { return r.U8(); }, 0, 4, true},
        {"U16 of the last two", 2, [](TByteReader& r) { return r.U16(); }, 0x4433, 4, false},
        {"U16 one past", 3, [](TByteReader& r) { return r.U16(); }, 0, 4, true},
        {"U32 of all four", 0, [](TByteReader& r) { return r.U32(); }, 0x44332211, 4, false},
        {"U32 one past", 1, [](TByteReader& r) { return r.U32(); }, 0, 4, true},
        {"S32 one past", 1, [](TByteReader& r) { return uint64_t(int64_t{r.S32()}); }, 0, 4, true},
        {"F32 of all four", 0, f32Bits, 0x44332211, 4, false},
        {"F32 one past", 1, f32Bits, 0, 4, true},
        {"U32s of all four", 0,
         [](TByteReader& r) {
             uint32_t out[1] = {};
             return r.U32s(out, 1) ? uint64_t{out[0]} : 1;
         },
         0x44332211, 4, false},
        {"U32s one past", 1,
         [](TByteReader& r) {
             uint32_t out[1] = {};
             return r.U32s(out, 1) ? 1 : uint64_t{out[0]};
         },
         0, 1, true},
        {"Take to the end", 2, [](TByteReader& r) { return uint64_t{r.Take(2) != nullptr}; }, 1, 4,
         false},
        {"Take one past", 2, [](TByteReader& r) { return uint64_t{r.Take(3) != nullptr}; }, 0, 2,
         true},
        {"View to the end", 2, viewSum(2), 2000 + 0x33 + 0x44, 4, false},
        {"View one past", 2, viewSum(3), 0, 2, true},
        {"ReadUpTo to the end", 2, readUpTo(2), 2000 + 0x33 + 0x44, 4, false},
        {"ReadUpTo one past", 2, readUpTo(3), 2000 + 0x33 + 0x44, 4, true},
        {"SkipUpTo to the end", 1, [](TByteReader& r) { return uint64_t{r.SkipUpTo(3)}; }, 3, 4,
         false},
        {"SkipUpTo past", 1, [](TByteReader& r) { return uint64_t{r.SkipUpTo(UINT64_MAX)}; }, 3, 4,
         true},
        {"Skip one past", 1, [](TByteReader& r) { return uint64_t{r.Skip(4)}; }, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TByteReader reader(bytes, 4);
        ASSERT_TRUE(reader.Seek(c.start));
        EXPECT_EQ(c.read(reader), c.value);
        EXPECT_EQ(reader.Position(), c.position);
        EXPECT_EQ(reader.RanShort(), c.ranShort);
    }
}

// A view reads only its own bytes, whatever follows it in the block, and a short read in it
// leaves the block's reader as it was.
TEST(ByteReaderTest, AViewIsBoundedByItsOwnLength) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    TByteReader reader(bytes, sizeof bytes);
    TByteReader view = reader.View(3);
    EXPECT_EQ(reader.Position(), 3u);
    EXPECT_EQ(view.Size(), 3u);
    EXPECT_EQ(view.U16(), 0x0201);
    EXPECT_EQ(view.U16(), 0u); // byte 0x04 lies beyond the view
    EXPECT_TRUE(view.RanShort());
    EXPECT_FALSE(reader.RanShort());
    EXPECT_EQ(reader.U16(), 0x0504);
    TByteReader empty;
    EXPECT_EQ(empty.U32(), 0u);
    EXPECT_EQ(empty.SkipUpTo(1), 0u);
    EXPECT_TRUE(empty.RanShort());
}

} // namespace
