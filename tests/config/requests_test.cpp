// SPDX-License-Identifier: MIT
// The device configuration requests against the fake server: the bytes
// each function writes, arguments that cannot be sent, the results built
// from replies (well-formed and not), and running out of memory at each
// allocation. Their version levels and their refusal on a server without
// the extension are rows of the function table (tests/functions).
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/request.h"
#include "core/wire.h"
#include "platform/test_seams.h"
#include "support/fake_display.h"

namespace ostraxi::config::test {
namespace {

using ostraxi::test::above_card32;
using ostraxi::test::Bytes;
using ostraxi::test::FakeXServer;
using ostraxi::test::RecordedRequest;
using ostraxi::test::Response;
using ostraxi::test::WireBuilder;
using ostraxi::test::XlibErrors;

// A reply head (32 bytes) with the given data behind it; fill sets fields
// of the head by offset.
Bytes reply_bytes(const Bytes& data, void (*fill)(WireBuilder&) = nullptr)
{
    WireBuilder head;
    // A null fill leaves the head's fields as the builder made them, which is what replies without
    // counts or status need.
    if (fill)
        fill(head);
    return ostraxi::test::reply_bytes(head, data);
}

// The gate passed at its presence level, an XTEST-pointer-like device
// handle built by hand, and replies scripted from their data and head
// fields.
class ConfigTest : public ostraxi::test::FakeDisplayTest {
protected:
    // The default argument lets the plain TEST_F cases build the fixture without naming any server
    // options.
    explicit ConfigTest(FakeXServer::Options options = {}) : FakeDisplayTest(options, kLevelPresence) {}

    void script_reply(uint8_t minor_opcode, const Bytes& data, void (*fill)(WireBuilder&) = nullptr)
    {
        // The script is keyed by minor opcode, so the reply goes to that request alone; the tests
        // queue it before the call that will wait for it.
        server_.script(minor_opcode, Response::reply(reply_bytes(data, fill)));
    }

