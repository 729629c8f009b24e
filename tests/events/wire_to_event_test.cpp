// SPDX-License-Identifier: MIT
// Wire-to-event conversion without a server: the fifteen wire events, the
// sequences of wire events that make one client event, and the bounds the
// conversion keeps whatever the wire and the saved event hold.
#include <climits>
#include <functional>
#include <random>

#include "event_records.h"
// After the test framework, whose headers must come before Xlib's.
#include "core/display.h"

namespace ostraxi::test {
namespace {

using events::WireOutcome;
namespace rel = events;

// A deviceKeyButtonPointer wire event with distinct values in every field.
Wire pointer_wire(int r, uint8_t detail, uint8_t id_byte, uint8_t sent = 0)
{
    Wire w(r, sent);
    w.u8(1, detail).u32(4, 0x01020304).u32(8, 0x11).u32(12, 0x22).u32(16, 0x33);
    // The four coordinates are signed 16-bit values on the wire, so 0xFFFF means -1 and 0x8000
    // means -32768. The state 0x8001 is unsigned and stays 32769. Byte 31 combines the device id
    // in its low seven bits with the flag in bit 7 that says more events follow.
    w.u16(20, 0xFFFF).u16(22, 300).u16(24, 0x8000).u16(26, 7).u16(28, 0x8001).u8(30, 1).u8(31, id_byte);
    return w;
}

// The client fields pointer_wire gives, for any of the four records.
template <class Record>
Record pointer_record(int r, uint8_t id, Bool sent = False)
{
    // The detail byte lands in a differently named field in each record (keycode, button, is_hint)
    // or in none, so callers set it themselves. They also set the axis fields when a
    // DeviceValuator is part of the sequence.
    auto e = record<Record>(r, sent);
    e.time = 0x01020304;
    e.root = 0x11;
    e.window = 0x22;
    e.subwindow = 0x33;
    e.x_root = -1;
    e.y_root = 300;
    e.x = -32768;
    e.y = 7;
    e.state = 0x8001;
    e.same_screen = 1;
    // The id is given without bit 7: a wire byte of 0x85 must come out as device 5.
    e.deviceid = id;
    return e;
}

// Runs wire events through one saved event as the hook would.
struct Converter {
    // This event carries over from one feed to the next, and continuations are merged into it. The
    // caller's event, re, is written when the outcome is kDeliver.
    XEvent saved;
    XEvent re;

