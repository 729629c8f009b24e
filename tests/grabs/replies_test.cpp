// SPDX-License-Identifier: MIT
// What the grab, focus and mapping functions make of the server's replies:
// statuses, focus values, key, modifier and button mappings, replies that
// fail or fall outside the protocol's form, and memory running short at
// each allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/display.h"
#include "core/request.h"
#include "core/wire.h"
#include "core/xlib.h"
#include "platform/platform.h"
#include "support/fake_display.h"

namespace ostraxi::test {

using GrabsFakeTest = WideDeviceTest;

// The extension's BadDevice on the fake server (first_error + 0).
inline constexpr uint8_t kBadDevice = 150;
namespace {

namespace alloc = platform::testing;

using GrabsReplies = GrabsFakeTest;

// The status sits in byte 8 of the reply and comes back as an unsigned value. 200 and 255 have no
// named status, so they show that nothing is clamped or translated; read as a signed byte, 255
// would turn into -1, which is the result for a failed call.
TEST_F(GrabsReplies, GrabDeviceReturnsTheStatusByteUnchanged)
{
    for (int status : {GrabSuccess, AlreadyGrabbed, GrabInvalidTime, GrabNotViewable, GrabFrozen, 200, 255}) {
        server_.script(minor::GrabDevice, Response::reply(reply_bytes(WireBuilder().u8(8, static_cast<uint8_t>(status)))));
        EXPECT_EQ(XGrabDevice(dpy(), &device_, 1, False, 0, nullptr, GrabModeAsync, GrabModeAsync, CurrentTime),
                  status);
    }
    EXPECT_TRUE(in_step(dpy()));
}

// The status is one byte, 0 to 255, so -1 cannot collide with anything a server may answer.
// GrabSuccess is 0, so a result left at zero after an error would tell the caller that it holds
// the device.
TEST_F(GrabsReplies, AFailedGrabIsNeverReportedAsGrabSuccess)
{
    server_.script(minor::GrabDevice, Response::error(kBadDevice));
    const int result = XGrabDevice(dpy(), &device_, 1, False, 0, nullptr, GrabModeAsync, GrabModeAsync, CurrentTime);
    EXPECT_NE(result, GrabSuccess);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(XlibErrors::count, 1);
    EXPECT_TRUE(in_step(dpy()));
}

// Window and Time are unsigned long, 64 bits wide on LP64 systems. Sign extension would turn
// 0xFFFFFFF0 into 0xFFFFFFFFFFFFFFF0, and a revert byte of 200 read as signed would become -56, so
// each of the three values has its top bit set.
TEST_F(GrabsReplies, DeviceFocusValuesAreZeroExtended)
{
    server_.script(minor::GetDeviceFocus,
                   Response::reply(WireBuilder().u32(8, 0xFFFFFFF0u).u32(12, 0x80000001u).u8(16, 200).build()));
    Window focus = 0;
    int revert_to = -1;
    Time time = 0;
    EXPECT_EQ(XGetDeviceFocus(dpy(), &device_, &focus, &revert_to, &time), Success);
    EXPECT_EQ(focus, Window{0xFFFFFFF0u});
    EXPECT_EQ(revert_to, 200);
    EXPECT_EQ(time, Time{0x80000001u});
    EXPECT_TRUE(in_step(dpy()));
}

// The call returns Success even when the server answers with an error. The caller can only go by
// the outputs and the error handler, so the outputs must be overwritten and not left as they were.
TEST_F(GrabsReplies, AFailedFocusReplyReportsNoFocus)
{
    server_.script(minor::GetDeviceFocus, Response::error(kBadDevice));
    // None, RevertToNone and CurrentTime are all 0, so the variables start out nonzero; otherwise
    // a function that wrote nothing would pass.
    Window focus = 0x1234;
    int revert_to = 77;
    Time time = 0x5678;
    EXPECT_EQ(XGetDeviceFocus(dpy(), &device_, &focus, &revert_to, &time), Success);
    EXPECT_EQ(focus, Window{None});
    EXPECT_EQ(revert_to, RevertToNone);
    EXPECT_EQ(time, Time{CurrentTime});
    EXPECT_EQ(XlibErrors::count, 1);
    EXPECT_TRUE(in_step(dpy()));
}

// The result is one flat array with a row per keycode: keysym j of keycode k is at (k - 38) * 2 +
// j. Keycode 39 thus starts at index 2 with 0x62, and the three rows use up the six values
// carried.
TEST_F(GrabsReplies, KeyMappingOfSixKeysymsTwoPerKeycode)
{
    server_.script(minor::GetDeviceKeyMapping,
                   Response::reply(reply_bytes(WireBuilder().u8(8, 2), card32s({0x61, 0x41, 0x62, 0x42, 0xFFFFFFFFu, 0}))));
    int syms_per_code = 0;
    KeySym* keysyms = XGetDeviceKeyMapping(dpy(), &device_, 38, 3, &syms_per_code);
    ASSERT_NE(keysyms, nullptr);
    EXPECT_EQ(syms_per_code, 2);
    // The fifth value has all 32 bits set and must arrive in the wider KeySym without sign
    // extension.
    const KeySym expected[] = {0x61, 0x41, 0x62, 0x42, 0xFFFFFFFFul, 0};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(keysyms[i], expected[i]) << i;
    XFree(keysyms);
    EXPECT_TRUE(in_step(dpy()));
}

// Callers index the array by the row length they are given, so it has to hold 4 * 100 = 400
// entries even though the reply fills only two. Keycode 11, the last one, has its row at 300 to
// 399, far beyond the data; the 398 entries not carried must read as NoSymbol.
TEST_F(GrabsReplies, KeyMappingCoversTheRowsAskedForWhateverTheReplyCarries)
{
    // Four keycodes asked for, 100 keysyms per keycode claimed, two carried.
    server_.script(minor::GetDeviceKeyMapping, Response::reply(reply_bytes(WireBuilder().u8(8, 100), card32s({0x61, 0x62}))));
    int syms_per_code = 0;
    KeySym* keysyms = XGetDeviceKeyMapping(dpy(), &device_, 8, 4, &syms_per_code);
    ASSERT_NE(keysyms, nullptr);
    // The loop below runs to 4 * 100, which is only within the array if the row length really is
    // 100, so a mismatch has to stop the test here.
    ASSERT_EQ(syms_per_code, 100);
    EXPECT_EQ(keysyms[1], KeySym{0x62});
    for (size_t i = 2; i < 4 * 100; ++i)
        ASSERT_EQ(keysyms[i], KeySym{NoSymbol}) << i;
    XFree(keysyms);
    EXPECT_TRUE(in_step(dpy()));
}

// Null comes back both for a reply without keysyms and for an error. The row length starts at 77
// each time, so the 0 must have been written by the call; in the first half the reply's own value
// would have been 4.
TEST_F(GrabsReplies, KeyMappingWithoutDataOrReplyGivesNull)
{
    // No list comes with a row length: it is 0, not the reply's.
    server_.script(minor::GetDeviceKeyMapping, Response::reply(reply_bytes(WireBuilder().u8(8, 4))));
    int syms_per_code = 77;
    EXPECT_EQ(XGetDeviceKeyMapping(dpy(), &device_, 8, 0, &syms_per_code), nullptr);
    EXPECT_EQ(syms_per_code, 0);

    syms_per_code = 77;
    server_.script(minor::GetDeviceKeyMapping, Response::error(kBadDevice));
    EXPECT_EQ(XGetDeviceKeyMapping(dpy(), &device_, 8, 1, &syms_per_code), nullptr);
    EXPECT_EQ(syms_per_code, 0);
    EXPECT_EQ(XlibErrors::count, 1);
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(GrabsReplies, KeyMappingWithoutMemoryGivesNullAndStaysInStep)
{
    // Allocation 1 holds the reply data, allocation 2 the caller's array.
    for (long failing : {1, 2}) {
        server_.script(minor::GetDeviceKeyMapping, Response::reply(reply_bytes(WireBuilder().u8(8, 3), card32s({1, 2, 3}))));
        int syms_per_code = 77;
        // The failure is armed after the reply is scripted and lifted before the checks, so that
        // it falls on the allocations of the call itself.
        alloc::fail_allocation(failing);
        EXPECT_EQ(XGetDeviceKeyMapping(dpy(), &device_, 8, 1, &syms_per_code), nullptr) << failing;
        alloc::fail_allocation(0);
        EXPECT_EQ(syms_per_code, 0) << failing;
        // Even when there is nowhere to put them, the 12 bytes of keysyms must be taken off the
        // connection, or the next reply would be read from the middle of this one.
        EXPECT_TRUE(in_step(dpy())) << failing;
    }
}

// The table has eight rows, one per modifier, of max_keypermod keycodes each, with 0 for an empty
// slot. With two per row, Control (index 2) has entries 4 and 5, which are 37 and 105.
TEST_F(GrabsReplies, ModifierMappingOfTwoKeysPerModifier)
{
    const Bytes table = {50, 62, 66, 0, 37, 105, 64, 108, 77, 0, 0, 0, 133, 134, 92, 0};
    server_.script(minor::GetDeviceModifierMapping, Response::reply(reply_bytes(WireBuilder().u8(8, 2), table)));
    XModifierKeymap* keymap = XGetDeviceModifierMapping(dpy(), &device_);
    ASSERT_NE(keymap, nullptr);
    EXPECT_EQ(keymap->max_keypermod, 2);
    ASSERT_NE(keymap->modifiermap, nullptr);
    EXPECT_EQ(Bytes(keymap->modifiermap, keymap->modifiermap + 16), table);
    XFreeModifiermap(keymap);
    EXPECT_TRUE(in_step(dpy()));
}

// Users of the keymap read 8 * max_keypermod entries, here 2040, so the table must be that large
// whatever was carried. The first four entries are 9 to 12 and the other 2036 must be 0, which
// means no key.
TEST_F(GrabsReplies, ModifierMappingTableCoversWhatMaxKeypermodPromises)
{
    // A reply that claims 255 keys per modifier and carries four bytes.
    server_.script(minor::GetDeviceModifierMapping, Response::reply(reply_bytes(WireBuilder().u8(8, 255), Bytes{9, 10, 11, 12})));
    XModifierKeymap* keymap = XGetDeviceModifierMapping(dpy(), &device_);
    ASSERT_NE(keymap, nullptr);
    ASSERT_EQ(keymap->max_keypermod, 255);
    ASSERT_NE(keymap->modifiermap, nullptr);
    for (size_t i = 0; i < 8 * 255; ++i)
        EXPECT_EQ(keymap->modifiermap[i], i < 4 ? 9 + i : 0) << i;
    XFreeModifiermap(keymap);
    EXPECT_TRUE(in_step(dpy()));
}

// Only a missing record gives null. When the reply data or the table cannot be allocated, the
// caller still gets a record with the row length of 1 but a null modifiermap, so callers have to
// check both pointers.
TEST_F(GrabsReplies, ModifierMappingWithoutMemory)
{
    struct Case {
        long failing;  // 1: the reply data, 2: the record, 3: the table
        bool record;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{3, true}}) {
        server_.script(minor::GetDeviceModifierMapping,
                       Response::reply(reply_bytes(WireBuilder().u8(8, 1), Bytes{1, 2, 3, 4, 5, 6, 7, 8})));
        alloc::fail_allocation(c.failing);
        XModifierKeymap* keymap = XGetDeviceModifierMapping(dpy(), &device_);
        alloc::fail_allocation(0);
        if (c.record) {
            ASSERT_NE(keymap, nullptr) << c.failing;
            EXPECT_EQ(keymap->max_keypermod, 1) << c.failing;
            EXPECT_EQ(keymap->modifiermap, nullptr) << c.failing;
            // A record without a table is released in the same way as a full one.
            XFreeModifiermap(keymap);
        } else {
            EXPECT_EQ(keymap, nullptr) << c.failing;
        }
        EXPECT_TRUE(in_step(dpy())) << c.failing;
    }

    // An error reply leaves no row length to report, so here there is no record at all, unlike the
    // case of lost reply data above.
    server_.script(minor::GetDeviceModifierMapping, Response::error(kBadDevice));
    EXPECT_EQ(XGetDeviceModifierMapping(dpy(), &device_), nullptr);
    EXPECT_TRUE(in_step(dpy()));
}

// A row gives the button count in byte 8, the size of the data behind the reply and the room the
// caller offers, then what must come of them. The result is the smaller of count and data_bytes;
// copied is that value cut to nmap. Five buttons in 8 bytes with room for three give result 5 and
// copied 3, so a caller can see that its map was too small.
struct ButtonReply {
    const char* name;
    uint8_t count;
    size_t data_bytes;
    unsigned int nmap;
    int result;
    size_t copied;
};

TEST_F(GrabsReplies, ButtonMapCopiesOnlyWhatTheReplyCarriedAndAllocatesNothing)
{
    const ButtonReply cases[] = {
        {"five buttons into three", 5, 8, 3, 5, 3},
        {"five buttons into ten", 5, 8, 10, 5, 5},
        {"no buttons", 0, 0, 10, 0, 0},
        // Outside the protocol's form: more data than any map needs, and a
        // count beyond the data.
        {"400 bytes of data", 255, 400, 255, 255, 255},
        {"count beyond the data", 200, 8, 255, 8, 8},
    };
    for (const ButtonReply& c : cases) {
        // Neighbouring bytes differ, so a copy that starts at the wrong offset shows up.
        Bytes data(c.data_bytes);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i + 1);
        server_.script(minor::GetDeviceButtonMapping, Response::reply(reply_bytes(WireBuilder().u8(8, c.count), data)));
        // Sixteen bytes beyond the promised room, filled with 0xEE like the rest, catch a write
        // past nmap as well as one past the copied part.
        std::vector<unsigned char> map(c.nmap + 16, 0xEE);
        // Reset right before the call, so that the count below covers the call alone, including
        // the case with 400 bytes of data.
        alloc::reset_allocation_count();
        EXPECT_EQ(XGetDeviceButtonMapping(dpy(), &device_, map.data(), c.nmap), c.result) << c.name;
        EXPECT_EQ(alloc::allocations_attempted(), 0) << c.name;
        for (size_t i = 0; i < map.size(); ++i)
            ASSERT_EQ(map[i], i < c.copied ? data[i] : 0xEE) << c.name << " byte " << i;
        EXPECT_TRUE(in_step(dpy())) << c.name;
    }
}

// The result 0 is the same as for a device without buttons. Unlike the focus outputs, the caller's
// map is left as it was.
TEST_F(GrabsReplies, AFailedButtonMapReplyWritesNothing)
{
    server_.script(minor::GetDeviceButtonMapping, Response::error(kBadDevice));
    unsigned char map[4] = {9, 9, 9, 9};
    EXPECT_EQ(XGetDeviceButtonMapping(dpy(), &device_, map, sizeof map), 0);
    EXPECT_EQ(Bytes(map, map + 4), (Bytes{9, 9, 9, 9}));
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(GrabsReplies, SetMappingsReturnTheStatusAndNeverCallAFailureSuccess)
{
    KeyCode table[8] = {50, 0, 37, 0, 64, 0, 0, 0};
    XModifierKeymap keymap{1, table};
    unsigned char map[3] = {1, 2, 3};

    // 200 stands for a status without a name and must pass through unchanged, as for grabs.
    for (int status : {MappingSuccess, MappingBusy, MappingFailed, 200}) {
        server_.script(minor::SetDeviceModifierMapping,
                       Response::reply(reply_bytes(WireBuilder().u8(8, static_cast<uint8_t>(status)))));
        server_.script(minor::SetDeviceButtonMapping, Response::reply(reply_bytes(WireBuilder().u8(8, static_cast<uint8_t>(status)))));
        EXPECT_EQ(XSetDeviceModifierMapping(dpy(), &device_, &keymap), status);
        EXPECT_EQ(XSetDeviceButtonMapping(dpy(), &device_, map, 3), status);
    }

    // An error is folded into MappingFailed, so the return value alone does not tell it from a
    // server that answered MappingFailed; the error count does. Two different error codes show
    // that the code does not matter.
    server_.script(minor::SetDeviceModifierMapping, Response::error(kBadDevice));
    server_.script(minor::SetDeviceButtonMapping, Response::error(BadValue));
    EXPECT_EQ(XSetDeviceModifierMapping(dpy(), &device_, &keymap), MappingFailed);
    EXPECT_EQ(XSetDeviceButtonMapping(dpy(), &device_, map, 3), MappingFailed);
    EXPECT_EQ(XlibErrors::count, 2);
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(GrabsReplies, ReplyDataNobodyAskedForIsConsumed)
{
    // Replies of the protocol's form carry no data for these requests; a
    // server that adds some must not put the connection out of step.
    const Bytes extra(64, 0xAB);
    server_.script(minor::GrabDevice, Response::reply(reply_bytes(WireBuilder().u8(8, AlreadyGrabbed), extra)));
    server_.script(minor::GetDeviceFocus, Response::reply(WireBuilder().u32(8, 5).append(extra).build()));
    server_.script(minor::SetDeviceButtonMapping, Response::reply(reply_bytes(WireBuilder().u8(8, MappingBusy), extra)));
    KeyCode table[8] = {};
    XModifierKeymap keymap{1, table};
    server_.script(minor::SetDeviceModifierMapping, Response::reply(reply_bytes(WireBuilder().u8(8, MappingBusy), extra)));

    EXPECT_EQ(XGrabDevice(dpy(), &device_, 1, False, 0, nullptr, GrabModeAsync, GrabModeAsync, CurrentTime),
              AlreadyGrabbed);
    Window focus = 0;
    int revert_to = 0;
    Time time = 0;
    XGetDeviceFocus(dpy(), &device_, &focus, &revert_to, &time);
    EXPECT_EQ(focus, Window{5});
    unsigned char map[1] = {1};
    EXPECT_EQ(XSetDeviceButtonMapping(dpy(), &device_, map, 1), MappingBusy);
    EXPECT_EQ(XSetDeviceModifierMapping(dpy(), &device_, &keymap), MappingBusy);
    EXPECT_TRUE(in_step(dpy()));
}

}  // namespace
}  // namespace ostraxi::test