    // The XTEST pointer's id on X.Org servers, in a handle built by hand.
    XDevice device_{4, 0, nullptr};
};

using ostraxi::test::in_step;
using ostraxi::test::card32s;

// Address 1 is compared as a marker: it is neither null nor a block of memory. A test must rule it
// out before it reads through a result, since a plain null check would let it pass.
template <class T>
bool is_refused(T* result)
{
    return result == reinterpret_cast<T*>(uintptr_t{1});
}

// Frees a result whatever the call gave. Null and the marker address are left alone, because XFree
// on address 1 would be handed a pointer that no allocation returned.
template <class T>
void free_result(T* result)
{
    if (result && !is_refused(result))
        XFree(result);
}

// ------------------------------------------------------------ request bytes

// A device whose id does not fit a byte: every request carries 0x34.
XDevice wide_device{0x134, 0, nullptr};
// A feedback mask wider than the wire's 32 bits.
constexpr unsigned long kMask = above_card32(0xFF);

// A caller's record of a feedback class the library has no layout for:
// the client header, then 8 bytes to send.
struct OpaqueFeedback {
    // The header comes first so that a pointer to it is also a pointer to the whole record. With a
    // 64-bit long it takes 24 bytes, so the record is 32 bytes, and a length of 32 means 8 bytes
    // to send.
    XFeedbackControl header;
    uint8_t body[8];
};

// The control's counterpart of the record above. Its header has fields up to byte 12 and, with a
// 64-bit long, padding up to 16, so the body here starts behind the padding and not directly
// behind the length.
struct OpaqueControl {
    XDeviceControl header;
    uint8_t body[8];
};

// One row of the byte test: the call to make, the reply it waits for, and the bytes it must have
// written. Keeping the call as a function lets each row also check its own return value.
struct RequestCase {
    const char* name;
    std::function<void(Display*)> call;
    // A request that waits for a reply needs its minor opcode here, because the test scripts an
    // empty reply only when this is not 0.
    uint8_t reply_minor;  // 0: the request has no reply to script
    Bytes expected; // from byte 1 on (byte 0 is the major opcode)
    // GoogleTest finds this by argument lookup and prints the row's name in a failure instead of
    // dumping the object's bytes.
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

// The head of an expected request from byte 1 on. The major opcode is left out because the server
// assigns it at run time. The word count covers the whole request, that missing byte included: in
// req(22, 2) the 8 bytes are the major opcode, 22, the length 2 in two bytes, and 4 bytes of
// fields.
WireBuilder req(uint8_t minor_opcode, uint16_t words)
{
    return WireBuilder(0).append_u8(minor_opcode).append_u16(words);
}

std::vector<RequestCase> request_cases()
{
    std::vector<RequestCase> cases;

    // The device id 0x134 goes out as 0x34, followed by three zero bytes that fill the second
    // word.
    cases.push_back({"get_feedback_control",
                     [](Display* dpy) {
                         // The count is only a place for the function to write to; this row checks
                         // the request, and the empty reply's result is freed if there is one.
                         int n = -1;
                         free_result(XGetFeedbackControl(dpy, &wide_device, &n));
                     },
                     minor::GetFeedbackControl, req(22, 2).append_u8(0x34).append_u8(0).append_u16(0)});

    // The 8 words are 12 bytes of request fields and a 20-byte record. On the wire the key and
    // repeat mode come before click and percent, unlike the order of assignment here. Id 0x107 is
    // cut to 7, key 0x1FF to 0xFF, and click -1 becomes 0xFF.
    cases.push_back({"change_feedback_keyboard",
                     [](Display* dpy) {
                         XKbdFeedbackControl c{};
                         c.c_class = KbdFeedbackClass;
                         c.id = 0x107;
                         c.click = -1;
                         c.percent = 50;
                         // Each 16-bit value has two different bytes.
                         c.pitch = -2;
                         // 300 is 0x012C and the pitch -2 is 0xFFFE, so a value written with its
                         // bytes swapped would show.
                         c.duration = 300;
                         // The top bit makes this int negative; the wire must still carry exactly
                         // 0x80000001.
                         c.led_mask = static_cast<int>(0x80000001u);
                         c.led_value = 1;
                         c.key = 0x1FF;
                         c.auto_repeat_mode = 2;
                         EXPECT_EQ(XChangeFeedbackControl(dpy, &wide_device, kMask,
                                                          reinterpret_cast<XFeedbackControl*>(&c)),
                                   Success);
                     },
                     0,
                     req(23, 8).append_u32(0xFF).append_u8(0x34).append_u8(0).append_u16(0)
                         .append_u8(0).append_u8(7).append_u16(20).append_u8(0xFF).append_u8(2).append_u8(0xFF).append_u8(50).append_u16(0xFFFE).append_u16(300)
                         .append_u32(0x80000001).append_u32(1)});

    // The record is 12 bytes: class, id and length, two bytes of padding, then three 16-bit
    // values. The denominator 0x10003 keeps only its low 16 bits and arrives as 3.
    cases.push_back({"change_feedback_pointer",
                     [](Display* dpy) {
                         XPtrFeedbackControl c{};
                         c.c_class = PtrFeedbackClass;
                         c.id = 1;
                         c.accelNum = 7;
                         c.accelDenom = 0x10003;
                         c.threshold = 5;
                         XChangeFeedbackControl(dpy, &wide_device, kMask, reinterpret_cast<XFeedbackControl*>(&c));
                     },
                     0,
                     req(23, 6).append_u32(0xFF).append_u8(0x34).append_u8(1).append_u16(0).append_u8(1).append_u8(1).append_u16(12).append_u16(0).append_u16(7).append_u16(3).append_u16(5)});

    // The record's length is 8 + 3 * 4 = 20, which with the 12 bytes of request fields makes 32
    // bytes, or 8 words.
    cases.push_back({"change_feedback_string",
                     [](Display* dpy) {
                         // A KeySym is an unsigned long and can be wider than its 32-bit wire
                         // field. The first entry has bits above the field that must be dropped,
                         // and the second fills the field completely.
                         KeySym syms[] = {above_card32(0x41), 0xFFFFFFFFul, 0x62};
                         XStringFeedbackControl c{};
                         c.c_class = StringFeedbackClass;
                         c.id = 2;
                         c.num_keysyms = 3;
                         c.syms_to_display = syms;
                         XChangeFeedbackControl(dpy, &wide_device, kMask, reinterpret_cast<XFeedbackControl*>(&c));
                     },
                     0,
                     req(23, 8).append_u32(0xFF).append_u8(0x34).append_u8(2).append_u16(0).append_u8(2).append_u8(2).append_u16(20).append_u16(0).append_u16(3)
                         .append_u32(0x41).append_u32(0xFFFFFFFF).append_u32(0x62)});

    // The value -5 goes out in two's complement as 0xFFFFFFFB. The record is 8 bytes, so the
    // request is 12 + 8 = 20 bytes, or 5 words.
    cases.push_back({"change_feedback_integer",
                     [](Display* dpy) {
                         XIntegerFeedbackControl c{};
                         c.c_class = IntegerFeedbackClass;
                         c.id = 3;
                         c.int_to_display = -5;
                         XChangeFeedbackControl(dpy, &wide_device, kMask, reinterpret_cast<XFeedbackControl*>(&c));
                     },
                     0, req(23, 5).append_u32(0xFF).append_u8(0x34).append_u8(3).append_u16(0).append_u8(3).append_u8(3).append_u16(8).append_u32(0xFFFFFFFB)});

    // Mask and values differ (15 and 5), so the row would fail if the two fields were exchanged.
    cases.push_back({"change_feedback_led",
                     [](Display* dpy) {
                         XLedFeedbackControl c{};
                         c.c_class = LedFeedbackClass;
                         c.id = 4;
                         c.led_mask = 15;
                         c.led_values = 5;
                         XChangeFeedbackControl(dpy, &wide_device, kMask, reinterpret_cast<XFeedbackControl*>(&c));
                     },
                     0, req(23, 6).append_u32(0xFF).append_u8(0x34).append_u8(4).append_u16(0).append_u8(4).append_u8(4).append_u16(12).append_u32(15).append_u32(5)});

    // After the percent the record has three bytes of padding, which brings the pitch to offset 8
    // and the record to 12 bytes.
    cases.push_back({"change_feedback_bell",
                     [](Display* dpy) {
                         XBellFeedbackControl c{};
                         c.c_class = BellFeedbackClass;
                         c.id = 9;
                         c.percent = 80;
                         c.pitch = 440;
                         c.duration = 100;
                         XChangeFeedbackControl(dpy, &wide_device, kMask, reinterpret_cast<XFeedbackControl*>(&c));
                     },
                     0,
                     req(23, 6).append_u32(0xFF).append_u8(0x34).append_u8(5).append_u16(0).append_u8(5).append_u8(9).append_u16(12).append_u8(80).append_u8(0).append_u16(0).append_u16(440)
                         .append_u16(100)});

    // Class 256 has the keyboard's low byte but is no keyboard record: it
    // goes out as an opaque record, the wire header and the caller's bytes
    // behind its client header.
    cases.push_back({"change_feedback_other_class",
                     [](Display* dpy) {
                         OpaqueFeedback c{};
                         c.header.c_class = 256;
                         c.header.id = 6;
                         // The length is that of the client record, header included. The wire
                         // record replaces the client header by 4 bytes of its own, so 32 - 24 + 4
                         // = 12 bytes go out when long is 64 bits.
                         c.header.length = sizeof c;
                         for (int i = 0; i < 8; ++i)
                             c.body[i] = static_cast<uint8_t>(0xC0 + i);
                         EXPECT_EQ(XChangeFeedbackControl(dpy, &wide_device, kMask, &c.header), Success);
                     },
                     0,
                     req(23, 6).append_u32(0xFF).append_u8(0x34).append_u8(0).append_u16(0).append_u8(0).append_u8(6).append_u16(12)
                         .append({0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7})});

    // A record's length counts the caller's bytes, not their pad.
    cases.push_back({"change_feedback_other_class_unpadded",
                     [](Display* dpy) {
                         OpaqueFeedback c{};
                         c.header.c_class = 77;
                         c.header.id = 6;
                         // Three bytes behind the header give a wire record of 4 + 3 = 7 bytes.
                         // The request is then 12 + 7 = 19 bytes, padded to 20, so its length says
                         // 5 words while the record's own length stays 7.
                         c.header.length = sizeof c.header + 3;
                         // The byte behind the 3 is the caller's, and not sent.
                         for (int i = 0; i < 4; ++i)
                             c.body[i] = static_cast<uint8_t>(0xC0 + i);
                         EXPECT_EQ(XChangeFeedbackControl(dpy, &wide_device, kMask, &c.header), Success);
                     },
                     0,
                     req(23, 5).append_u32(0xFF).append_u8(0x34).append_u8(77).append_u16(0).append_u8(77).append_u8(6).append_u16(7)
                         .append({0xC0, 0xC1, 0xC2, 0})});

    // The wire has the fourth argument before the third: 0x102 goes out first as 2, then 0x105 as
    // 5. The percent -50 is a signed byte, 256 - 50 = 0xCE.
    cases.push_back({"device_bell",
                     [](Display* dpy) { EXPECT_EQ(XDeviceBell(dpy, &wide_device, 0x105, 0x102, -50), Success); }, 0,
                     req(32, 2).append_u8(0x34).append_u8(2).append_u8(5).append_u8(0xCE)});

    // The control is a 16-bit field here, so 0x10001 is sent as 1, while the device id behind it
    // is still cut to one byte.
    cases.push_back({"get_device_control",
                     [](Display* dpy) { free_result(XGetDeviceControl(dpy, &wide_device, 0x10001)); },
                     minor::GetDeviceControl, req(34, 2).append_u16(1).append_u8(0x34).append_u8(0)});

    // The record's length field is left at 0 and the call still succeeds: the wire length 16
    // follows from the valuator count, 8 + 2 * 4. The resolution -1 goes out as 0xFFFFFFFF.
    cases.push_back({"change_device_control_resolution",
                     [](Display* dpy) {
                         int resolutions[] = {100, -1};
                         XDeviceResolutionControl c{};
                         c.first_valuator = 1;
                         c.num_valuators = 2;
                         c.resolutions = resolutions;
                         EXPECT_EQ(XChangeDeviceControl(dpy, &wide_device, DEVICE_RESOLUTION,
                                                        reinterpret_cast<XDeviceControl*>(&c)),
                                   Success);
                     },
                     minor::ChangeDeviceControl,
                     req(35, 6).append_u16(1).append_u8(0x34).append_u8(0).append_u16(1).append_u16(16).append_u8(1).append_u8(2).append_u16(0).append_u32(100).append_u32(0xFFFFFFFF)});

    // No valuators need no array: a count of 0 beside no list is sound.
    cases.push_back({"change_device_control_resolution_of_none",
                     [](Display* dpy) {
                         // With no valuators the record ends after its fixed 8 bytes, and the
                         // request is 8 + 8 = 16 bytes, or 4 words.
                         XDeviceResolutionControl c{};
                         c.first_valuator = 3;
                         c.num_valuators = 0;
                         c.resolutions = nullptr;
                         EXPECT_EQ(XChangeDeviceControl(dpy, &wide_device, DEVICE_RESOLUTION,
                                                        reinterpret_cast<XDeviceControl*>(&c)),
                                   Success);
                     },
                     minor::ChangeDeviceControl,
                     req(35, 4).append_u16(1).append_u8(0x34).append_u8(0).append_u16(1).append_u16(8).append_u8(3).append_u8(0).append_u16(0)});

    // A control without a layout of its own, in the form of the standard's
    // records of one value: {XID control; int length; int value;}, 16
    // bytes, the value at offset 12, where the head's fields end and its
    // padding would begin.
    cases.push_back({"change_device_control_other",
                     [](Display* dpy) {
                         struct {
                             XID control;
                             int length;
                             int value;
                         } c{0x10009, 0, 0x7D3D2D1};
                         // The size is 16 with a 64-bit XID. The wire record is 4 + (16 - 12) = 8
                         // bytes, so the value alone goes out behind the wire header.
                         c.length = sizeof c;
                         // Without padding in the struct the value sits directly behind the
                         // length, which the expected bytes depend on.
                         static_assert(sizeof c == sizeof(XID) + 2 * sizeof(int));
                         EXPECT_EQ(XChangeDeviceControl(dpy, &wide_device, 9, reinterpret_cast<XDeviceControl*>(&c)),
                                   Success);
                     },
                     minor::ChangeDeviceControl,
                     req(35, 4).append_u16(9).append_u8(0x34).append_u8(0).append_u16(9).append_u16(8).append_u32(0x7D3D2D1)});
    // The four controls of 1.4 from their records, whatever length they
    // say: the control comes from the argument, values cut to their wire
    // fields.
    cases.push_back({"change_device_control_abs_calib",
                     [](Display* dpy) {
                         // The record names control 0x10077 and a length of -5, yet the wire has
                         // DEVICE_ABS_CALIB and 36. That is the 4-byte header and eight 32-bit
                         // values, and with the 8 bytes of request fields it makes 44 bytes, or 11
                         // words.
                         XDeviceAbsCalibControl c{0x10077, -5, -1, 2, -3, 4, 1, 0, 90, 600};
                         EXPECT_EQ(XChangeDeviceControl(dpy, &wide_device, DEVICE_ABS_CALIB,
                                                        reinterpret_cast<XDeviceControl*>(&c)),
                                   Success);
                     },
                     minor::ChangeDeviceControl,
                     req(35, 11).append_u16(DEVICE_ABS_CALIB).append_u8(0x34).append_u8(0).append_u16(DEVICE_ABS_CALIB)
                         .append_u16(36).append(card32s({0xFFFFFFFF, 2, 0xFFFFFFFD, 4, 1, 0, 90, 600}))});
    cases.push_back({"change_device_control_abs_area",
                     [](Display* dpy) {
                         XDeviceAbsAreaControl c{DEVICE_ABS_AREA, 0, 10, 20, 300, 400, 1, 0};
                         // The last member is an XID, wider than int with a 64-bit long, but it
                         // takes one 32-bit word like the five values before it. The record is 4 +
                         // 6 * 4 = 28 bytes.
                         c.following = static_cast<XID>(0x1200345);
                         EXPECT_EQ(XChangeDeviceControl(dpy, &wide_device, DEVICE_ABS_AREA,
                                                        reinterpret_cast<XDeviceControl*>(&c)),
                                   Success);
                     },
                     minor::ChangeDeviceControl,
                     req(35, 9).append_u16(DEVICE_ABS_AREA).append_u8(0x34).append_u8(0).append_u16(DEVICE_ABS_AREA)
                         .append_u16(28).append(card32s({10, 20, 300, 400, 1, 0x1200345}))});
    cases.push_back({"change_device_control_core",
                     [](Display* dpy) {
                         // The status has one byte on the wire, so 0x101 becomes 1, and the three
                         // bytes behind it must be zero. The length 9999 plays no part in the
                         // expected bytes.
                         XDeviceCoreControl c{DEVICE_CORE, 9999, 0x101};
                         EXPECT_EQ(XChangeDeviceControl(dpy, &wide_device, DEVICE_CORE,
                                                        reinterpret_cast<XDeviceControl*>(&c)),
                                   Success);
                     },
                     minor::ChangeDeviceControl,
                     req(35, 4).append_u16(DEVICE_CORE).append_u8(0x34).append_u8(0).append_u16(DEVICE_CORE).append_u16(8)
                         .append_u8(0x01).append(Bytes(3, 0))});
    cases.push_back({"change_device_control_enable",
                     [](Display* dpy) {
                         // A negative length is accepted for this control because its wire record
                         // has a fixed size of 8 bytes.
                         XDeviceEnableControl c{DEVICE_ENABLE, -1, 0};
                         EXPECT_EQ(XChangeDeviceControl(dpy, &wide_device, DEVICE_ENABLE,
                                                        reinterpret_cast<XDeviceControl*>(&c)),
                                   Success);
                     },
                     minor::ChangeDeviceControl,
                     req(35, 4).append_u16(DEVICE_ENABLE).append_u8(0x34).append_u8(0).append_u16(DEVICE_ENABLE)
                         .append_u16(8).append_u32(0)});
    // Its bytes behind the head's fields go out as they stand, the wire
    // record being 4 bytes of header and length - 12.
    cases.push_back({"change_device_control_other_longer",
                     [](Display* dpy) {
                         // The byte array needs no alignment, so it starts at offset 12, in what
                         // would be padding of the plain control head.
                         struct {
                             XID control;
                             int length;
                             uint8_t body[8];
                         } c{9, 0, {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7}};
                         // The head's fields and the 8 bytes behind them.
                         c.length = static_cast<int>(offsetof(decltype(c), body) + sizeof c.body);
                         EXPECT_EQ(XChangeDeviceControl(dpy, &wide_device, 9, reinterpret_cast<XDeviceControl*>(&c)),
                                   Success);
                     },
                     minor::ChangeDeviceControl,
                     req(35, 5).append_u16(9).append_u8(0x34).append_u8(0).append_u16(9).append_u16(12).append({0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7})});

    // The call waits for a reply, and the empty one scripted for it reads as Success.
    cases.push_back({"change_keyboard_device",
                     [](Display* dpy) { EXPECT_EQ(XChangeKeyboardDevice(dpy, &wide_device), Success); },
                     minor::ChangeKeyboardDevice, req(11, 2).append_u8(0x34).append_u8(0).append_u16(0)});

    // The two axes come before the device id on the wire, and the second, 0x101, is cut to 1.
    cases.push_back({"change_pointer_device",
                     [](Display* dpy) { EXPECT_EQ(XChangePointerDevice(dpy, &wide_device, 0, 0x101), Success); },
                     minor::ChangePointerDevice, req(12, 2).append_u8(0).append_u8(1).append_u8(0x34).append_u8(0)});

    // The mode is one byte: 257 arrives as 1.
    cases.push_back({"set_device_mode",
                     [](Display* dpy) { EXPECT_EQ(XSetDeviceMode(dpy, &wide_device, 257), Success); },
                     minor::SetDeviceMode, req(5, 2).append_u8(0x34).append_u8(1).append_u16(0)});

    // The first valuator 0x102 is cut to 2, the count follows it, and each value takes a word: 8 +
    // 3 * 4 = 20 bytes, or 5 words.
    cases.push_back({"set_device_valuators",
                     [](Display* dpy) {
                         int values[] = {1, -2, 300};
                         EXPECT_EQ(XSetDeviceValuators(dpy, &wide_device, values, 0x102, 3), Success);
                     },
                     minor::SetDeviceValuators, req(33, 5).append_u8(0x34).append_u8(2).append_u8(3).append_u8(0).append_u32(1).append_u32(0xFFFFFFFE).append_u32(300)});

    // A null array is accepted as long as the count is 0; the same null with a count of 1 is one
    // of the refused cases further down.
    cases.push_back({"set_device_valuators_none",
                     [](Display* dpy) { EXPECT_EQ(XSetDeviceValuators(dpy, &wide_device, nullptr, 1, 0), Success); },
                     minor::SetDeviceValuators, req(33, 2).append_u8(0x34).append_u8(1).append_u8(0).append_u8(0)});

    // The two times come before the device id. The start loses its bits above 32, and the stop
    // fills its field with ones.
    cases.push_back({"get_device_motion_events",
                     [](Display* dpy) {
                         int n = -1, mode = -1, axes = -1;
                         free_result(XGetDeviceMotionEvents(dpy, &wide_device, above_card32(0x10), 0xFFFFFFFFul, &n,
                                                            &mode, &axes));
                     },
                     minor::GetDeviceMotionEvents, req(10, 4).append_u32(0x10).append_u32(0xFFFFFFFF).append_u8(0x34).append_u8(0).append_u16(0)});
    return cases;
}

class RequestBytes : public ConfigTest, public ::testing::WithParamInterface<RequestCase> {};

// Runs one row: script an empty reply if the call waits for one, make the call, and compare the
// single request with the expected bytes. More than one request from a call also fails, so a
// function may not send extra traffic.
TEST_P(RequestBytes, EachFunctionWritesItsRequest)
{
    const RequestCase& c = GetParam();
    if (c.reply_minor)
        script_reply(c.reply_minor, WireBuilder(0));
    c.call(dpy_);
    // The requests are collected before the extension is queried below, so that query cannot add
    // to the list.
    const std::vector<Bytes> requests = written();
    ASSERT_EQ(requests.size(), 1u);
    int major = 0, first_event = 0, first_error = 0;
    ASSERT_TRUE(XQueryExtension(dpy_, INAME, &major, &first_event, &first_error));
    // The row's bytes start at byte 1; the major opcode this server assigned is put in front of
    // them.
    Bytes expected = (WireBuilder(0).append_u8(static_cast<uint8_t>(major)).append(c.expected));
    EXPECT_EQ(requests[0], expected);
    // A length or opcode that the server rejected would show up here as an X error.
    EXPECT_EQ(XlibErrors::count, 0);
    EXPECT_TRUE(in_step(dpy_));
}

// The row names become parts of the test names, so they must be unique and made of letters, digits
// and underscores only; GoogleTest rejects others.
INSTANTIATE_TEST_SUITE_P(Functions, RequestBytes, ::testing::ValuesIn(request_cases()),
                         [](const ::testing::TestParamInfo<RequestCase>& param) {
                             return std::string(param.param.name);
                         });

// A string control of the most keysyms its 16-bit length can say is sent
// whole, far past the output buffer, with every keysym cut to 32 bits.
TEST_F(ConfigTest, LongestStringControlGoesOutWhole)
{
    // The record has 8 fixed bytes and 4 for each keysym: (65535 - 8) / 4 = 16381, for a length of
    // 65532. One keysym more would need 65536, which is the refused case of 16382.
    constexpr int n = (0xFFFF - 8) / 4;
    std::vector<KeySym> syms(n);
    // Each keysym carries its own index, so a lost, repeated or shifted chunk would put a wrong
    // value at the sampled places.
    for (int i = 0; i < n; ++i)
        syms[size_t(i)] = above_card32(static_cast<uint32_t>(i));
    XStringFeedbackControl c{};
    c.c_class = StringFeedbackClass;
    c.num_keysyms = n;
    c.syms_to_display = syms.data();
    EXPECT_EQ(XChangeFeedbackControl(dpy_, &device_, 0, reinterpret_cast<XFeedbackControl*>(&c)), Success);
    const std::vector<Bytes> requests = written();
    ASSERT_EQ(requests.size(), 1u);
    const Bytes& r = requests[0];
    // Three words of request fields, two of the record's fixed part and 16381 keysyms make 16386
    // words, which still fit the request's own 16-bit length.
    ASSERT_EQ(r.size(), 4u * (3 + 2 + n));
    EXPECT_EQ(wire::get16(r.data() + 2), 3 + 2 + n);
    // The record starts at byte 12, so its length is at 14, its keysym count at 18 and its first
    // keysym at 20.
    EXPECT_EQ(wire::get16(r.data() + 14), 8 + 4 * n);
    EXPECT_EQ(wire::get16(r.data() + 18), n);
    // The first two, a middle one and the last are enough to notice a shift or a short write.
    for (int i : {0, 1, n / 2, n - 1})
        EXPECT_EQ(wire::get32(r.data() + 20 + 4 * size_t(i)), static_cast<uint32_t>(i));
    EXPECT_TRUE(in_step(dpy_));
}

// -------------------------------------------------------- arguments refused

struct RefusedCase {
    const char* name;
    std::function<int(Display*, XDevice*)> call;
    int expected;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

// The count and the array are passed on independently, so a case can claim more keysyms than the
// array has, or give no array at all.
int change_string(Display* dpy, XDevice* device, int n, KeySym* syms)
{
    XStringFeedbackControl c{};
    c.c_class = StringFeedbackClass;
    c.num_keysyms = n;
    c.syms_to_display = syms;
    return XChangeFeedbackControl(dpy, device, 0, reinterpret_cast<XFeedbackControl*>(&c));
}

// The length may be far larger than the record really is. The call therefore has to refuse it by
// the number alone, before it reads the body.
int change_opaque_feedback(Display* dpy, XDevice* device, int length)
{
    OpaqueFeedback c{};
    c.header.c_class = 77;
    c.header.length = length;
    return XChangeFeedbackControl(dpy, device, 0, &c.header);
}

// A first valuator of 0 and no record length: only the count and the array matter here. Also used
// further down for changes that are meant to succeed.
int change_resolution(Display* dpy, XDevice* device, int n, int* resolutions)
{
    XDeviceResolutionControl c{};
    c.num_valuators = n;
    c.resolutions = resolutions;
    return XChangeDeviceControl(dpy, device, DEVICE_RESOLUTION, reinterpret_cast<XDeviceControl*>(&c));
}

// The bytes of a control's head that a record's length must cover.
constexpr int kControlHead = static_cast<int>(offsetof(XDeviceControl, length) + sizeof(int));

// Record and argument name the same control, 9, so that the length is the one thing that can be
// refused.
int change_opaque_control(Display* dpy, XDevice* device, int length)
{
    OpaqueControl c{};
    c.header.control = 9;
    c.header.length = length;
    return XChangeDeviceControl(dpy, device, 9, &c.header);
}

// Only four entries, though a case claims 16382: the count must be rejected before the array is
// read.
KeySym some_syms[4];
// 256 entries cover the largest count given, both the refused 256 and the 255 that is sent.
int some_values[256];

std::vector<RefusedCase> refused_cases()
{
    // A bad count, a missing array or a missing record gives BadValue; a record too long for its
    // 16-bit length gives BadLength. Each limit is met from one step outside: 16382 keysyms need 8
    // + 65528 = 65536 bytes, and 0xFFFC bytes behind an opaque header need 4 + 65532 = 65536.
    // Valuator counts travel in one byte, so 256 is the first that does not fit.
    return {
        {"string_too_long", [](Display* d, XDevice* v) { return change_string(d, v, 16382, some_syms); }, BadLength},
        {"string_negative", [](Display* d, XDevice* v) { return change_string(d, v, -1, some_syms); }, BadValue},
        {"string_no_keysyms", [](Display* d, XDevice* v) { return change_string(d, v, 2, nullptr); }, BadValue},
        {"feedback_record_missing", [](Display* d, XDevice* v) { return XChangeFeedbackControl(d, v, 0, nullptr); },
         BadValue},
        // A length that does not cover the head's fields cannot be right;
        // one whose wire record would not fit 16 bits cannot be sent.
        {"opaque_feedback_below_header",
         [](Display* d, XDevice* v) { return change_opaque_feedback(d, v, sizeof(XFeedbackControl) - 1); },
         BadValue},
        {"opaque_feedback_past_16_bits",
         [](Display* d, XDevice* v) { return change_opaque_feedback(d, v, sizeof(XFeedbackControl) + 0xFFFC); },
         BadLength},
        {"opaque_feedback_negative", [](Display* d, XDevice* v) { return change_opaque_feedback(d, v, -8); },
         BadValue},
        {"resolution_over_255", [](Display* d, XDevice* v) { return change_resolution(d, v, 256, some_values); },
         BadValue},
        {"resolution_negative", [](Display* d, XDevice* v) { return change_resolution(d, v, -1, some_values); },
         BadValue},
        {"resolution_no_values", [](Display* d, XDevice* v) { return change_resolution(d, v, 1, nullptr); },
         BadValue},
        {"control_record_missing",
         [](Display* d, XDevice* v) { return XChangeDeviceControl(d, v, DEVICE_RESOLUTION, nullptr); }, BadValue},
        // The head's fields end at 12, before its padding.
        {"opaque_control_below_header", [](Display* d, XDevice* v) { return change_opaque_control(d, v, kControlHead - 1); },
         BadValue},
        {"opaque_control_negative", [](Display* d, XDevice* v) { return change_opaque_control(d, v, -8); },
         BadValue},
        {"opaque_control_past_16_bits", [](Display* d, XDevice* v) { return change_opaque_control(d, v, kControlHead + 0xFFFC); },
         BadLength},
        {"valuators_over_255",
         [](Display* d, XDevice* v) { return XSetDeviceValuators(d, v, some_values, 0, 256); }, BadValue},
        {"valuators_negative", [](Display* d, XDevice* v) { return XSetDeviceValuators(d, v, some_values, 0, -1); },
         BadValue},
        {"valuators_missing", [](Display* d, XDevice* v) { return XSetDeviceValuators(d, v, nullptr, 0, 1); },
         BadValue},
    };
}

class RefusedArguments : public ConfigTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedArguments, GiveAClearResultAndWriteNothing)
{
    // Xlib counts the requests it has started in this field. Comparing it catches a request that
    // was begun and then abandoned, even if its bytes were never flushed.
    const unsigned long request_before = dpy_->request;
    EXPECT_EQ(GetParam().call(dpy_, &device_), GetParam().expected);
    // Were the number to advance without a request on the wire, the client would expect replies
    // under wrong sequence numbers from then on.
    EXPECT_EQ(dpy_->request, request_before);
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(in_step(dpy_));
}

INSTANTIATE_TEST_SUITE_P(Functions, RefusedArguments, ::testing::ValuesIn(refused_cases()),
                         [](const ::testing::TestParamInfo<RefusedCase>& param) {
                             return std::string(param.param.name);
                         });

// The largest counts that fit go out.
TEST_F(ConfigTest, TheLargestCountsThatFitTheirByteAreSent)
{
    // Both calls wait for a status, so each gets an empty reply of its own.
    script_reply(minor::SetDeviceValuators, WireBuilder(0));
    EXPECT_EQ(XSetDeviceValuators(dpy_, &device_, some_values, 0, 255), Success);
    script_reply(minor::ChangeDeviceControl, WireBuilder(0));
    EXPECT_EQ(change_resolution(dpy_, &device_, 255, some_values), Success);
    const std::vector<Bytes> requests = written();
    ASSERT_EQ(requests.size(), 2u);
    // Two words of request fields and one for each value. The count is byte 6, behind the device
    // id and the first valuator.
    EXPECT_EQ(wire::get16(requests[0].data() + 2), 2 + 255);
    EXPECT_EQ(requests[0][6], 255);
    // The resolution record adds two words of its own, so the request is 2 + 2 + 255 = 259 words.
    // The record starts at byte 8, which puts its length, 4 * 257 = 1028, at byte 10 and its count
    // at byte 13.
    EXPECT_EQ(wire::get16(requests[1].data() + 2), 2 + 2 + 255);
    EXPECT_EQ(wire::get16(requests[1].data() + 10), 4 * (2 + 255));
    EXPECT_EQ(requests[1][13], 255);

    // Opaque records whose wire length is exactly 65535 bytes, behind the
    // 12 bytes of ChangeFeedbackControl's fields or the 8 of
    // ChangeDeviceControl's.
    const struct {
        const char* what;
        size_t head;    // the client header's fields
        size_t fields;  // the request's fields before the record
        // It gets the raw bytes, writes a header over their start and sends them, so the same loop
        // can check both kinds of record.
        std::function<int(uint8_t* record, int length)> change;
    } longest[] = {
        {"feedback", sizeof(XFeedbackControl), 12,
         [&](uint8_t* record, int length) {
             XFeedbackControl header{};
             header.c_class = 99;
             header.length = length;
             // The record is a plain byte buffer. Copying the header in leaves the filler behind
             // it untouched.
             std::memcpy(record, &header, sizeof header);
             return XChangeFeedbackControl(dpy_, &device_, 0, reinterpret_cast<XFeedbackControl*>(record));
         }},
        {"control", static_cast<size_t>(kControlHead), 8,
         [&](uint8_t* record, int length) {
             XDeviceControl header{};
             header.control = 9;
             header.length = length;
             // Only the 12 bytes of fields are copied. The whole struct, with a 64-bit long, is 16
             // bytes, and its padding would overwrite the first 4 bytes of the body.
             std::memcpy(record, &header, kControlHead);
             // Unlike the feedback change, this request has a reply, so it is scripted here and
             // not in the shared loop.
             script_reply(minor::ChangeDeviceControl, WireBuilder(0));
             return XChangeDeviceControl(dpy_, &device_, 9, reinterpret_cast<XDeviceControl*>(record));
         }},
    };
    for (const auto& c : longest) {
        SCOPED_TRACE(c.what);
        // The wire record is 4 + 0xFFFB = 0xFFFF bytes, the most its length can say. The filler is
        // not zero, so it can be told from the padding byte.
        std::vector<uint8_t> record(c.head + 0xFFFB, 0xEE);
        EXPECT_EQ(c.change(record.data(), static_cast<int>(record.size())), Success);
        // Only the requests since the last look are returned, hence one for each turn although
        // others went out before.
        const std::vector<Bytes> opaque = written();
        ASSERT_EQ(opaque.size(), 1u);
        // The 65535 bytes of the record are padded by one to 65536. In words that is (12 + 65536)
        // / 4 = 16387 for the feedback and (8 + 65536) / 4 = 16386 for the control.
        EXPECT_EQ(opaque[0].size(), c.fields + 0x10000);
        EXPECT_EQ(wire::get16(opaque[0].data() + 2), (c.fields + 0x10000) / 4);
        EXPECT_EQ(wire::get16(opaque[0].data() + c.fields + 2), 0xFFFF);
        // The last byte of the caller's data, directly followed by the zero that pads it.
        EXPECT_EQ(opaque[0][c.fields + 0xFFFE], 0xEE);
        EXPECT_EQ(opaque[0][c.fields + 0xFFFF], 0);
    }
    EXPECT_TRUE(in_step(dpy_));
}

// ------------------------------------------------------------------ replies

WireBuilder kbd_record(uint8_t id)
{
    WireBuilder b(0);
    b.append_u8(KbdFeedbackClass).append_u8(id).append_u16(52).append_u16(400).append_u16(100).append_u32(2).append_u32(0).append_u8(1).append_u8(0).append_u8(50).append_u8(0);
    for (int i = 0; i < 32; ++i)
        b.append_u8(0xFF);
    return b;
}

// The length follows from the keysyms given, 8 + 4 * 2 = 16 for two of them. The count is at
// offset 6, where one of the malformed replies overwrites it.
WireBuilder string_record(uint8_t id, std::vector<uint32_t> syms)
{
    WireBuilder b(0);
    b.append_u8(StringFeedbackClass).append_u8(id).append_u16(static_cast<uint16_t>(8 + 4 * syms.size())).append_u16(10);
    b.append_u16(static_cast<uint16_t>(syms.size()));
    for (uint32_t s : syms)
        b.append_u32(s);
    return b;
}

// The fill argument is a plain function pointer and cannot capture a value, so the count is a
// template argument.
template <uint16_t N>
void feedback_count(WireBuilder& head)
{
    // The fields of a reply that belong to its own request begin at byte 8, behind type, sequence
    // number and length.
    head.u16(8, N);
}

TEST_F(ConfigTest, FeedbackListFromAReply)
{
    // The data is 52 + 16 = 68 bytes in two records of different classes, so the second is found
    // only if the first one's length is followed.
    script_reply(minor::GetFeedbackControl, WireBuilder(0).append(kbd_record(0)).append(string_record(1, {0x41, 0x42})),
                 feedback_count<2>);
    int n = -1;
    XFeedbackState* list = XGetFeedbackControl(dpy_, &device_, &n);
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(is_refused(list));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(list->c_class, XID{KbdFeedbackClass});
    const auto* kbd = reinterpret_cast<const XKbdFeedbackState*>(list);
    EXPECT_EQ(kbd->pitch, 400);
    // Client records have their own lengths, not those of the wire, and lie one behind the other.
    // The next one starts at the current address plus its length.
    const auto* str = reinterpret_cast<const XStringFeedbackState*>(reinterpret_cast<const char*>(list) + list->length);
    EXPECT_EQ(str->c_class, XID{StringFeedbackClass});
    ASSERT_EQ(str->num_syms_supported, 2);
    EXPECT_EQ(str->syms_supported[1], 0x42u);
    // One call releases both records, so nothing in the list may be read after it.
    XFreeFeedbackList(list);
    EXPECT_TRUE(in_step(dpy_));
}

TEST_F(ConfigTest, FeedbackReplyWithoutDataOrWithAnErrorGivesNoCount)
{
    // A reply that counts three feedbacks but carries none.
    script_reply(minor::GetFeedbackControl, WireBuilder(0), feedback_count<3>);
    // Starting from -1 shows that the function wrote the 0 itself. The variable is set again
    // before each further call for the same reason.
    int n = -1;
    EXPECT_EQ(XGetFeedbackControl(dpy_, &device_, &n), nullptr);
    EXPECT_EQ(n, 0);
    // One that counts none, with a record behind the count: no feedbacks,
    // no list.
    script_reply(minor::GetFeedbackControl, kbd_record(0), feedback_count<0>);
    n = -1;
    EXPECT_EQ(XGetFeedbackControl(dpy_, &device_, &n), nullptr);
    EXPECT_EQ(n, 0);
    n = -1;
    // Extension errors are numbered from the base the server gave the extension. The fixture runs
    // with default options, so the base is taken from there.
    server_.script(minor::GetFeedbackControl, Response::error(static_cast<uint8_t>(FakeXServer::Options().first_error + XI_BadDevice)));
    EXPECT_EQ(XGetFeedbackControl(dpy_, &device_, &n), nullptr);
    EXPECT_EQ(n, 0);
    // Only the scripted error reached the error handler; the two replies without a list raised
    // none.
    EXPECT_EQ(XlibErrors::count, 1);
    EXPECT_TRUE(in_step(dpy_));
}

// Replies that claim more than they carry, through each function: the
// failure result, and the connection still in step.
struct MalformedReply {
    const char* name;
    uint8_t minor_opcode;
    Bytes data;
    void (*fill)(WireBuilder&);
    friend void PrintTo(const MalformedReply& c, std::ostream* os) { *os << c.name; }
};

// Count and axes are template arguments since fill is a plain function pointer.
template <uint32_t Events, uint8_t Axes>
void motion_head(WireBuilder& head)
{
    // Six bytes from byte 8 on: the event count in four, then one each for the axes and the mode.
    Bytes fields = WireBuilder(0).append_u32(Events).append_u8(Axes).append_u8(Absolute);
    for (size_t i = 0; i < fields.size(); ++i)
        head.u8(8 + i, fields[i]);
}

std::vector<MalformedReply> malformed_replies()
{
    // Each reply breaks one claim. One keyboard record is counted as two; a record of length 0
    // would hold a walk in place forever; five valuators need 8 + 5 * 12 = 68 bytes where 20 are
    // present; control 3 answers a question about the resolution; one event of three axes needs 16
    // bytes and has 12; and 0xFFFFFFFF events of 1024 bytes each overflow a 32-bit size.
    return {
        {"feedbacks_fewer_than_counted", minor::GetFeedbackControl, kbd_record(0), feedback_count<2>},
        {"feedback_keysyms_past_data", minor::GetFeedbackControl,
         [] {
             WireBuilder b = string_record(0, {1, 2});
             // The record is 16 bytes with two keysyms. Its count, at offset 6, is changed to 40,
             // which would need 8 + 160 = 168 bytes.
             b.u16(6, 40);
             return b;
         }(),
         feedback_count<1>},
        {"feedback_length_zero", minor::GetFeedbackControl, WireBuilder(0).append_u8(9).append_u8(0).append_u16(0).append_u32(0), feedback_count<2>},
        {"control_resolution_past_data", minor::GetDeviceControl,
         WireBuilder(0).append_u16(DEVICE_RESOLUTION).append_u16(20).append_u32(5).append_u32(1).append_u32(2).append_u32(3), nullptr},
        {"control_names_another", minor::GetDeviceControl, WireBuilder(0).append_u16(3).append_u16(8).append_u32(0x0101), nullptr},
        {"motion_past_data", minor::GetDeviceMotionEvents, WireBuilder(0).append_u32(1).append_u32(2).append_u32(3), motion_head<1, 3>},
        {"motion_count_huge", minor::GetDeviceMotionEvents, WireBuilder(0).append_u32(1).append_u32(2), motion_head<0xFFFFFFFF, 255>},
    };
}

class MalformedReplies : public ConfigTest, public ::testing::WithParamInterface<MalformedReply> {};

// The rows cover three functions with different signatures, so the call is chosen by minor opcode.
// A row for another opcode would need a case of its own here, or no call would be made for it.
TEST_P(MalformedReplies, GiveTheFailureResultAndStayInStep)
{
    const MalformedReply& c = GetParam();
    script_reply(c.minor_opcode, c.data, c.fill);
    switch (c.minor_opcode) {
    case minor::GetFeedbackControl: {
        int n = -1;
        EXPECT_EQ(XGetFeedbackControl(dpy_, &device_, &n), nullptr);
        // No list, so no count, whatever the reply counted.
        EXPECT_EQ(n, 0);
        break;
    }
    case minor::GetDeviceControl:
        // The resolution is asked for in every control row; the row that answers with another
        // control depends on that.
        EXPECT_EQ(XGetDeviceControl(dpy_, &device_, DEVICE_RESOLUTION), nullptr);
        break;
    case minor::GetDeviceMotionEvents: {
        int n = -1, mode = -1, axes = -1;
        EXPECT_EQ(XGetDeviceMotionEvents(dpy_, &device_, 0, 0, &n, &mode, &axes), nullptr);
        EXPECT_EQ(n, 0);
        // The reply's mode and axis count are handed on all the same.
        EXPECT_EQ(mode, Absolute);
        // The rows claim 3 and 255 axes, so only the change from -1 is checked, not a particular
        // number.
        EXPECT_GE(axes, 0);
        break;
    }
    }
    // A malformed reply is reported by the result alone; the X error handler is not called.
    EXPECT_EQ(XlibErrors::count, 0);
    EXPECT_TRUE(in_step(dpy_));
}

INSTANTIATE_TEST_SUITE_P(Replies, MalformedReplies, ::testing::ValuesIn(malformed_replies()),
                         [](const ::testing::TestParamInfo<MalformedReply>& param) {
                             return std::string(param.param.name);
                         });

// The four status requests hand back the server's status byte, and the
// error's code when the server answers with an error.
struct StatusCall {
    const char* name;
    uint8_t minor_opcode;
    std::function<int(Display*, XDevice*)> call;
};

// Used by two tests. A call added here also raises the error total expected by the first and
// becomes a case of the second.
std::vector<StatusCall> status_calls()
{
    return {
        {"XChangeKeyboardDevice", minor::ChangeKeyboardDevice,
         [](Display* d, XDevice* v) { return XChangeKeyboardDevice(d, v); }},
        {"XChangePointerDevice", minor::ChangePointerDevice,
         [](Display* d, XDevice* v) { return XChangePointerDevice(d, v, 0, 1); }},
        {"XSetDeviceMode", minor::SetDeviceMode, [](Display* d, XDevice* v) { return XSetDeviceMode(d, v, Absolute); }},
        {"XSetDeviceValuators", minor::SetDeviceValuators,
         [](Display* d, XDevice* v) {
             // The array only has to live until the call returns, since the function waits for the
             // server's answer.
             int values[] = {5};
             return XSetDeviceValuators(d, v, values, 0, 1);
         }},
    };
}

template <uint8_t Value>
void status_byte(WireBuilder& head)
{
    // The status is the first byte behind the common part of the reply head.
    head.u8(8, Value);
}

TEST_F(ConfigTest, StatusRequestsHandBackTheServersAnswer)
{
    int major = 0, first_event = 0, first_error = 0;
    // Only the error base is needed below, but the function fills in all three values.
    ASSERT_TRUE(XQueryExtension(dpy_, INAME, &major, &first_event, &first_error));
    for (const StatusCall& call : status_calls()) {
        SCOPED_TRACE(call.name);
        // A status byte, with reply data that Xlib reads past.
        script_reply(call.minor_opcode, WireBuilder(0).append_u32(0xAAAAAAAA).append_u32(0xBBBBBBBB), status_byte<AlreadyGrabbed>);
        EXPECT_EQ(call.call(dpy_, &device_), AlreadyGrabbed);
        // A byte that is none of the usual grab statuses comes back as it is. It is also above
        // 127, so reading it as signed would give -6.
        script_reply(call.minor_opcode, WireBuilder(0), status_byte<250>);
        EXPECT_EQ(call.call(dpy_, &device_), 250);
        // An error, not read as a status: its code comes back.
        server_.script(call.minor_opcode, Response::error(BadMatch));
        EXPECT_EQ(call.call(dpy_, &device_), BadMatch);
        server_.script(call.minor_opcode, Response::error(static_cast<uint8_t>(first_error + XI_BadDevice)));
        EXPECT_EQ(call.call(dpy_, &device_), first_error + XI_BadDevice);
        EXPECT_TRUE(in_step(dpy_));
    }
    // Four calls with two errors each. The error handler is still called although the function
    // also returns the code.
    EXPECT_EQ(XlibErrors::count, 8);
}

// A reply that fails without an error reply: the connection is found lost
// (its read side shut) when the call sends its request and waits. The four
// status requests give BadImplementation then; a control change gives 1, as
// on an error.
struct LostReplyCase {
    StatusCall status;
    int expected;
    friend void PrintTo(const LostReplyCase& c, std::ostream* os) { *os << c.status.name; }
};

// The four status requests share one result. The control change is added by hand because its
// result differs.
std::vector<LostReplyCase> lost_reply_cases()
{
    std::vector<LostReplyCase> cases;
    for (const StatusCall& call : status_calls())
        cases.push_back({call, BadImplementation});
    cases.push_back({{"XChangeDeviceControl", minor::ChangeDeviceControl,
                      [](Display* d, XDevice* v) { return change_resolution(d, v, 1, some_values); }},
                     1});
    return cases;
}

class LostReply : public ConfigTest, public ::testing::WithParamInterface<LostReplyCase> {};

TEST_P(LostReply, StatusRequestsGiveTheirResultForAReplyFailedWithoutAnError)
{
    if (ostraxi::test::kThreadSanitizer)
        GTEST_SKIP() << "Xlib 1.8's display lock after an I/O error (support/xlib_errors.h)";
    const LostReplyCase& c = GetParam();
    // The handler belongs to the whole process, not to this display, so the old one is kept to be
    // put back for the tests that follow.
    const XIOErrorHandler previous = XSetIOErrorHandler(ostraxi::test::ignore_io_error);
    // Without this Xlib would end the program once the connection is lost.
    XSetIOErrorExitHandler(dpy_, ostraxi::test::ignore_io_exit, nullptr);
    // With only the read side shut the request can still be written, and the loss is noticed when
    // Xlib reads for the reply and finds the end of the stream.
    ASSERT_EQ(shutdown(ConnectionNumber(dpy_), SHUT_RD), 0);
    EXPECT_EQ(c.status.call(dpy_, &device_), c.expected);
    // A lost connection is an I/O error, not an X error, so the X error count stays at 0.
    EXPECT_EQ(XlibErrors::count, 0);
    // Closed while the ignoring handlers are in place, because closing can touch the broken
    // connection again.
    XCloseDisplay(dpy_);
    // The display is gone, and the fixture must not be left holding its pointer.
    dpy_ = nullptr;
    XSetIOErrorHandler(previous);
}

INSTANTIATE_TEST_SUITE_P(Functions, LostReply, ::testing::ValuesIn(lost_reply_cases()),
                         [](const ::testing::TestParamInfo<LostReplyCase>& param) {
                             return std::string(param.param.status.name);
                         });

// Every control is answered with a status, the resolution and any other.
TEST_F(ConfigTest, ControlChangesHandBackTheStatusAndOneOnAnError)
{
    // One value is enough, as the first change claims a count of 1.
    int values[] = {1};
    // One change with a layout the library knows and one opaque record, to show that both paths
    // treat the answer alike.
    const std::function<int()> changes[] = {
        [&] { return change_resolution(dpy_, &device_, 1, values); },
        [&] { return change_opaque_control(dpy_, &device_, sizeof(OpaqueControl)); },
    };
    for (const auto& change : changes) {
        script_reply(minor::ChangeDeviceControl, WireBuilder(0), status_byte<3>);
        EXPECT_EQ(change(), 3);
        // The error's code is not handed back here: the result is 1, where the four status
        // requests would return BadMatch itself.
        server_.script(minor::ChangeDeviceControl, Response::error(BadMatch));
        EXPECT_EQ(change(), 1);
    }
    // One error for each of the two changes.
    EXPECT_EQ(XlibErrors::count, 2);
    EXPECT_TRUE(in_step(dpy_));
}

TEST_F(ConfigTest, ResolutionStateFromAReply)
{
    // The data is three lists of two words behind the count: resolutions 10 and 20, minimums 1 and
    // 2, maximums 100 and 200. The length is 8 + 6 * 4 = 32.
    script_reply(minor::GetDeviceControl,
                 WireBuilder(0).append_u16(DEVICE_RESOLUTION).append_u16(32).append_u32(2).append_u32(10).append_u32(20).append_u32(1).append_u32(2).append_u32(100).append_u32(200));
    XDeviceControl* control = XGetDeviceControl(dpy_, &device_, DEVICE_RESOLUTION);
    ASSERT_NE(control, nullptr);
    ASSERT_FALSE(is_refused(control));
    const auto* state = reinterpret_cast<const XDeviceResolutionState*>(control);
    // An assertion that stops the test, because the reads below index by this count.
    ASSERT_EQ(state->num_valuators, 2);
    EXPECT_EQ(state->resolutions[1], 20);
    EXPECT_EQ(state->min_resolutions[0], 1);
    EXPECT_EQ(state->max_resolutions[1], 200);
    XFreeDeviceControl(control);

    // A reply without data has no control to build from and gives null, just as the error after it
    // does.
    script_reply(minor::GetDeviceControl, WireBuilder(0));
    EXPECT_EQ(XGetDeviceControl(dpy_, &device_, DEVICE_RESOLUTION), nullptr);
    server_.script(minor::GetDeviceControl, Response::error(BadMatch));
    EXPECT_EQ(XGetDeviceControl(dpy_, &device_, DEVICE_RESOLUTION), nullptr);
    EXPECT_TRUE(in_step(dpy_));
}

TEST_F(ConfigTest, MotionHistoryFromAReply)
{
    // Each event is a time and three axis values, so the second one starts at the fifth word.
    // Every word differs, which makes a wrong step between events visible.
    script_reply(minor::GetDeviceMotionEvents, WireBuilder(0).append_u32(100).append_u32(1).append_u32(2).append_u32(3).append_u32(200).append_u32(4).append_u32(5).append_u32(6),
                 motion_head<2, 3>);
    int n = -1, mode = -1, axes = -1;
    XDeviceTimeCoord* history = XGetDeviceMotionEvents(dpy_, &device_, 0, 0, &n, &mode, &axes);
    ASSERT_NE(history, nullptr);
    ASSERT_FALSE(is_refused(history));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(mode, Absolute);
    EXPECT_EQ(axes, 3);
    EXPECT_EQ(history[1].time, 200u);
    // The sixth and last value of the reply, found through the second event's own data pointer.
    EXPECT_EQ(history[1].data[2], 6);
    XFreeDeviceMotionEvents(history);
    EXPECT_TRUE(in_step(dpy_));
}

TEST_F(ConfigTest, EmptyMotionHistoryReadsPastAnyData)
{
    // The head counts no events, yet 12 bytes of data follow. They must be read off the
    // connection, or the next reply would start in the middle of them.
    script_reply(minor::GetDeviceMotionEvents, WireBuilder(0).append_u32(1).append_u32(2).append_u32(3), motion_head<0, 2>);
    int n = -1, mode = -1, axes = -1;
    // Reset right before the call, so that only attempts made during it are counted.
    platform::testing::reset_allocation_count();
    EXPECT_EQ(XGetDeviceMotionEvents(dpy_, &device_, 0, 0, &n, &mode, &axes), nullptr);
    EXPECT_EQ(platform::testing::allocations_attempted(), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(mode, Absolute);
    // The axis count comes from the head and is reported even though there is no event to use it
    // with.
    EXPECT_EQ(axes, 2);
    EXPECT_TRUE(in_step(dpy_));
}

TEST_F(ConfigTest, FailedMotionReplyZeroesOnlyTheEventCount)
{
    // An error has no head to take mode and axes from, so those keep the caller's -1. This differs
    // from a malformed reply, where both are set.
    server_.script(minor::GetDeviceMotionEvents, Response::error(BadMatch));
    int n = -1, mode = -1, axes = -1;
    EXPECT_EQ(XGetDeviceMotionEvents(dpy_, &device_, 0, 0, &n, &mode, &axes), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(mode, -1);
    EXPECT_EQ(axes, -1);
    EXPECT_TRUE(in_step(dpy_));
}

// ------------------------------------------------------ allocation failures

// Fails each of the sites allocations of a call in turn (the scratch copy
// of the reply data, then the result block): every failure gives nullptr
// and leaves the connection in step, and with no failure the call
// succeeds. check() looks at the caller's variables after each failure.
template <class Call, class Check>
void fail_each_allocation(Display* dpy, const std::function<void()>& script, Call call, Check check)
{
    // The number of allocations one successful call makes. It must be changed along with the
    // library if a call gains or loses one.
    constexpr long sites = 2;
    // With n = 1 the scratch copy fails, with n = 2 the result block. With n = 3 the call makes
    // only two allocations, so none fails and the loop ends at sites + 1.
    for (long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        // Every turn sends a new request and needs a new reply; the previous one was read even
        // though the call failed.
        script();
        platform::testing::fail_allocation(n);
        auto* result = call();
        // Disarmed before anything else runs, so a failure still pending cannot hit the checks or
        // the next turn.
        platform::testing::fail_allocation(0);
        if (result) {
            // An earlier success would mean that a failed allocation went unnoticed, a later one
            // that the call allocates more often than stated.
            EXPECT_EQ(n, sites + 1);
            XFree(result);
            break;
        }
        check();
        EXPECT_TRUE(in_step(dpy));
        // Ends the loop if the call fails for a reason other than the armed allocation.
        ASSERT_LT(n, 10) << "the call never succeeded";
    }
}

TEST_F(ConfigTest, EveryAllocationOfTheFeedbackListCanFail)
{
    int n = -1;
    // The reply holds one complete keyboard record, so the armed allocation is the only cause for
    // a null list, and the count must then be 0.
    fail_each_allocation(
        dpy_,
        [this] { script_reply(minor::GetFeedbackControl, kbd_record(0), feedback_count<1>); },
        [&] { return XGetFeedbackControl(dpy_, &device_, &n); },
        [&] { EXPECT_EQ(n, 0); });
}

TEST_F(ConfigTest, EveryAllocationOfTheControlStateCanFail)
{
    // The function has no output variables beside its result, so the check after a failure is
    // empty.
    fail_each_allocation(
        dpy_,
        [this] {
            // One valuator: the count and three values behind a 4-byte header, 4 + 4 + 3 * 4 = 20
            // bytes.
            script_reply(minor::GetDeviceControl, WireBuilder(0).append_u16(DEVICE_RESOLUTION).append_u16(20).append_u32(1).append_u32(1).append_u32(0).append_u32(2));
        },
        [&] { return XGetDeviceControl(dpy_, &device_, DEVICE_RESOLUTION); }, [] {});
}

TEST_F(ConfigTest, EveryAllocationOfTheMotionHistoryCanFail)
{
    int n = -1, mode = -1, axes = -1;
    // One event with one axis, 8 bytes of data. Mode and axes come from the reply's head and are
    // set even when memory runs out; only the event count falls back to 0.
    fail_each_allocation(
        dpy_,
        [this] { script_reply(minor::GetDeviceMotionEvents, WireBuilder(0).append_u32(5).append_u32(6), motion_head<1, 1>); },
        [&] { return XGetDeviceMotionEvents(dpy_, &device_, 0, 0, &n, &mode, &axes); },
        [&] {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(mode, Absolute);
            EXPECT_EQ(axes, 1);
        });
}

}  // namespace
}  // namespace ostraxi::config::test
