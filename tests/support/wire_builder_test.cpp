// SPDX-License-Identifier: MIT
// The byte blocks tests build replies, events and expected requests from.
#include <gtest/gtest.h>

#include <cstring>

#include "support/wire_builder.h"

namespace ostraxi::test {
namespace {

// Each order's bytes, and the host's by default (the order Xlib announces).
TEST(WireBuilder, WritesFieldsInItsOrderAtOffsetsAndGrowsWithZeros)
{
    struct Case {
        ByteOrder order;
        Bytes expected;
    } cases[] = {
        {ByteOrder::kLsbFirst, {0xAB, 0, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0, 0, 0xFE, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 7, 8}},
        {ByteOrder::kMsbFirst, {0xAB, 0, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFD, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order == ByteOrder::kMsbFirst ? "MSB first" : "LSB first");
        const Bytes block = WireBuilder(4, c.order)
                                .u8(0, 0xAB)
                                .u16(2, 0x1234)
                                .u32(4, 0xDEADBEEF)  // past the end: grows to 8
                                .s16(10, -2)         // leaves a zero gap at 8-9
                                .s32(12, -3)
                                .bytes(16, {7, 8})
                                .build();
        EXPECT_EQ(block, c.expected);
        EXPECT_EQ(read_u16(block.data() + 2, c.order), 0x1234);
        EXPECT_EQ(read_u32(block.data() + 4, c.order), 0xDEADBEEFu);
        // The host's order is the one the host's own loads read.
        if (c.order == kHostOrder) {
            uint32_t native;
            std::memcpy(&native, block.data() + 4, 4);
            EXPECT_EQ(native, 0xDEADBEEFu);
            EXPECT_EQ(WireBuilder(4).u32(4, 0xDEADBEEF).build(), WireBuilder(4, c.order).u32(4, 0xDEADBEEF).build());
        }
    }
}

TEST(WireBuilder, AppendsAtTheEndAndOverwritesInside)
{
    WireBuilder builder(2, ByteOrder::kLsbFirst);
    builder.append_u8(1).append_u16(0x0302).append_u32(0x07060504).append({8, 9});
    EXPECT_EQ(builder.size(), 11u);
    builder.u16(0, 0xBBAA);  // inside: no growth
    EXPECT_EQ(builder.build(), (Bytes{0xAA, 0xBB, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(WireBuilder().build(), Bytes(32, 0));
    EXPECT_TRUE(WireBuilder(0).bytes(0, {}).build().empty());
}

}  // namespace
}  // namespace ostraxi::test
