// SPDX-License-Identifier: MIT
// Sending extension events against the fake server: the SendExtensionEvent
// request, the four-argument converter, and Xlib's XSendEvent through the
// three-argument hook.
#include <gtest/gtest.h>

#include <functional>

#include "event_records.h"
#include "events/convert.h"
#include "core/display.h"
#include "core/wire.h"
#include "core/xlib.h"
#include "support/fake_display.h"

namespace ostraxi::test {

using EventsTest = FakeDisplayTest;

// Reads two bytes at an offset with no bounds check, so a test must assert the size of the buffer
// before it looks at a field.
inline uint16_t u16_at(const Bytes& b, size_t offset) { return wire::get16(b.data() + offset); }
inline uint32_t u32_at(const Bytes& b, size_t offset) { return wire::get32(b.data() + offset); }
namespace {

constexpr uint8_t kSendExtensionEvent = 31;
constexpr uint8_t kCoreSendEvent = 25;
constexpr Window kDestination = 0x00ABCDEF;

namespace rel = events;

class SendTest : public EventsTest {
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        // The id is wider than the byte the request has for it. 0x105 goes out as its low byte, 5,
        // which is also the device id key_press puts in its events.
        device_.device_id = 0x105;
        device_.num_classes = 0;
        device_.classes = nullptr;
    }

    // A key press of device 5 on the fake server's event codes.
    XEvent key_press(unsigned char axes) const
    {
        XDeviceKeyEvent e;
        // Every byte is cleared first, so fields the helper does not set, such as subwindow and
        // state, reach the converter as zero.
        std::memset(&e, 0, sizeof e);
        e.type = first_event() + rel::kDeviceKeyPress;
        e.window = 0x300;
        e.deviceid = 5;
        e.root = 0x100;
        e.time = 77;
        e.x = 10;
        e.y = -10;
        e.keycode = 38;
        e.axes_count = axes;
        // The record has six axis slots, so the loop stops there even if a larger axes_count was
        // stored. With axes = 3 the values are 100, 101 and 102.
        for (int i = 0; i < axes && i < 6; ++i)
            e.axis_data[i] = 100 + i;
        return as_event(e, 0x5A);
    }

    // What the library's converter makes of an event.
    Bytes wire_events_of(const XEvent& event) const
    {
        // The count has to come first because it sizes the buffer: each wire event takes 32 bytes,
        // so a key press, which converts to two, needs 64. The tests compare sent bytes with this
        // result, so they check how events are carried rather than how each field is converted.
        const int n = events::wire_event_count(first_event(), event);
        Bytes out(32 * static_cast<size_t>(n));
        events::event_to_wire(first_event(), event, out.data(), n);
        return out;
    }

