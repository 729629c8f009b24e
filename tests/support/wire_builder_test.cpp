// SPDX-License-Identifier: MIT
// The byte blocks tests build replies, events and expected requests from.
#include <gtest/gtest.h>

#include "support/wire_builder.h"

namespace ostraxi::test {
namespace {

TEST(WireBuilder, WritesLittleEndianFieldsAtOffsetsAndGrowsWithZeros)
{
    const Bytes block = WireBuilder(4)
                            .u8(0, 0xAB)
                            .u16(2, 0x1234)
                            .u32(4, 0xDEADBEEF)  // past the end: grows to 8
                            .s16(10, -2)         // leaves a zero gap at 8-9
                            .s32(12, -3)
                            .bytes(16, {7, 8})
                            .build();
    EXPECT_EQ(block, (Bytes{0xAB, 0, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0, 0, 0xFE, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 7, 8}));
}

TEST(WireBuilder, AppendsAtTheEndAndOverwritesInside)
{
    WireBuilder builder(2);
    builder.append_u8(1).append_u16(0x0302).append_u32(0x07060504).append({8, 9});
    EXPECT_EQ(builder.size(), 11u);
    builder.u16(0, 0xBBAA);  // inside: no growth
    EXPECT_EQ(builder.build(), (Bytes{0xAA, 0xBB, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(WireBuilder().build(), Bytes(32, 0));
    EXPECT_TRUE(WireBuilder(0).bytes(0, {}).build().empty());
}

}  // namespace
}  // namespace ostraxi::test
