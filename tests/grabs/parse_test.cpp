// SPDX-License-Identifier: MIT
// The reply parsers of the grab, focus and mapping requests, fed bytes
// directly (the mapping parsers live in src/mappings).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/xlib.h"
#include "core/wire.h"
#include "core/request.h"
#include "grabs/grabs.h"
#include "mappings/mappings.h"
#include "platform/platform.h"

namespace ostraxi::grabs {
namespace {

namespace testing_alloc = ostraxi::platform::testing;
using namespace ostraxi::mappings;

// A 32-byte reply head with the given bytes at offset 8 onwards.
struct Head {
    std::array<uint8_t, 32> bytes{};
    Head& u8(size_t offset, uint8_t v)
    {
        wire::put8(bytes.data() + offset, v);
        return *this;
    }
    Head& u32(size_t offset, uint32_t v)
    {
        wire::put32(bytes.data() + offset, v);
        return *this;
    }
    ByteView view() const { return ByteView(bytes.data(), bytes.size()); }
};

std::vector<uint8_t> card32s(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> out(4 * values.size());
    size_t i = 0;
    for (uint32_t v : values)
        wire::put32(out.data() + 4 * i++, v);
    return out;
}

class AllocationGuard {
public:
    AllocationGuard() { testing_alloc::fail_allocation(0); }
    ~AllocationGuard() { testing_alloc::fail_allocation(0); }
};

TEST(GrabsParse, StatusAndFocusBytesAreZeroExtended)
{
    for (int status : {0, 1, 4, 127, 128, 200, 255})
        EXPECT_EQ(parse_status(Head().u8(8, static_cast<uint8_t>(status)).view()), status);

    const DeviceFocus focus =
        parse_device_focus(Head().u32(8, 0xFFFFFFF0u).u32(12, 0x80000001u).u8(16, 200).view());
    EXPECT_EQ(focus.focus, Window{0xFFFFFFF0u});
    EXPECT_EQ(focus.time, Time{0x80000001u});
    EXPECT_EQ(focus.revert_to, 200);
}

TEST(GrabsParse, HeadsTooShortReadAsZero)
{
    const uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(parse_status(ByteView(bytes, 8)), 0);
    EXPECT_EQ(parse_status(ByteView(bytes, 9)), 9);
    const DeviceFocus focus = parse_device_focus(ByteView(bytes, 9));
    EXPECT_EQ(focus.focus, Window{0});
    EXPECT_EQ(focus.time, Time{0});
    EXPECT_EQ(focus.revert_to, 0);
}

TEST(GrabsParse, KeyMappingWidensEveryKeysym)
{
    AllocationGuard guard;
    const std::vector<uint8_t> data = card32s({0x61, 0x41, 0xFFFFFFFFu, 0x80000000u, 0, 0xFF0D});
    const ByteView view(data.data(), data.size());
    Head two_per_code_head;
    two_per_code_head.u8(8, 2);
    const ByteView two_per_code = two_per_code_head.view();
    KeySym* keysyms = parse_key_mapping(two_per_code, view, 3).block;
    ASSERT_NE(keysyms, nullptr);
    const KeySym expected[] = {0x61, 0x41, 0xFFFFFFFFul, 0x80000000ul, 0, 0xFF0D};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(keysyms[i], expected[i]) << i;
    XFree(keysyms);

    EXPECT_EQ(parse_key_mapping(two_per_code, ByteView(), 3).block, nullptr);
    // Fewer than four bytes hold no keysym.
    EXPECT_EQ(parse_key_mapping(two_per_code, ByteView(data.data(), 3), 3).block, nullptr);

    testing_alloc::fail_allocation(1);
    EXPECT_EQ(parse_key_mapping(two_per_code, view, 3).block, nullptr);
}

TEST(GrabsParse, KeyMappingCoversEveryRowTheCallerAskedFor)
{
    AllocationGuard guard;
    // 255 keysyms per keycode claimed, one carried: the three rows asked for
    // are all there (valgrind checks the block's size), NoSymbol past the
    // data.
    const std::vector<uint8_t> one = card32s({0x61});
    KeySym* keysyms = parse_key_mapping(Head().u8(8, 255).view(), ByteView(one.data(), one.size()), 3).block;
    ASSERT_NE(keysyms, nullptr);
    for (size_t i = 0; i < 3 * 255; ++i)
        ASSERT_EQ(keysyms[i], i == 0 ? KeySym{0x61} : KeySym{NoSymbol}) << i;
    XFree(keysyms);

    // More data than asked for is kept whole.
    const std::vector<uint8_t> four = card32s({1, 2, 3, 4});
    keysyms = parse_key_mapping(Head().u8(8, 1).view(), ByteView(four.data(), four.size()), 1).block;
    ASSERT_NE(keysyms, nullptr);
    EXPECT_EQ(keysyms[3], KeySym{4});
    XFree(keysyms);
}

struct ModifierCase {
    const char* name;
    uint8_t keys_per_modifier;
    size_t data_bytes;
    size_t table_bytes;  // how much of the table the test may index
};
void PrintTo(const ModifierCase& c, std::ostream* os) { *os << c.name; }

class GrabsModifierParse : public ::testing::TestWithParam<ModifierCase> {};

TEST_P(GrabsModifierParse, TableHoldsTheDataAndCoversEveryModifier)
{
    AllocationGuard guard;
    const ModifierCase& c = GetParam();
    std::vector<uint8_t> data(c.data_bytes);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(9 + i);
    XModifierKeymap* keymap =
        parse_modifier_mapping(Head().u8(8, c.keys_per_modifier).view(), ByteView(data.data(), data.size())).block;
    ASSERT_NE(keymap, nullptr);
    EXPECT_EQ(keymap->max_keypermod, c.keys_per_modifier);
    ASSERT_NE(keymap->modifiermap, nullptr);
    // Every byte up to the covered size is readable (valgrind checks the
    // block's size): the reply's bytes first, then zeros.
    for (size_t i = 0; i < c.table_bytes; ++i)
        EXPECT_EQ(keymap->modifiermap[i], i < data.size() ? data[i] : 0) << i;
    XFreeModifiermap(keymap);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrabsModifierParse,
    ::testing::Values(ModifierCase{"protocol_form", 2, 16, 16}, ModifierCase{"no_keys", 0, 0, 0},
                      ModifierCase{"longer_than_the_modifiers", 1, 24, 24},
                      ModifierCase{"shorter_than_the_modifiers", 3, 8, 24},
                      ModifierCase{"no_data_for_255_keys", 255, 0, 8 * 255}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(GrabsParse, ModifierMappingWithoutMemoryOrData)
{
    AllocationGuard guard;
    const std::vector<uint8_t> data(16, 7);
    Head two_keys;
    two_keys.u8(8, 2);
    const ByteView head = two_keys.view();
    const ByteView view(data.data(), data.size());

    // The data could not be stored: a record without a table.
    XModifierKeymap* keymap = parse_modifier_mapping(head, ByteView(), false).block;
    ASSERT_NE(keymap, nullptr);
    EXPECT_EQ(keymap->max_keypermod, 2);
    EXPECT_EQ(keymap->modifiermap, nullptr);
    XFreeModifiermap(keymap);

    // No room for the record.
    testing_alloc::fail_allocation(1);
    EXPECT_EQ(parse_modifier_mapping(head, view).block, nullptr);

    // No room for the table: the record keeps max_keypermod.
    testing_alloc::fail_allocation(2);
    keymap = parse_modifier_mapping(head, view).block;
    ASSERT_NE(keymap, nullptr);
    EXPECT_EQ(keymap->max_keypermod, 2);
    EXPECT_EQ(keymap->modifiermap, nullptr);
    XFreeModifiermap(keymap);
}

struct ButtonCase {
    const char* name;
    uint8_t count;       // the reply's element count
    size_t data_bytes;   // the map bytes the reply carried
    unsigned int nmap;   // the caller's array size
    int result;
    size_t copied;
};
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class GrabsButtonParse : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(GrabsButtonParse, CopiesOnlyWhatTheReplyCarriedAndTheCallerHolds)
{
    const ButtonCase& c = GetParam();
    std::vector<uint8_t> data(c.data_bytes);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    // The caller's array, with a guard zone that must stay untouched.
    std::vector<unsigned char> map(c.nmap + 16, 0xEE);
    const int n = parse_button_mapping(Head().u8(8, c.count).view(), ByteView(data.data(), data.size()),
                                       map.data(), c.nmap);
    EXPECT_EQ(n, c.result);
    for (size_t i = 0; i < map.size(); ++i)
        EXPECT_EQ(map[i], i < c.copied ? data[i] : 0xEE) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrabsButtonParse,
    ::testing::Values(ButtonCase{"caller_holds_fewer", 5, 8, 3, 5, 3},
                      ButtonCase{"caller_holds_more", 5, 8, 10, 5, 5},
                      ButtonCase{"no_buttons", 0, 0, 10, 0, 0},
                      ButtonCase{"nothing_to_copy_into", 5, 8, 0, 5, 0},
                      ButtonCase{"count_beyond_the_data", 200, 8, 255, 8, 8},
                      ButtonCase{"count_without_data", 9, 0, 16, 0, 0},
                      ButtonCase{"full_map", 255, 256, 255, 255, 255}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ostraxi::grabs