    XDevice device_;
};

// Walks through one request byte by byte: a 16-byte header, the wire events from byte 16 and the
// classes after them.
TEST_F(SendTest, SendExtensionEventCarriesTheWireEventsAndTheClasses)
{
    // The first class goes through above_card32 and must still arrive as the plain 32-bit value
    // 0xFFFF0503. The propagate argument below, 0x101, must likewise arrive as 1.
    XEventClass classes[] = {above_card32(0xFFFF0503), 0x504};
    const XEvent event = key_press(3);
    EXPECT_EQ(XSendExtensionEvent(dpy(), &device_, kDestination, 0x101, 2, classes, const_cast<XEvent*>(&event)), 1);
    const auto requests = sent(kSendExtensionEvent);
    ASSERT_EQ(requests.size(), 1u);
    const Bytes& b = requests[0].bytes;
    // The length counts four-byte words: 4 for the header, 2 events of 8 words each, and 1 for
    // each of the 2 classes. That makes 22 words, or 88 bytes.
    ASSERT_EQ(b.size(), 4u * (4 + 16 + 2));
    EXPECT_EQ(b[0], 131);
    EXPECT_EQ(u16_at(b, 2), 4 + 16 + 2);
    EXPECT_EQ(u32_at(b, 4), kDestination);
    EXPECT_EQ(b[8], 5);
    EXPECT_EQ(b[9], 1);
    EXPECT_EQ(u16_at(b, 10), 2);
    EXPECT_EQ(b[12], 2);
    EXPECT_EQ(Bytes(b.begin() + 13, b.begin() + 16), Bytes(3, 0));
    const Bytes wire = wire_events_of(event);
    EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 80), wire);
    // Byte 31 of the key event holds the device id with bit 7 set to say that another wire event
    // follows: 5 | 0x80 = 0x85. The second wire event then carries the number of axes, 3, in its
    // byte 6.
    EXPECT_EQ(wire[31], 0x85);
    EXPECT_EQ(wire[32 + 6], 3);
    EXPECT_EQ(u32_at(b, 80), 0xFFFF0503u);
    EXPECT_EQ(u32_at(b, 84), 0x504u);
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(SendTest, RequestLengthFollowsTheWireEventsAndClasses)
{
    auto state = record<XDeviceStateNotifyEvent>(0);
    state.type = first_event() + rel::kDeviceStateNotify;
    state.num_classes = 2;
    // Six valuators are more than the three a state event has room for, and 248 keys are more than
    // its 32 key bits. Each excess needs one continuation, which gives the three wire events
    // expected below.
    const XValuatorStatus v = valuator_status(6, 0, 1);
    const XKeyStatus k = key_status(248, 0);
    pack_records(state, {{&v, sizeof v}, {&k, sizeof k}});
    auto focus = record<XDeviceFocusChangeEvent>(0);
    focus.type = first_event() + rel::kDeviceFocusIn;

    // A key press counts as two wire events even with no axes. The lengths come to 4 + 16 + 0 =
    // 20, 4 + 24 + 1 = 29 and 4 + 8 + 3 = 15 words.
    const struct {
        const char* name;
        XEvent event;
        int num_events;
        int classes;
    } cases[] = {
        {"key press without classes", key_press(0), 2, 0},
        {"state event with two continuations", as_event(state), 3, 1},
        {"focus event", as_event(focus), 1, 3},
    };
    XEventClass classes[3] = {1, 2, 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the requests of earlier cases would still be recorded, and the check for
        // exactly one request would fail from the second case on.
        server_.clear_recorded();
        XEvent event = c.event;
        EXPECT_EQ(XSendExtensionEvent(dpy(), &device_, kDestination, False, c.classes, classes, &event), 1);
        const auto requests = sent(kSendExtensionEvent);
        ASSERT_EQ(requests.size(), 1u);
        const Bytes& b = requests[0].bytes;
        EXPECT_EQ(u16_at(b, 2), 4 + 8 * c.num_events + c.classes);
        EXPECT_EQ(b[12], c.num_events);
        EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 16 + 32 * c.num_events), wire_events_of(event));
    }
    EXPECT_TRUE(in_step(dpy()));
}

// Events the converter does not take, calls that cannot be sent, and a
// shortage of memory: 0, nothing written, and the display's converter table
// as it was.
TEST_F(SendTest, EventsThatCannotBeSentWriteNothing)
{
    XEventClass one = 1;
    // 65535 classes still fit a 16-bit count, but the whole request would be 4 + 16 + 65535 =
    // 65555 words, more than its 16-bit length field can hold.
    std::vector<XEventClass> too_long(65535, 1);
    auto of_type = [](int type) {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.type = type;
        return e;
    };
    const struct {
        const char* name;
        XEvent event;
        int count;
        XEventClass* list;
    } cases[] = {
        {"DeviceValuator", of_type(first_event() + rel::kDeviceValuator), 1, &one},
        {"DeviceKeystateNotify", of_type(first_event() + rel::kDeviceKeystateNotify), 1, &one},
        {"DeviceButtonstateNotify", of_type(first_event() + rel::kDeviceButtonstateNotify), 1, &one},
        {"core KeyPress", of_type(KeyPress), 1, &one},
        {"past the fifteen", of_type(first_event() + 15), 1, &one},
        {"negative class count", key_press(2), -1, &one},
        {"missing class list", key_press(2), 1, nullptr},
        {"too many classes", key_press(2), static_cast<int>(too_long.size()), too_long.data()},
    };
    // A copy of all 128 converter slots, compared byte for byte at the end, so a refused call that
    // installed or removed a converter would show.
    Status (*before[128])(Display*, XEvent*, xEvent*);
    std::memcpy(before, dpy()->wire_vec, sizeof before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XEvent event = c.event;
        EXPECT_EQ(XSendExtensionEvent(dpy(), &device_, kDestination, True, c.count, c.list, &event), 0);
    }
    XEvent event = key_press(0);
    // A null event and a null device are refused like the cases above, even with no classes to
    // send.
    EXPECT_EQ(XSendExtensionEvent(dpy(), &device_, kDestination, True, 0, nullptr, nullptr), 0);
    EXPECT_EQ(XSendExtensionEvent(dpy(), nullptr, kDestination, True, 0, nullptr, &event), 0);
    EXPECT_TRUE(sent(kSendExtensionEvent).empty());
    EXPECT_EQ(std::memcmp(before, dpy()->wire_vec, sizeof before), 0);
    EXPECT_TRUE(in_step(dpy()));
}

