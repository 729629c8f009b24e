// SPDX-License-Identifier: MIT
// The bounds-checked reading of reply data that every parser stands on.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "core/wire.h"
#include "support/wire_builder.h"

namespace ostraxi {
namespace {

// Checks three helpers on small inputs: the range test of a ByteView, the cursor of a WireReader
// over such a view, and the overflow-checked arithmetic of SizeSum. Reader and sum share one idea:
// a failure is remembered, so a caller can chain several steps and ask ok() once at the end. The
// views borrow their bytes, so each test keeps the array or vector alive beside them.
TEST(ByteView, ContainsRejectsRangesPastTheEndIncludingWrappingOnes)
{
    const uint8_t bytes[8] = {};
    const ByteView view(bytes, sizeof bytes);
    const size_t huge = std::numeric_limits<size_t>::max();
    struct Case {
        size_t offset, count;
        bool inside;
    } cases[] = {
        {0, 8, true}, {8, 0, true}, {7, 1, true}, {4, 4, true},
        {0, 9, false}, {8, 1, false}, {9, 0, false},
        // offset + count would wrap around to a small number.
        {1, huge, false}, {huge, 2, false}, {huge, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.contains(c.offset, c.count), c.inside) << c.offset << "+" << c.count;
    EXPECT_TRUE(view.from(9).empty());
    EXPECT_EQ(view.from(3).size(), 5u);
}

TEST(WireReader, ReadsFieldsInNativeOrderAndFailsStickilyAtTheEnd)
{
    const std::vector<uint8_t> bytes = test::WireBuilder(0).append_u8(0x01).append_u16(0x1234).append_u32(0x12345678).append_u16(0xFFFF);
    WireReader reader(ByteView(bytes.data(), bytes.size()));
    EXPECT_EQ(reader.u8(), 0x01);
    EXPECT_EQ(reader.u16(), 0x1234);
    EXPECT_EQ(reader.u32(), 0x12345678u);
    EXPECT_EQ(reader.s16(), -1);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.remaining(), 0u);

    // One byte too many: zero, failed, and every later read fails too.
    EXPECT_EQ(reader.u8(), 0);
    EXPECT_FALSE(reader.ok());
    // A good read of no bytes is empty too, so ok() is asked again below: a request for 0 bytes
    // must not clear the failure.
    EXPECT_TRUE(reader.bytes(0).empty());
    EXPECT_FALSE(reader.ok());
}

TEST(WireReader, AFieldThatStraddlesTheEndIsNotReadAtAll)
{
    const std::vector<uint8_t> bytes = {0xAA, 0xBB, 0xCC};
    WireReader reader(ByteView(bytes.data(), bytes.size()));
    reader.skip(1);
    EXPECT_EQ(reader.u32(), 0u);
    EXPECT_FALSE(reader.ok());
    // Two bytes were left for a four-byte field; the failed read gives up both.
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(WireReader, BytesGivesASubviewOrNothing)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
    WireReader reader(ByteView(bytes.data(), bytes.size()));
    reader.skip(1);
    ByteView middle = reader.bytes(3);
    ASSERT_EQ(middle.size(), 3u);
    EXPECT_EQ(middle.data()[0], 2);
    EXPECT_TRUE(reader.bytes(2).empty());
    EXPECT_FALSE(reader.ok());
}

TEST(SizeSum, OverflowSticksThroughLaterAdditions)
{
    const size_t huge = std::numeric_limits<size_t>::max();
    EXPECT_FALSE(SizeSum().add(huge).add(1).ok());
    // Half the range plus one, taken twice, is exactly one past the largest size_t and would wrap
    // to 0.
    EXPECT_FALSE(SizeSum().add(huge / 2 + 1, 2).ok());
    EXPECT_FALSE(SizeSum().add(huge, 2).add(0).ok());
    EXPECT_FALSE(SizeSum().add(huge - 3).align(8).ok());

    SizeSum sum;
    // 3 is rounded up to 8, then 2 * 12 = 24 is added: 32.
    sum.add(3).align(8).add(2, 12);
    EXPECT_TRUE(sum.ok());
    EXPECT_EQ(sum.total(), 32u);
}

}  // namespace
}  // namespace ostraxi
