// SPDX-License-Identifier: MIT
// The bytes of every grab, focus and mapping request, one case each, with
// arguments wider than their fields so that every cut shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/request.h"
#include "core/wire.h"
#include "core/xlib.h"
#include "platform/platform.h"
#include "support/fake_display.h"

namespace ostraxi::test {

using GrabsFakeTest = WideDeviceTest;

// Byte 0 of every expected request, set by head(). It has to equal the major opcode the fake
// server gives the extension.
inline constexpr uint8_t kMajor = 131;
namespace {

// Values wider than the 32-bit wire fields that carry them.
constexpr Window kWindow = above_card32(0x2345'6789);  // goes out as 0x23456789
constexpr Time kTime = above_card32(0xAABB'CCDD, 7);    // goes out as 0xAABBCCDD
// The modifier field has 16 bits, so 0x12345 loses its 0x10000 bit.
constexpr unsigned int kModifiers = 0x1'2345;  // goes out as 0x2345

// Both ids are above 255 and differ in their low byte: 257 is cut to 1 and 258 to 2. A request
// that mixes up the two devices therefore shows. The test fills this struct by position, so the
// order of the members matters.
struct Devices {
    XDevice* device;    // id 257, sent as 1
    XDevice* modifier;  // id 258, sent as 2
};

// One row of the table: call makes a single library call, whose return value must equal result and
// whose request must equal expected byte for byte. An empty reply means that the request awaits
// none and nothing is scripted; a reply of zeros is not empty and must be given as
// WireBuilder().build().
struct RequestCase {
    const char* name;
    uint8_t minor;
    // The reply the server gives, for requests that await one.
    Bytes reply;
    // Returns an int for every function; calls that give a pointer turn it into a number
    // themselves.
    std::function<int(Display*, Devices)> call;
    int result;
    Bytes expected;
};
// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct, so it must stay in the namespace of RequestCase.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

// What the grab calls are given; classes_at() holds the same three values as they look after the
// cut to 32 bits, so the two lists must change together.
XEventClass g_classes[] = {above_card32(0x0203), 0x0105, 0xFFFF'FFFFul};
// Two keycodes of three keysyms each. The third value is wider than its field and goes out as
// 0xFF0D.
KeySym g_keysyms[] = {0x61, 0x41, above_card32(0xFF0D), 0xFFFF'FFFFul, 0, 0x20};
// Five entries, so the request needs three bytes of padding to end on a 4-byte unit.
unsigned char g_button_map[] = {3, 2, 1, 5, 4};
// Eight modifiers with two keycodes each, 0 for an empty slot.
KeyCode g_modifier_table[16] = {50, 62, 66, 0, 37, 105, 64, 108, 77, 0, 0, 0, 133, 134, 92, 0};

// Writes the first count classes, at most three, four bytes apart from offset on. With offset 20
// and count 3 they take bytes 20 to 31, which completes a request of 32 bytes.
Bytes classes_at(WireBuilder b, size_t offset, size_t count)
{
    const uint32_t wire[] = {0x0203, 0x0105, 0xFFFF'FFFFu};
    for (size_t i = 0; i < count; ++i)
        b.u32(offset + 4 * i, wire[i]);
    return b.build();
}

// length is the request's own length field, in units of four bytes, while size is the number of
// bytes the builder starts with. They are given separately because a row may append data: the
// modifier mapping starts with 8 bytes, appends 16 and has length 6. Bytes that a row does not set
// stay 0.
WireBuilder head(uint8_t minor, uint16_t length, size_t size)
{
    return WireBuilder(size).u8(0, kMajor).u8(1, minor).u16(2, length);
}

// The offsets are written out by hand and not taken from the library's own structures, so a field
// that moves there makes its case fail. Where a request has two grab modes they always differ,
// which shows a swap.
const RequestCase kCases[] = {
    {"GrabDevice", minor::GrabDevice, WireBuilder().u8(8, 3).build(),
     [](Display* dpy, Devices d) {
         // Three classes make 20 + 3 * 4 = 32 bytes, hence length 8. The count goes to byte 12 and
         // the device id, 257 cut to 1, to byte 17.
         return XGrabDevice(dpy, d.device, kWindow, True, 3, g_classes, GrabModeAsync, GrabModeSync, kTime);
     },
     3,
     classes_at(head(minor::GrabDevice, 8, 32)
                    .u32(4, 0x23456789)
                    .u32(8, 0xAABBCCDD)
                    .u16(12, 3)
                    .u8(14, GrabModeAsync)
                    .u8(15, GrabModeSync)
                    .u8(16, True)
                    .u8(17, 1),
                20, 3)},
    {"GrabDeviceWithoutClasses", minor::GrabDevice, WireBuilder().build(),
     [](Display* dpy, Devices d) {
         // Without classes a null list is accepted and the request ends after its fixed 20 bytes.
         // The modes are the reverse of the case above, and the reply of zeros reads as
         // GrabSuccess.
         return XGrabDevice(dpy, d.device, 7, False, 0, nullptr, GrabModeSync, GrabModeAsync, CurrentTime);
     },
     GrabSuccess,
     head(minor::GrabDevice, 5, 20).u32(4, 7).u8(14, GrabModeSync).u8(15, GrabModeAsync).u8(17, 1).build()},
    {"UngrabDevice", minor::UngrabDevice, {},
     [](Display* dpy, Devices d) { return XUngrabDevice(dpy, d.device, kTime); }, Success,
     head(minor::UngrabDevice, 3, 12).u32(4, 0xAABBCCDD).u8(8, 1).build()},
    {"GrabDeviceKeyOfTheCoreKeyboardsModifiers", minor::GrabDeviceKey, {},
     [](Display* dpy, Devices d) {
         // Keycode 300 is cut to 300 - 256 = 44. A null modifier device goes out as 255 in byte
         // 12, where a real device would have its id. Two classes give 28 bytes, length 7.
         return XGrabDeviceKey(dpy, d.device, 300, kModifiers, nullptr, kWindow, True, 2, g_classes, GrabModeSync,
                               GrabModeAsync);
     },
     Success,
     classes_at(head(minor::GrabDeviceKey, 7, 28)
                    .u32(4, 0x23456789)
                    .u16(8, 2)
                    .u16(10, 0x2345)
                    .u8(12, 255)
                    .u8(13, 1)
                    .u8(14, 44)
                    .u8(15, GrabModeSync)
                    .u8(16, GrabModeAsync)
                    .u8(17, True),
                20, 2)},
    {"GrabDeviceKeyOfAModifierDevice", minor::GrabDeviceKey, {},
     [](Display* dpy, Devices d) {
         // The same request with a modifier device: byte 12 now carries 258 cut to 2. AnyModifier
         // is 0x8000 and fits the 16-bit field whole.
         return XGrabDeviceKey(dpy, d.device, 38, AnyModifier, d.modifier, 9, False, 0, nullptr, GrabModeAsync,
                               GrabModeSync);
     },
     Success,
     head(minor::GrabDeviceKey, 5, 20)
         .u32(4, 9)
         .u16(10, AnyModifier)
         .u8(12, 2)
         .u8(13, 1)
         .u8(14, 38)
         .u8(15, GrabModeAsync)
         .u8(16, GrabModeSync)
         .build()},
    {"UngrabDeviceKeyOfAModifierDevice", minor::UngrabDeviceKey, {},
     [](Display* dpy, Devices d) { return XUngrabDeviceKey(dpy, d.device, 300, kModifiers, d.modifier, kWindow); },
     Success,
     head(minor::UngrabDeviceKey, 4, 16).u32(4, 0x23456789).u16(8, 0x2345).u8(10, 2).u8(11, 44).u8(12, 1).build()},
    {"UngrabDeviceKeyOfTheCoreKeyboardsModifiers", minor::UngrabDeviceKey, {},
     [](Display* dpy, Devices d) { return XUngrabDeviceKey(dpy, d.device, AnyKey, 0, nullptr, 5); }, Success,
     head(minor::UngrabDeviceKey, 4, 16).u32(4, 5).u8(10, 255).u8(11, AnyKey).u8(12, 1).build()},
    {"GrabDeviceButtonOfAModifierDevice", minor::GrabDeviceButton, {},
     [](Display* dpy, Devices d) {
         // The button grab orders its fields differently from the key grab: both device ids come
         // first, at bytes 8 and 9, then the class count at 10 and the modifiers at 12. Button 259
         // is cut to 3.
         return XGrabDeviceButton(dpy, d.device, 259, kModifiers, d.modifier, kWindow, True, 3, g_classes,
                                  GrabModeSync, GrabModeAsync);
     },
     Success,
     classes_at(head(minor::GrabDeviceButton, 8, 32)
                    .u32(4, 0x23456789)
                    .u8(8, 1)
                    .u8(9, 2)
                    .u16(10, 3)
                    .u16(12, 0x2345)
                    .u8(14, GrabModeSync)
                    .u8(15, GrabModeAsync)
                    .u8(16, 3)
                    .u8(17, True),
                20, 3)},
    {"GrabDeviceButtonOfTheCoreKeyboardsModifiers", minor::GrabDeviceButton, {},
     [](Display* dpy, Devices d) {
         // Here the null modifier device puts 255 into byte 9, and AnyButton, which is 0, goes
         // into byte 16.
         return XGrabDeviceButton(dpy, d.device, AnyButton, AnyModifier, nullptr, 11, False, 0, nullptr,
                                  GrabModeAsync, GrabModeSync);
     },
     Success,
     head(minor::GrabDeviceButton, 5, 20)
         .u32(4, 11)
         .u8(8, 1)
         .u8(9, 255)
         .u16(12, AnyModifier)
         .u8(14, GrabModeAsync)
         .u8(15, GrabModeSync)
         .u8(16, AnyButton)
         .build()},
    {"UngrabDeviceButtonOfTheCoreKeyboardsModifiers", minor::UngrabDeviceButton, {},
     [](Display* dpy, Devices d) { return XUngrabDeviceButton(dpy, d.device, 258, kModifiers, nullptr, kWindow); },
     Success,
     head(minor::UngrabDeviceButton, 4, 16).u32(4, 0x23456789).u16(8, 0x2345).u8(10, 255).u8(11, 2).u8(12, 1).build()},
    {"UngrabDeviceButtonOfAModifierDevice", minor::UngrabDeviceButton, {},
     [](Display* dpy, Devices d) { return XUngrabDeviceButton(dpy, d.device, 1, 0, d.modifier, 3); }, Success,
     head(minor::UngrabDeviceButton, 4, 16).u32(4, 3).u8(10, 2).u8(11, 1).u8(12, 1).build()},
    {"AllowDeviceEvents", minor::AllowDeviceEvents, {},
     [](Display* dpy, Devices d) { return XAllowDeviceEvents(dpy, d.device, ReplayThisDevice, kTime); }, Success,
     head(minor::AllowDeviceEvents, 3, 12).u32(4, 0xAABBCCDD).u8(8, ReplayThisDevice).u8(9, 1).build()},
    {"GetDeviceFocus", minor::GetDeviceFocus, WireBuilder().u32(8, 0x44).u32(12, 0x55).u8(16, 2).build(),
     [](Display* dpy, Devices d) {
         // The call needs somewhere to put its outputs, but only its return value is compared
         // here.
         Window focus = 0;
         int revert_to = 0;
         Time time = 0;
         return XGetDeviceFocus(dpy, d.device, &focus, &revert_to, &time);
     },
     Success, head(minor::GetDeviceFocus, 2, 8).u8(4, 1).build()},
    {"SetDeviceFocus", minor::SetDeviceFocus, {},
     [](Display* dpy, Devices d) { return XSetDeviceFocus(dpy, d.device, kWindow, 0x102, kTime); }, Success,
     head(minor::SetDeviceFocus, 4, 16).u32(4, 0x23456789).u32(8, 0xAABBCCDD).u8(12, 2).u8(13, 1).build()},
    {"GetDeviceKeyMapping", minor::GetDeviceKeyMapping, WireBuilder().build(),
     [](Display* dpy, Devices d) {
         // 248 keycodes from 8 on reach exactly to 255, the highest keycode. The reply carries no
         // keysyms, so the call gives null, which becomes the expected 0.
         int syms_per_code = 0;
         KeySym* keysyms = XGetDeviceKeyMapping(dpy, d.device, 8, 248, &syms_per_code);
         return keysyms == nullptr ? 0 : -1;
     },
     0, head(minor::GetDeviceKeyMapping, 2, 8).u8(4, 1).u8(5, 8).u8(6, 248).build()},
    {"ChangeDeviceKeyMapping", minor::ChangeDeviceKeyMapping, {},
     [](Display* dpy, Devices d) { return XChangeDeviceKeyMapping(dpy, d.device, 300, 2, g_keysyms, 3); },
     Success,
     head(minor::ChangeDeviceKeyMapping, 8, 32)
         .u8(4, 1)
         .u8(5, 44)
         .u8(6, 2)
         .u8(7, 3)
         .u32(8, 0x61)
         .u32(12, 0x41)
         .u32(16, 0xFF0D)
         .u32(20, 0xFFFFFFFF)
         .u32(24, 0)
         .u32(28, 0x20)
         .build()},
    {"GetDeviceModifierMapping", minor::GetDeviceModifierMapping, WireBuilder().build(),
     [](Display* dpy, Devices d) {
         // A reply of zeros still yields a record, with a row length of 0; -1 would mean that
         // there was no record.
         XModifierKeymap* keymap = XGetDeviceModifierMapping(dpy, d.device);
         const int result = keymap ? keymap->max_keypermod : -1;
         if (keymap)
             XFreeModifiermap(keymap);
         return result;
     },
     0, head(minor::GetDeviceModifierMapping, 2, 8).u8(4, 1).build()},
    {"SetDeviceModifierMapping", minor::SetDeviceModifierMapping, WireBuilder().u8(8, MappingBusy).build(),
     [](Display* dpy, Devices d) {
         // The record lies on the stack and points to a static table, so it must not go to
         // XFreeModifiermap. Byte 5 carries the row length 2, which tells the server to expect 16
         // keycodes.
         XModifierKeymap keymap{2, g_modifier_table};
         return XSetDeviceModifierMapping(dpy, d.device, &keymap);
     },
     MappingBusy,
     head(minor::SetDeviceModifierMapping, 6, 8)
         .u8(4, 1)
         .u8(5, 2)
         .append(Bytes(g_modifier_table, g_modifier_table + 16))
         .build()},
    {"SetDeviceModifierMappingWithoutKeys", minor::SetDeviceModifierMapping, WireBuilder().build(),
     [](Display* dpy, Devices d) {
         // With a row length of 0 there are no keycodes to read, so a null table is allowed and
         // the request is only its 8-byte head.
         XModifierKeymap keymap{0, nullptr};
         return XSetDeviceModifierMapping(dpy, d.device, &keymap);
     },
     MappingSuccess, head(minor::SetDeviceModifierMapping, 2, 8).u8(4, 1).build()},
    {"GetDeviceButtonMapping", minor::GetDeviceButtonMapping, WireBuilder().build(),
     [](Display* dpy, Devices d) {
         // The room the caller offers is not part of the request; it only limits the copy.
         unsigned char map[8] = {};
         return XGetDeviceButtonMapping(dpy, d.device, map, sizeof map);
     },
     0, head(minor::GetDeviceButtonMapping, 2, 8).u8(4, 1).build()},
    {"SetDeviceButtonMapping", minor::SetDeviceButtonMapping, WireBuilder().u8(8, MappingBusy).build(),
     [](Display* dpy, Devices d) { return XSetDeviceButtonMapping(dpy, d.device, g_button_map, 5); },
     MappingBusy,
     head(minor::SetDeviceButtonMapping, 4, 16).u8(4, 1).u8(5, 5).bytes(8, {3, 2, 1, 5, 4}).build()},
};

class GrabsRequestBytes : public GrabsFakeTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(GrabsRequestBytes, RequestIsLaidOutAsItsTable)
{
    const RequestCase& c = GetParam();
    // Scripted before the call, since the call itself waits for the reply.
    if (!c.reply.empty())
        server_.script(c.minor, Response::reply(c.reply));
    EXPECT_EQ(c.call(dpy(), Devices{&device_, &modifier_device_}), c.result);
    const std::vector<RecordedRequest> requests = sent();
    // The next lines index the first request, so a wrong count has to stop the test.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].minor, c.minor);
    // The whole request is compared, so unused and padding bytes must be 0 too.
    EXPECT_EQ(requests[0].bytes, c.expected);
    EXPECT_EQ(XlibErrors::count, 0);
    EXPECT_TRUE(in_step(dpy()));
}

// GoogleTest accepts only letters, digits and underscores in these names and wants each one once,
// which binds the names in the table.
INSTANTIATE_TEST_SUITE_P(Requests, GrabsRequestBytes, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ostraxi::test