// The library's converter serves its own events whatever the display's
// converter table holds: an emptied slot stays empty.
TEST_F(SendTest, SendingDoesNotUseOrFillTheConverterTable)
{
    // The table has 128 slots indexed by event code without the sent bit, hence the mask.
    const int slot = (first_event() + rel::kDeviceKeyPress) & 0x7F;
    auto* const hook = dpy()->wire_vec[slot];
    EXPECT_EQ(hook, &event_to_wire_hook);
    dpy()->wire_vec[slot] = nullptr;
    XEvent event = key_press(1);
    EXPECT_EQ(XSendExtensionEvent(dpy(), &device_, kDestination, False, 0, nullptr, &event), 1);
    EXPECT_EQ(dpy()->wire_vec[slot], nullptr);
    // The hook goes back in once the slot has been seen to stay empty, so the display ends with
    // the table it started with.
    dpy()->wire_vec[slot] = hook;
    EXPECT_EQ(sent(kSendExtensionEvent).size(), 1u);
}

// On success the converter allocates the block and the caller owns it, releasing it with XFree.
TEST_F(SendTest, FourArgumentConverterHandsOverABlock)
{
    XEvent event = key_press(2);
    xEvent* block = nullptr;
    int count = 0;
    ASSERT_EQ(event_to_wire_block(dpy(), &event, &block, &count), 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(block), reinterpret_cast<uint8_t*>(block) + 64), wire_events_of(event));
    XFree(block);

    // Out of memory: the count is stored, no block is.
    block = nullptr;
    count = 0;
    // The failure is armed around this one call and switched off at once, so that later
    // allocations succeed.
    platform::testing::fail_allocation(1);
    EXPECT_EQ(event_to_wire_block(dpy(), &event, &block, &count), 0);
    platform::testing::fail_allocation(0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(block, nullptr);

    event.type = first_event() + rel::kDeviceValuator;
    // The -1 shows whether the count is written. For a type the converter refuses it stays as it
    // was, unlike the out-of-memory case, where the count is already stored.
    count = -1;
    EXPECT_EQ(event_to_wire_block(dpy(), &event, &block, &count), 0);
    EXPECT_EQ(count, -1);
}

// Xlib's XSendEvent calls the three-argument hook for the extension's
// events and sends the one wire event it writes, marked as the last.
TEST_F(SendTest, XSendEventSendsTheFirstWireEventAlone)
{
    XEvent event = key_press(2);
    ASSERT_NE(XSendEvent(dpy(), kDestination, False, 0, &event), 0);
    // XSendEvent only queues its request, so the round trip is needed before the server's record
    // is read.
    XSync(dpy(), False);
    std::vector<RecordedRequest> sends;
    for (const RecordedRequest& r : server_.core_requests()) {
        if (r.major == kCoreSendEvent)
            sends.push_back(r);
    }
    ASSERT_EQ(sends.size(), 1u);
    // A core SendEvent request is a 12-byte header followed by one 32-byte event.
    ASSERT_EQ(sends[0].bytes.size(), 44u);
    Bytes expected = wire_events_of(event);
    expected.resize(32);
    // The key press converts to two wire events but one is sent, so the bit announcing a further
    // event must be cleared: 0x85 becomes 0x05. A receiver would otherwise hold the key press and
    // wait for valuators.
    expected[31] &= 0x7F;
    EXPECT_EQ(Bytes(sends[0].bytes.begin() + 12, sends[0].bytes.end()), expected);

    // Continuation events cannot be sent that way.
    event.type = first_event() + rel::kDeviceValuator;
    EXPECT_EQ(XSendEvent(dpy(), kDestination, False, 0, &event), 0);
    EXPECT_TRUE(in_step(dpy()));
}

}  // namespace
}  // namespace ostraxi::test