    Converter()
    {
        // A zeroed saved event has type 0, which is none of the extension's types, so a new
        // Converter has nothing to continue. The 0xAB pattern in re shows which bytes a delivery
        // leaves alone.
        std::memset(&saved, 0, sizeof saved);
        std::memset(&re, 0xAB, sizeof re);
    }
    WireOutcome feed(const Wire& w)
    {
        return events::wire_to_event(kFirstEvent, kSerial, kDisplay, saved, w.data(), re);
    }
};

// One sequence of wire events and the single client event it must end in.
struct WireCase {
    const char* name;
    std::vector<Wire> wires;
    // The outcome of the last wire event; those before it are all held.
    WireOutcome outcome;
    // What the caller's event holds on delivery (past the record, what it
    // held before: 0xAB).
    std::function<XEvent()> expected;
};

std::vector<WireCase> fifteen_events()
{
    // Each case is named after the wire event it covers. The continuation types cannot be
    // delivered alone, so their cases begin with the event they continue.
    std::vector<WireCase> cases;
    cases.push_back({"DeviceValuator adds axes to the key event before it",
                     {pointer_wire(rel::kDeviceKeyPress, 9, 0x85),
                      valuator_wire(0x05, 0x8102, 2, 1, {-5, 70000})},
                     WireOutcome::kDeliver, [] {
                         auto e = pointer_record<XDeviceKeyEvent>(rel::kDeviceKeyPress, 5);
                         e.keycode = 9;
                         e.device_state = 0x8102;
                         e.axes_count = 2;
                         // first_axis is just a label: the values fill axis_data from slot 0
                         // whatever its value. Here axis 1 has -5 in slot 0 and axis 2 has 70000
                         // in slot 1.
                         e.first_axis = 1;
                         e.axis_data[0] = -5;
                         e.axis_data[1] = 70000;
                         return as_event(e, 0xAB);
                     }});
    // The same key event with bit 7 of byte 31 clear: nothing is to follow, so it is not held, and
    // its device_state and axis fields stay zero.
    cases.push_back({"DeviceKeyPress without more events is delivered at once",
                     {pointer_wire(rel::kDeviceKeyPress, 200, 0x05)},
                     WireOutcome::kDeliver, [] {
                         auto e = pointer_record<XDeviceKeyEvent>(rel::kDeviceKeyPress, 5);
                         e.keycode = 200;
                         return as_event(e, 0xAB);
                     }});
    // 0x7F is the largest device id that fits beside the flag bit, and the whole of it must
    // survive. The sent bit is removed from the type and comes out as send_event.
    cases.push_back({"DeviceKeyRelease sent by a client",
                     {pointer_wire(rel::kDeviceKeyRelease, 10, 0x7F, events::kSentBit)},
                     WireOutcome::kDeliver, [] {
                         auto e = pointer_record<XDeviceKeyEvent>(rel::kDeviceKeyRelease, 0x7F, True);
                         e.keycode = 10;
                         return as_event(e, 0xAB);
                     }});
    cases.push_back({"DeviceButtonPress", {pointer_wire(rel::kDeviceButtonPress, 3, 0x02)}, WireOutcome::kDeliver, [] {
                         auto e = pointer_record<XDeviceButtonEvent>(rel::kDeviceButtonPress, 2);
                         e.button = 3;
                         return as_event(e, 0xAB);
                     }});
    cases.push_back({"DeviceButtonRelease", {pointer_wire(rel::kDeviceButtonRelease, 255, 0x02)}, WireOutcome::kDeliver,
                     [] {
                         auto e = pointer_record<XDeviceButtonEvent>(rel::kDeviceButtonRelease, 2);
                         e.button = 255;
                         return as_event(e, 0xAB);
                     }});
    // Byte 31 is 0x04, with no flag, and the motion is still held. The DeviceValuator completes it
    // although it carries no axes, since it still brings the device state, 0x10.
    cases.push_back({"DeviceMotionNotify waits for its valuators even without more events",
                     {pointer_wire(rel::kDeviceMotionNotify, 1, 0x04), valuator_wire(0x04, 0x10, 0, 0, {})},
                     WireOutcome::kDeliver, [] {
                         auto e = pointer_record<XDeviceMotionEvent>(rel::kDeviceMotionNotify, 4);
                         e.is_hint = 1;
                         e.device_state = 0x10;
                         return as_event(e, 0xAB);
                     }});
    // Focus events keep the device id in byte 13 rather than byte 31. Bit 7 is set there too, but
    // it is stripped (0x86 gives 6) and does not hold the event back.
    cases.push_back({"DeviceFocusIn writes only its record, sent flag from bit 7",
                     {Wire(rel::kDeviceFocusIn, events::kSentBit).u8(1, 3).u32(4, 99).u32(8, 0x400).u8(12, 2).u8(13, 0x86)},
                     WireOutcome::kDeliver, [] {
                         auto e = record<XDeviceFocusChangeEvent>(rel::kDeviceFocusIn, True);
                         e.window = 0x400;
                         e.deviceid = 6;
                         e.mode = 2;
                         e.detail = 3;
                         e.time = 99;
                         return as_event(e, 0xAB);
                     }});
    // Bytes of 255 must stay positive in the int fields, and a window with all 32 bits set must
    // not be sign-extended where the client's type is wider.
    cases.push_back({"DeviceFocusOut",
                     {Wire(rel::kDeviceFocusOut).u8(1, 255).u32(4, 1).u32(8, 0xFFFFFFFF).u8(12, 255).u8(13, 6)},
                     WireOutcome::kDeliver, [] {
                         auto e = record<XDeviceFocusChangeEvent>(rel::kDeviceFocusOut);
                         e.window = 0xFFFFFFFF;
                         e.deviceid = 6;
                         e.mode = 255;
                         e.detail = 255;
                         e.time = 1;
                         return as_event(e, 0xAB);
                     }});
    cases.push_back({"ProximityIn ignores the detail byte", {pointer_wire(rel::kProximityIn, 77, 0x03)},
                     WireOutcome::kDeliver,
                     [] { return as_event(pointer_record<XProximityNotifyEvent>(rel::kProximityIn, 3), 0xAB); }});
    cases.push_back({"ProximityOut", {pointer_wire(rel::kProximityOut, 0, 0x03)}, WireOutcome::kDeliver,
                     [] { return as_event(pointer_record<XProximityNotifyEvent>(rel::kProximityOut, 3), 0xAB); }});
    // Byte 11 has a bit for each class reported, with the valuator mode in its top two bits: 0xC4
    // is the valuator bit 0x04 plus mode 3. The event counts two valuators, so the third value,
    // 99, is not taken.
    cases.push_back({"DeviceStateNotify with valuators in mode 3",
                     {Wire(rel::kDeviceStateNotify).u8(1, 0x07).u32(4, 55).u8(10, 2).u8(11, 0xC4).u32(20, 10).u32(24, -20).u32(28, 99)},
                     WireOutcome::kDeliver, [] {
                         auto e = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
                         e.deviceid = 7;
                         e.time = 55;
                         e.num_classes = 1;
                         XValuatorStatus v = valuator_status(2, 3, 0);
                         v.valuators[0] = 10;
                         v.valuators[1] = -20;
                         pack_records(e, {{&v, sizeof v}});
                         return as_event(e, 0xAB);
                     }});
    // Byte 1 holds the id with bit 7 set, yet nothing can continue a mapping event, so it is
    // delivered at once as device 5.
    cases.push_back({"DeviceMappingNotify", {Wire(rel::kDeviceMappingNotify).u8(1, 0x85).u8(4, 1).u8(5, 8).u8(6, 248).u32(8, 1234)},
                     WireOutcome::kDeliver, [] {
                         auto e = record<XDeviceMappingEvent>(rel::kDeviceMappingNotify);
                         e.deviceid = 5;
                         e.time = 1234;
                         e.request = 1;
                         e.first_keycode = 8;
                         e.count = 248;
                         return as_event(e, 0xAB);
                     }});
    cases.push_back({"ChangeDeviceNotify", {Wire(rel::kChangeDeviceNotify).u8(1, 0x04).u32(4, 4321).u8(8, 1)},
                     WireOutcome::kDeliver, [] {
                         auto e = record<XChangeDeviceNotifyEvent>(rel::kChangeDeviceNotify);
                         e.deviceid = 4;
                         e.time = 4321;
                         e.request = 1;
                         return as_event(e, 0xAB);
                     }});
    // 0x05 in byte 11 reports keys and valuators. The state event brings the bits of keys 0 to 31
    // from byte 16 and is held because byte 1 has bit 7 set. The continuation supplies the other
    // 28 bytes.
    cases.push_back({"DeviceKeystateNotify fills keys 32 to 255 of the state event",
                     {Wire(rel::kDeviceStateNotify).u8(1, 0x85).u32(4, 9).u8(8, 248).u8(10, 1).u8(11, 0x05).raw(16, {1, 2, 3, 4}).u32(20, 42),
                      bits_wire(rel::kDeviceKeystateNotify, 0x05)},
                     WireOutcome::kDeliver, [] {
                         auto e = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
                         e.deviceid = 5;
                         e.time = 9;
                         e.num_classes = 2;
                         // The wire said 248 keys, but once the continuation is merged the record
                         // covers the full 32-byte bitmap, so its count becomes 256.
                         XKeyStatus k = key_status(256, 1);
                         XValuatorStatus v = valuator_status(1, 0, 42);
                         pack_records(e, {{&k, sizeof k}, {&v, sizeof v}});
                         return as_event(e, 0xAB);
                     }});
    // The button counterpart: the first 32 bits are read from byte 12, 0x02 reports buttons alone,
    // and the count goes from 40 to 256 when the continuation arrives.
    cases.push_back({"DeviceButtonstateNotify fills buttons 32 to 255 of the state event",
                     {Wire(rel::kDeviceStateNotify).u8(1, 0x86).u8(9, 40).u8(11, 0x02).raw(12, {1, 2, 3, 4}),
                      bits_wire(rel::kDeviceButtonstateNotify, 0x06)},
                     WireOutcome::kDeliver, [] {
                         auto e = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
                         e.deviceid = 6;
                         e.num_classes = 1;
                         XButtonStatus b = button_status(256, 1);
                         pack_records(e, {{&b, sizeof b}});
                         return as_event(e, 0xAB);
                     }});
    return cases;
}

TEST(WireToEvent, EachOfTheFifteenEventsGivesItsRecord)
{
    const std::vector<WireCase> cases = fifteen_events();
    ASSERT_EQ(cases.size(), 15u);
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        Converter conv;
        XEvent untouched;
        std::memset(&untouched, 0xAB, sizeof untouched);
        // The bound is written as i + 1 < size so that it covers every wire event but the last.
        // Each of these must be held and leave the caller's event untouched.
        for (size_t i = 0; i + 1 < c.wires.size(); ++i) {
            ASSERT_EQ(conv.feed(c.wires[i]), WireOutcome::kHold);
            EXPECT_SAME_BYTES(&conv.re, &untouched, sizeof(XEvent));
        }
        ASSERT_EQ(conv.feed(c.wires.back()), c.outcome);
        const XEvent expected = c.expected();
        // The whole XEvent is compared, not just the record, so a conversion that wrote beyond its
        // record into the union would fail here.
        EXPECT_SAME_BYTES(&conv.re, &expected, sizeof(XEvent));
    }
}

// A key, button or proximity event delivered at once said that no piece
// follows: a DeviceValuator after it (which no server sends) finds nothing
// to continue and is dropped, with the caller's event untouched. The same
// event waiting for its pieces is continued by each DeviceValuator that
// follows it.
TEST(WireToEvent, OnlyAnEventThatWaitsIsContinuedByDeviceValuators)
{
    // One type stands for each record that can be either complete or waiting. Motion is left out
    // because it is held in both cases.
    const struct {
        const char* name;
        int rel;
    } kinds[] = {{"key", rel::kDeviceKeyPress}, {"button", rel::kDeviceButtonRelease}, {"proximity", rel::kProximityOut}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Wire valuators = valuator_wire(0x05, 0x8102, 2, 1, {-5, 70000});
        Converter at_once, waiting;
        ASSERT_EQ(at_once.feed(pointer_wire(kind.rel, 9, 0x05, 0x80)), WireOutcome::kDeliver);
        const XEvent delivered = at_once.re;
        // A dropped continuation and a held event give the same outcome, kHold. The unchanged
        // caller's event is what shows that nothing was delivered.
        EXPECT_EQ(at_once.feed(valuators), WireOutcome::kHold);
        EXPECT_SAME_BYTES(&at_once.re, &delivered, sizeof(XEvent));

        ASSERT_EQ(waiting.feed(pointer_wire(kind.rel, 9, 0x85, 0x80)), WireOutcome::kHold);
        ASSERT_EQ(waiting.feed(valuators), WireOutcome::kDeliver);
        // The record delivered at once, with the valuators added.
        XEvent expected = delivered;
        // The key and button records place device_state and the axis fields at the same offsets,
        // so the key offset serves both. The proximity record has no detail field, so its offset
        // is taken separately.
        char* at = reinterpret_cast<char*>(&expected) + (kind.rel == rel::kProximityOut
                                                             ? offsetof(XProximityNotifyEvent, device_state)
                                                             : offsetof(XDeviceKeyEvent, device_state));
        const unsigned int device_state = 0x8102;
        const unsigned char axes[2] = {2, 1};
        const int values[2] = {-5, 70000};
        std::memcpy(at, &device_state, sizeof device_state);
        // After the four-byte device_state come axes_count and first_axis, one byte each, then two
        // bytes of padding, which puts axis_data at offset 8.
        std::memcpy(at + 4, axes, sizeof axes);
        std::memcpy(at + 8, values, sizeof values);
        EXPECT_SAME_BYTES(&waiting.re, &expected, sizeof(XEvent));
        // And once more, with other values: those past the ones carried
        // stay.
        ASSERT_EQ(waiting.feed(valuator_wire(0x05, 0x0001, 1, 4, {33})), WireOutcome::kDeliver);
        const unsigned int next_state = 1;
        const unsigned char next_axes[2] = {1, 4};
        const int next_value = 33;
        std::memcpy(at, &next_state, sizeof next_state);
        std::memcpy(at + 4, next_axes, sizeof next_axes);
        // Just slot 0 is replaced. Slot 1 still holds 70000 from the previous valuators, although
        // axes_count now says 1.
        std::memcpy(at + 8, &next_value, sizeof next_value);
        EXPECT_SAME_BYTES(&waiting.re, &expected, sizeof(XEvent));
    }
}

// What the saved event held before an event starts never reaches the
// caller: each sequence gives the same event after a saved event full of
// other bytes as after a zeroed one.
TEST(WireToEvent, NothingOfTheEarlierSavedEventIsDelivered)
{
    // These sequences cover both ways of starting a saved event: the pointer records, whose axis
    // fields are filled later, and the state event, whose data area is filled record by record.
    const struct {
        const char* name;
        std::vector<Wire> wires;
    } sequences[] = {
        {"motion and valuators", {pointer_wire(rel::kDeviceMotionNotify, 1, 0x84), valuator_wire(0x04, 3, 2, 0, {7, 8})}},
        {"button and valuators", {pointer_wire(rel::kDeviceButtonPress, 2, 0x84), valuator_wire(0x04, 3, 1, 1, {9})}},
        {"key at once", {pointer_wire(rel::kDeviceKeyPress, 10, 0x04)}},
        {"state and continuations",
         {Wire(rel::kDeviceStateNotify).u8(1, 0x84).u8(9, 40).u8(10, 4).u8(11, 0x06).u32(20, 1),
          bits_wire(rel::kDeviceButtonstateNotify, 0x84), valuator_wire(0x04, 0, 1, 3, {4})}},
    };
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        Converter clean, stale;
        // Any byte a new event failed to clear would reach the caller as 0x5A here and as zero in
        // the clean run, so comparing the two results finds it.
        std::memset(&stale.saved, 0x5A, sizeof stale.saved);
        for (const Wire& w : sequence.wires) {
            // The outcomes must agree at each step as well: whether an event is held may not
            // depend on what was saved before it.
            EXPECT_EQ(clean.feed(w), stale.feed(w));
        }
        EXPECT_SAME_BYTES(&clean.re, &stale.re, sizeof(XEvent));
    }
}

