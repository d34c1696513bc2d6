#include "common/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>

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

} // namespace