TEST(WireToEvent, ButtonWithMoreEventsWaitsForItsValuators)
{
    Converter conv;
    // 0x82 is device 2 with the flag set, so unlike a button event with 0x02 this one is held.
    EXPECT_EQ(conv.feed(pointer_wire(rel::kDeviceButtonPress, 1, 0x82)), WireOutcome::kHold);
    XEvent untouched;
    std::memset(&untouched, 0xAB, sizeof untouched);
    EXPECT_SAME_BYTES(&conv.re, &untouched, sizeof(XEvent));

    ASSERT_EQ(conv.feed(valuator_wire(0x02, 0x100, 2, 0, {11, -12})), WireOutcome::kDeliver);
    auto expected = pointer_record<XDeviceButtonEvent>(rel::kDeviceButtonPress, 2);
    expected.button = 1;
    expected.device_state = 0x100;
    expected.axes_count = 2;
    expected.axis_data[0] = 11;
    expected.axis_data[1] = -12;
    const XEvent e = as_event(expected, 0xAB);
    EXPECT_SAME_BYTES(&conv.re, &e, sizeof(XEvent));
}

TEST(WireToEvent, MotionOfADeviceWithEightValuatorsGivesTwoEvents)
{
    // One DeviceValuator carries at most six values, so eight need two. Each makes a client event
    // of its own from the same saved motion.
    Converter conv;
    EXPECT_EQ(conv.feed(pointer_wire(rel::kDeviceMotionNotify, 0, 0x84)), WireOutcome::kHold);
    ASSERT_EQ(conv.feed(valuator_wire(0x84, 0, 6, 0, {1, 2, 3, 4, 5, 6})), WireOutcome::kDeliver);
    auto first = as_record<XDeviceMotionEvent>(conv.re);
    // The first piece is delivered even though its own byte 1, 0x84, says that another follows.
    EXPECT_EQ(first.axes_count, 6);
    EXPECT_EQ(first.first_axis, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(first.axis_data[i], i + 1);

    ASSERT_EQ(conv.feed(valuator_wire(0x04, 0, 2, 6, {7, 8})), WireOutcome::kDeliver);
    auto second = as_record<XDeviceMotionEvent>(conv.re);
    // Type and serial come from the saved motion, since the second DeviceValuator changes just the
    // device state and the axis fields.
    EXPECT_EQ(second.type, kFirstEvent + rel::kDeviceMotionNotify);
    EXPECT_EQ(second.serial, kSerial);
    EXPECT_EQ(second.axes_count, 2);
    EXPECT_EQ(second.first_axis, 6);
    // Two new values overwrite slots 0 and 1, and slots 2 to 5 keep 3 to 6 from the first event. A
    // reader has to go by axes_count, here 2, to know which are current.
    const int expected[6] = {7, 8, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(second.axis_data[i], expected[i]) << i;
}

TEST(WireToEvent, ValuatorCountAboveSixKeepsTheCountAndCopiesSixValues)
{
    Converter conv;
    conv.feed(pointer_wire(rel::kDeviceMotionNotify, 0, 0x84));
    Wire v = valuator_wire(0x04, 0, 9, 0, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(conv.feed(v), WireOutcome::kDeliver);
    auto e = as_record<XDeviceMotionEvent>(conv.re);
    // The count is passed on as the wire gave it, 9, while the copy stops at the record's six
    // slots.
    EXPECT_EQ(e.axes_count, 9);
    EXPECT_EQ(e.axis_data[5], 6);
    // Nothing after the six axis slots was written, nor past the record.
    XEvent expected = as_event(e, 0xAB);
    // The expected event is rebuilt from the record just read, so this comparison bears on the
    // bytes past the record, which must still be 0xAB.
    EXPECT_SAME_BYTES(&conv.re, &expected, sizeof(XEvent));
}

// State events with their continuations. With keys, buttons and valuators
// reported, the key and valuator records fill the 64 bytes of data, the
// button record does not fit and is left out, and its continuation adds
// nothing.
TEST(WireToEvent, StateEventsWithKeyButtonAndValuatorContinuations)
{
    // Filled with 0xEE from byte 4 on, so any of its button bits that reached the client event
    // would stand out against the expected bytes.
    Wire buttons_elsewhere(rel::kDeviceButtonstateNotify);
    buttons_elsewhere.u8(1, 0x83);
    for (uint8_t i = 4; i < 32; ++i)
        buttons_elsewhere.u8(i, 0xEE);
    const struct {
        const char* name;
        std::vector<Wire> wires;
        std::function<XDeviceStateNotifyEvent()> expected;
    } cases[] = {
        {"keys, buttons and valuators",
         {Wire(rel::kDeviceStateNotify)
              .u8(1, 0x83)
              .u32(4, 77)
              .u8(8, 248)
              .u8(9, 40)
              .u8(10, 3)
              .u8(11, 0x47)
              .u32(12, 0x0D0C0B0A)
              .raw(16, {1, 2, 3, 4})
              .u32(20, 100)
              .u32(24, 101)
              .u32(28, 102),
          bits_wire(rel::kDeviceKeystateNotify, 0x83), buttons_elsewhere,
          valuator_wire(0x03, 0, 3, 3, {103, 104, 105})},
         [] {
             auto e = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
             e.deviceid = 3;
             e.time = 77;
             // A key record takes 36 bytes and a valuator record 28, which is exactly the 64 bytes
             // of data. A button record of another 36 cannot be added, so two classes are counted
             // although 0x47 reports three.
             e.num_classes = 2;
             const XKeyStatus k = key_status(256, 1);
             // Three values came with the state event and three with the continuation, giving 100
             // to 105. The mode, 1, is the top two bits of 0x47.
             const XValuatorStatus v = valuator_status(6, 1, 100);
             pack_records(e, {{&k, sizeof k}, {&v, sizeof v}});
             return e;
         }},
        {"buttons and valuators",
         {Wire(rel::kDeviceStateNotify).u8(1, 0x83).u8(9, 40).u8(10, 3).u8(11, 0x06).raw(12, {1, 2, 3, 4}).u32(20, 1).u32(24, 2).u32(28, 3),
          bits_wire(rel::kDeviceButtonstateNotify, 0x83), valuator_wire(0x03, 0, 1, 3, {4})},
         [] {
             auto e = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
             e.deviceid = 3;
             // Without keys there is room for the button record: 36 + 28 = 64 again. The valuators
             // grow from three to four with the single value the continuation brings.
             e.num_classes = 2;
             const XButtonStatus b = button_status(256, 1);
             const XValuatorStatus v = valuator_status(4, 0, 1);
             pack_records(e, {{&b, sizeof b}, {&v, sizeof v}});
             return e;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Converter conv;
        for (size_t i = 0; i + 1 < c.wires.size(); ++i)
            EXPECT_EQ(conv.feed(c.wires[i]), WireOutcome::kHold) << i;
        ASSERT_EQ(conv.feed(c.wires.back()), WireOutcome::kDeliver);
        const XEvent expected = as_event(c.expected(), 0xAB);
        EXPECT_SAME_BYTES(&conv.re, &expected, sizeof(XEvent));
    }
}

TEST(WireToEvent, KeysAndButtonsAloneKeepTheKeyRecord)
{
    Converter conv;
    Wire state(rel::kDeviceStateNotify);
    // 0x03 reports keys and buttons. Two records of 36 bytes would need 72 of the 64 available, so
    // the first is kept and the second is left out whole.
    state.u8(1, 0x03).u8(8, 10).u8(9, 5).u8(11, 0x03).u32(12, 0xFF).u32(16, 0x01);
    ASSERT_EQ(conv.feed(state), WireOutcome::kDeliver);
    auto e = as_record<XDeviceStateNotifyEvent>(conv.re);
    EXPECT_EQ(e.num_classes, 1);
    XKeyStatus k;
    // data is a plain char array, so the record is copied out instead of being read through a cast
    // pointer.
    std::memcpy(&k, e.data, sizeof k);
    EXPECT_EQ(k.c_class, KeyClass);
    EXPECT_EQ(k.num_keys, 10);
    // The rest of data stays zero: no partial button record.
    for (size_t i = sizeof(XKeyStatus); i < sizeof e.data; ++i)
        EXPECT_EQ(e.data[i], 0) << i;
}

// Values merged into a state event's valuator record stop at its six
// slots; num_valuators counts the values held.
TEST(WireToEvent, StateValuatorsStopAtSixAndCountWhatIsHeld)
{
    Converter conv;
    // The state event claims five valuators but carries three.
    Wire state(rel::kDeviceStateNotify);
    // Bit 7 in byte 1 keeps the event held, which lets the test look at the saved record before
    // anything is merged into it.
    state.u8(1, 0x81).u8(10, 5).u8(11, 0x04).u32(20, 1).u32(24, 2).u32(28, 3);
    EXPECT_EQ(conv.feed(state), WireOutcome::kHold);
    // Read from saved because a held event has not reached re yet.
    auto held = as_record<XDeviceStateNotifyEvent>(conv.saved);
    XValuatorStatus v;
    std::memcpy(&v, held.data, sizeof v);
    // The record counts the three values it has, not the five that were claimed, so merged values
    // are added from slot 3.
    EXPECT_EQ(v.num_valuators, 3);

    ASSERT_EQ(conv.feed(valuator_wire(0x81, 0, 3, 3, {4, 5, 6})), WireOutcome::kDeliver);
    // All six slots are taken by now, so 7, 8 and 9 are dropped, yet the continuation still
    // delivers the event again.
    ASSERT_EQ(conv.feed(valuator_wire(0x01, 0, 3, 6, {7, 8, 9})), WireOutcome::kDeliver);
    auto e = as_record<XDeviceStateNotifyEvent>(conv.re);
    std::memcpy(&v, e.data, sizeof v);
    EXPECT_EQ(v.num_valuators, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(v.valuators[i], i + 1);
    for (size_t i = sizeof v; i < sizeof e.data; ++i)
        EXPECT_EQ(e.data[i], 0) << i;
}

TEST(WireToEvent, StrayContinuationsFirstAreDroppedWithoutReadingTheSavedEvent)
{
    const Wire strays[] = {valuator_wire(0x01, 1, 2, 0, {1, 2}), Wire(rel::kDeviceKeystateNotify).u8(1, 0x01),
                           Wire(rel::kDeviceButtonstateNotify).u8(1, 0x01)};
    for (const Wire& stray : strays) {
        Converter conv;
        // An unfilled saved event that holds bytes which would look like
        // records if they were read.
        std::memset(&conv.saved, 0, sizeof conv.saved);
        // The type, the first int of the event, stays zero, which marks the saved event as
        // unfilled. The conversion has to go by that and disregard the noise behind it.
        std::memset(reinterpret_cast<uint8_t*>(&conv.saved) + sizeof(int), 0x24, sizeof(XEvent) - sizeof(int));
        const XEvent before = conv.saved;
        EXPECT_EQ(conv.feed(stray), WireOutcome::kHold);
        EXPECT_SAME_BYTES(&conv.saved, &before, sizeof(XEvent));
        XEvent untouched;
        std::memset(&untouched, 0xAB, sizeof untouched);
        EXPECT_SAME_BYTES(&conv.re, &untouched, sizeof(XEvent));
    }
}

// Continuations after an event they cannot continue (a focus event, an
// already complete key event) add nothing and are not delivered.
TEST(WireToEvent, ContinuationsOfTheWrongEventAreDropped)
{
    // Pairs an event with a continuation that does not belong to it. Valuators can extend pointer
    // and state events, while key and button bits can extend a state event alone.
    struct Case {
        const char* name;
        Wire first;
        Wire continuation;
    };
    const Case cases[] = {
        {"valuator after focus", Wire(rel::kDeviceFocusIn).u8(13, 1), valuator_wire(0x01, 0, 1, 0, {5})},
        {"valuator after mapping", Wire(rel::kDeviceMappingNotify).u8(1, 1), valuator_wire(0x01, 0, 1, 0, {5})},
        {"key state after key press", pointer_wire(rel::kDeviceKeyPress, 9, 0x01),
         Wire(rel::kDeviceKeystateNotify).u8(1, 1)},
        {"button state after motion", pointer_wire(rel::kDeviceMotionNotify, 0, 0x01),
         Wire(rel::kDeviceButtonstateNotify).u8(1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Converter conv;
        // The outcome differs between cases, since the motion is held and the others are
        // delivered, so it is not checked here.
        conv.feed(c.first);
        std::memset(&conv.re, 0xAB, sizeof conv.re);
        const XEvent before = conv.saved;
        // Even the motion, which is waiting, accepts nothing but valuators. A button bitmap leaves
        // it unchanged.
        EXPECT_EQ(conv.feed(c.continuation), WireOutcome::kHold);
        EXPECT_SAME_BYTES(&conv.saved, &before, sizeof(XEvent));
    }
}

// Whatever type the saved event holds, a continuation finds nothing of its
// own there: the type's distance from the first event is taken, and
// compared, without overflowing (INT_MIN + kFirstEvent lies INT_MIN from
// it).
TEST(WireToEvent, ContinuationsOfASavedEventOfAnyTypeAreDropped)
{
    // The values are the two ends of int, one whose distance from the first event is itself
    // INT_MIN, and the codes just outside the extension's range: kFirstEvent - 1 and kFirstEvent +
    // 15.
    const int types[] = {INT_MIN, INT_MIN + 1, INT_MIN + kFirstEvent, -1, kFirstEvent - 1, kFirstEvent + 15, INT_MAX};
    for (int type : types) {
        SCOPED_TRACE(type);
        for (const Wire& w : {valuator_wire(0x01, 0, 1, 0, {5}), Wire(rel::kDeviceKeystateNotify).u8(1, 1)}) {
            Converter conv;
            std::memset(&conv.saved, 0x5A, sizeof conv.saved);
            // Set after the fill, so the type is exact while the rest of the event is noise that
            // must be left as it is.
            conv.saved.xany.type = type;
            const XEvent before = conv.saved;
            EXPECT_EQ(conv.feed(w), WireOutcome::kHold);
            EXPECT_SAME_BYTES(&conv.saved, &before, sizeof(XEvent));
        }
    }
}

TEST(WireToEvent, UnknownEventResetsTheSavedEventAndDropsAHeldMotion)
{
    Converter conv;
    EXPECT_EQ(conv.feed(pointer_wire(rel::kDeviceMotionNotify, 0, 0x84)), WireOutcome::kHold);
    // The second round starts from the event the first one reset, so it shows that an unknown
    // event overwrites any saved state, not just a held motion.
    for (int r : {kLaterEventCount, -1}) {
        EXPECT_EQ(conv.feed(Wire(r, events::kSentBit)), WireOutcome::kUnknown);
        XEvent expected;
        // Apart from the four header fields set below, the saved event must be all zero. Nothing
        // of the motion may remain.
        std::memset(&expected, 0, sizeof expected);
        expected.xany.type = kFirstEvent + r;
        expected.xany.serial = kSerial;
        expected.xany.send_event = True;
        expected.xany.display = kDisplay;
        EXPECT_SAME_BYTES(&conv.saved, &expected, sizeof(XEvent));
        // The motion's valuators find nothing to continue.
        EXPECT_EQ(conv.feed(valuator_wire(0x04, 0, 1, 0, {1})), WireOutcome::kHold);
    }
}

TEST(WireToEvent, DeliveredStateEventIsChangedAgainByALaterContinuation)
{
    Converter conv;
    // 0x01 in byte 1 says that nothing follows, so the event is delivered at once with 40 keys.
    ASSERT_EQ(conv.feed(Wire(rel::kDeviceStateNotify).u8(1, 0x01).u8(8, 40).u8(11, 0x01)), WireOutcome::kDeliver);
    Wire keys(rel::kDeviceKeystateNotify);
    keys.u8(1, 0x01).u8(4, 0x5A);
    // Being delivered does not close a state event: the saved copy stays open, and a later
    // continuation is merged and delivered again.
    ASSERT_EQ(conv.feed(keys), WireOutcome::kDeliver);
    auto e = as_record<XDeviceStateNotifyEvent>(conv.re);
    XKeyStatus k;
    std::memcpy(&k, e.data, sizeof k);
    EXPECT_EQ(k.num_keys, 256);
    // Wire bytes 4 to 31 of the continuation go to the same indexes of keys, so byte 4 lands in
    // keys[4], the bits of keys 32 to 39.
    EXPECT_EQ(static_cast<uint8_t>(k.keys[4]), 0x5A);
}

TEST(CountBits, CountsTheOneBits)
{
    // Covers zero, a lone top bit, all 32 bits and mixed patterns. 0x12345678, for example, has
    // 1+1+2+1+2+2+3+1 = 13 bits over its hexadecimal digits.
    const std::pair<unsigned int, int> cases[] = {
        {0, 0}, {1, 1}, {0x3F, 6}, {0x2A, 3}, {0x80000000u, 1}, {0xFFFFFFFFu, 32}, {0x12345678u, 13}, {63, 6},
    };
    for (const auto& [value, bits] : cases)
        EXPECT_EQ(events::CountBits(value), bits) << value;
    // Checks every six-bit value against the compiler's own count.
    for (unsigned int v = 0; v < 64; ++v)
        EXPECT_EQ(events::CountBits(v), __builtin_popcount(v)) << v;
}

// Arbitrary wire events over arbitrary saved events: nothing outside the
// saved event and the caller's event is written (reads outside them show
// under valgrind and the sanitizers).
TEST(WireToEvent, ArbitraryInputStaysInsideItsRecords)
{
    // Puts 64 guard bytes before, between and after the two events, so a write that runs a short
    // way out of either lands in a guard.
    struct Guarded {
        uint8_t before[64];
        XEvent saved;
        uint8_t between[64];
        XEvent re;
        uint8_t after[64];
    };
    // The fixed seed gives the same sequence in each run, so a failure can be reproduced.
    std::mt19937 random(12345);
    Guarded g;
    std::memset(&g, 0x5C, sizeof g);
    std::memset(&g.saved, 0, sizeof g.saved);
    for (int round = 0; round < 200000; ++round) {
        // After the random fill, byte 0 keeps just its sent bit and gets a new code. random() % 17
        // - 1 lies between -1 and 15, so the fifteen events are covered together with one unknown
        // code on either side.
        Wire w(0);
        for (auto& b : w.bytes)
            b = static_cast<uint8_t>(random());
        // Mostly the extension's codes, with the others now and then.
        w.bytes[0] = static_cast<uint8_t>((w.bytes[0] & 0x80) | (kFirstEvent + static_cast<int>(random() % 17) - 1));
        // In the other rounds the saved event carries over from the round before, so that random
        // continuations meet events they can extend.
        if (round % 1000 == 0) {
            // Now and then a saved event full of noise.
            auto* bytes = reinterpret_cast<uint8_t*>(&g.saved);
            for (size_t i = 0; i < sizeof g.saved; ++i)
                bytes[i] = static_cast<uint8_t>(random());
            // The noise gets one of the extension's own types, from kFirstEvent to kFirstEvent +
            // 12. The conversion therefore takes it for a record of its own and meets arbitrary
            // counts and lengths in it.
            g.saved.xany.type = kFirstEvent + static_cast<int>(random() % 13);
        }
        // The outcome is ignored because any is acceptable for random input. What counts is where
        // the call writes.
        events::wire_to_event(kFirstEvent, kSerial, kDisplay, g.saved, w.data(), g.re);
    }
    // The guards are checked once after all rounds, which is enough because nothing in the loop
    // sets them back to 0x5C.
    for (uint8_t b : g.before)
        ASSERT_EQ(b, 0x5C);
    for (uint8_t b : g.between)
        ASSERT_EQ(b, 0x5C);
    for (uint8_t b : g.after)
        ASSERT_EQ(b, 0x5C);
}

}  // namespace
}  // namespace ostraxi::test
