// SPDX-License-Identifier: MIT
// Event-to-wire conversion without a server: the wire events of each
// event the extension sends, the continuations of state events, and the
// round trip back through wire-to-event.
#include <functional>

#include "event_records.h"

namespace ostraxi::test {
namespace {

namespace rel = events;
using events::WireOutcome;

using WireEvents = std::vector<Wire>;

// Converts re as event_to_wire_block does, into wire events.
WireEvents convert(const XEvent& re)
{
    // The count decides both the size of the block and the room passed to the conversion. For an
    // event that is not converted it is 0, and the result is empty.
    const int count = events::wire_event_count(kFirstEvent, re);
    // Filled with 0xCD because the expected events start out zeroed: a byte that the conversion
    // leaves unwritten then differs from them.
    std::vector<uint8_t> block(32 * static_cast<size_t>(count), 0xCD);
    events::event_to_wire(kFirstEvent, re, block.data(), count);
    WireEvents out;
    for (int i = 0; i < count; ++i) {
        // The constructor's first byte does not matter, as all 32 bytes are overwritten by the
        // copy.
        Wire w(0);
        std::memcpy(w.bytes.data(), block.data() + 32 * i, 32);
        out.push_back(w);
    }
    return out;
}

void expect_wire(const WireEvents& actual, const WireEvents& expected)
{
    // Fatal, because the loop indexes both lists by the size of the first. It ends this helper
    // alone; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("wire event " + std::to_string(i));
        EXPECT_SAME_BYTES(actual[i].data(), expected[i].data(), 32);
    }
}

// A key, button, motion or proximity record with distinct values.
template <class Record>
Record pointer_event(int r, unsigned char axes)
{
    // The negative and extreme coordinates check the narrowing to 16 bits: x = -2 travels as
    // 0xFFFE and y_root = -32768 as 0x8000.
    auto e = record<Record>(r);
    e.window = 0x22;
    e.deviceid = 5;
    e.root = 0x11;
    e.subwindow = 0x33;
    e.time = 0x01020304;
    e.x = -2;
    e.y = 40;
    e.x_root = 500;
    e.y_root = -32768;
    e.state = 0x8421;
    e.same_screen = True;
    e.device_state = 0x0102;
    // Kept as given even above the six slots of axis_data. With 9, the count says 9 while the loop
    // below fills six values.
    e.axes_count = axes;
    e.first_axis = 2;
    // Slots past the axes carried stay 0, as they come back.
    for (int i = 0; i < axes && i < 6; ++i)
        e.axis_data[i] = (i + 1) * -1000;
    return e;
}

// The two wire events pointer_event gives, with detail and axes.
WireEvents pointer_wires(int r, uint8_t detail, unsigned char axes)
{
    Wire w(r);
    w.u8(1, detail).u32(4, 0x01020304).u32(8, 0x11).u32(12, 0x22).u32(16, 0x33);
    // Byte 31 holds the device id with its top bit set to say that another wire event follows: 5 |
    // 0x80 = 0x85. The DeviceValuator that comes after is the last, so it carries plain 5.
    w.u16(20, 500).u16(22, 0x8000).u16(24, 0xFFFE).u16(26, 40).u16(28, 0x8421).u8(30, 1).u8(31, 0x85);
    std::vector<int32_t> values;
    for (int i = 0; i < axes && i < 6; ++i)
        values.push_back((i + 1) * -1000);
    return {w, valuator_wire(0x05, 0x0102, axes, 2, values)};
}

// One event and the wire events expected from it. Three tests run over the same cases: plain
// encoding, encoding with room for a single wire event, and the round trip. A new case must
// therefore set only fields that the wire carries, or the round trip will find them missing.
struct EncodeCase {
    const char* name;
    std::function<XEvent()> event;
    std::function<WireEvents()> wires;
};

std::vector<EncodeCase> encode_cases()
{
    return {
        {"DeviceKeyPress with no axes still has its DeviceValuator",
         [] {
             // Even without axes a second wire event is needed, since it is the one that carries
             // device_state, here 0x0102.
             auto e = pointer_event<XDeviceKeyEvent>(rel::kDeviceKeyPress, 0);
             e.keycode = 9;
             return as_event(e);
         },
         [] { return pointer_wires(rel::kDeviceKeyPress, 9, 0); }},
        {"DeviceKeyRelease",
         [] {
             auto e = pointer_event<XDeviceKeyEvent>(rel::kDeviceKeyRelease, 2);
             e.keycode = 38;
             return as_event(e);
         },
         [] { return pointer_wires(rel::kDeviceKeyRelease, 38, 2); }},
        {"DeviceButtonPress",
         [] {
             auto e = pointer_event<XDeviceButtonEvent>(rel::kDeviceButtonPress, 6);
             e.button = 3;
             return as_event(e);
         },
         [] { return pointer_wires(rel::kDeviceButtonPress, 3, 6); }},
        {"DeviceButtonRelease",
         [] {
             auto e = pointer_event<XDeviceButtonEvent>(rel::kDeviceButtonRelease, 1);
             e.button = 1;
             return as_event(e);
         },
         [] { return pointer_wires(rel::kDeviceButtonRelease, 1, 1); }},
        {"DeviceMotionNotify with nine axes carries six values",
         [] {
             auto e = pointer_event<XDeviceMotionEvent>(rel::kDeviceMotionNotify, 9);
             // The hint flag travels in the detail byte, where key events have the keycode and
             // button events the button.
             e.is_hint = 1;
             return as_event(e);
         },
         [] { return pointer_wires(rel::kDeviceMotionNotify, 1, 9); }},
        {"ProximityIn has no detail",
         [] { return as_event(pointer_event<XProximityNotifyEvent>(rel::kProximityIn, 2)); },
         [] { return pointer_wires(rel::kProximityIn, 0, 2); }},
        {"ProximityOut", [] { return as_event(pointer_event<XProximityNotifyEvent>(rel::kProximityOut, 0)); },
         [] { return pointer_wires(rel::kProximityOut, 0, 0); }},
        {"DeviceFocusIn",
         [] {
             auto e = record<XDeviceFocusChangeEvent>(rel::kDeviceFocusIn);
             e.window = 0x400;
             e.deviceid = 6;
             e.mode = 2;
             e.detail = 3;
             e.time = 99;
             // Fills the bytes behind the record with 0xEE, so a conversion that read past the
             // record would put them on the wire, where zeros are expected.
             return as_event(e, 0xEE);
         },
         [] { return WireEvents{Wire(rel::kDeviceFocusIn).u8(1, 3).u32(4, 99).u32(8, 0x400).u8(12, 2).u8(13, 6)}; }},
        {"DeviceFocusOut",
         [] {
             auto e = record<XDeviceFocusChangeEvent>(rel::kDeviceFocusOut);
             e.deviceid = 4;
             return as_event(e, 0xEE);
         },
         [] { return WireEvents{Wire(rel::kDeviceFocusOut).u8(13, 4)}; }},
        {"DeviceStateNotify without continuations",
         [] {
             auto e = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
             e.deviceid = 7;
             e.time = 55;
             e.num_classes = 2;
             // Only the first four bytes of bits travel for 32 keys.
             XKeyStatus k = key_status(32, 1);
             // Without this the bytes 5 to 32 would be in the record sent but not in the one read
             // back, and the round trip would fail.
             std::memset(k.keys + 4, 0, sizeof k.keys - 4);
             XValuatorStatus v = valuator_status(2, 0, 10);
             // The round trip compares the data byte for byte, so the records have to stand in the
             // order in which the reader writes them, with keys before valuators.
             pack_records(e, {{&k, sizeof k}, {&v, sizeof v}});
             return as_event(e, 0xEE);
         },
         [] {
             // Byte 11 has one bit per class reported: 1 << KeyClass is 1 and 1 << ValuatorClass
             // is 4, together 0x05. Byte 1 is the plain id, as no continuation follows.
             return WireEvents{Wire(rel::kDeviceStateNotify)
                                   .u8(1, 7)
                                   .u32(4, 55)
                                   .u8(8, 32)
                                   .u8(10, 2)
                                   .u8(11, 0x05)
                                   .raw(16, {1, 2, 3, 4})
                                   .u32(20, 10)
                                   .u32(24, 11)};
         }},
        // The most a state event carries itself: 32 buttons, 3 valuators.
        {"DeviceStateNotify with exactly 32 buttons",
         [] {
             auto e = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
             e.deviceid = 6;
             e.num_classes = 1;
             // 32 buttons fill the four bytes at offset 12 exactly. One more would need a
             // continuation, as the test with 33 shows.
             XButtonStatus b = button_status(32, 1);
             std::memset(b.buttons + 4, 0, sizeof b.buttons - 4);
             pack_records(e, {{&b, sizeof b}});
             return as_event(e, 0xEE);
         },
         [] { return WireEvents{Wire(rel::kDeviceStateNotify).u8(1, 6).u8(9, 32).u8(11, 0x02).raw(12, {1, 2, 3, 4})}; }},
        {"DeviceStateNotify with exactly 3 valuators",
         [] {
             auto e = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
             e.deviceid = 6;
             e.num_classes = 1;
             // Three 4-byte values from offset 20 reach the end of the 32 bytes, so a fourth would
             // not fit.
             XValuatorStatus v = valuator_status(3, 0, 20);
             pack_records(e, {{&v, sizeof v}});
             return as_event(e, 0xEE);
         },
         [] {
             return WireEvents{
                 Wire(rel::kDeviceStateNotify).u8(1, 6).u8(10, 3).u8(11, 0x04).u32(20, 20).u32(24, 21).u32(28, 22)};
         }},
        {"DeviceMappingNotify",
         [] {
             auto e = record<XDeviceMappingEvent>(rel::kDeviceMappingNotify);
             e.deviceid = 5;
             e.time = 1234;
             e.request = 1;
             e.first_keycode = 8;
             // Starting at keycode 8, a count of 248 runs up to 255, the highest keycode, and each
             // number still fits its single byte.
             e.count = 248;
             return as_event(e, 0xEE);
         },
         [] { return WireEvents{Wire(rel::kDeviceMappingNotify).u8(1, 5).u8(4, 1).u8(5, 8).u8(6, 248).u32(8, 1234)}; }},
        {"ChangeDeviceNotify",
         [] {
             auto e = record<XChangeDeviceNotifyEvent>(rel::kChangeDeviceNotify);
             e.deviceid = 4;
             e.time = 4321;
             e.request = 1;
             return as_event(e, 0xEE);
         },
         [] { return WireEvents{Wire(rel::kChangeDeviceNotify).u8(1, 4).u32(4, 4321).u8(8, 1)}; }},
    };
}

TEST(EventToWire, EachEventTheExtensionSendsGivesItsWireEvents)
{
    for (const EncodeCase& c : encode_cases()) {
        SCOPED_TRACE(c.name);
        expect_wire(convert(c.event()), c.wires());
    }
}

TEST(EventToWire, StateValuatorsAboveThreeTravelInADeviceValuator)
{
    auto e = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
    e.deviceid = 2;
    e.num_classes = 1;
    // Five valuators with values 0 to 4: the state event takes 0, 1 and 2, and the DeviceValuator
    // takes the other two, starting at index 3. Byte 1 of the state event is 2 | 0x80 = 0x82
    // because of that continuation. The mode of 1 does not appear in the expected bytes.
    XValuatorStatus v = valuator_status(5, 1, 0);
    pack_records(e, {{&v, sizeof v}});
    expect_wire(convert(as_event(e)),
                {Wire(rel::kDeviceStateNotify).u8(1, 0x82).u8(10, 3).u8(11, 0x04).u32(20, 0).u32(24, 1).u32(28, 2),
                 valuator_wire(2, 0, 2, 3, {3, 4})});
}

TEST(EventToWire, StateEventWithValuatorsAndManyKeysGivesThreeWireEvents)
{
    auto e = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
    e.deviceid = 2;
    e.num_classes = 2;
    XValuatorStatus v = valuator_status(6, 0, 100);
    XKeyStatus k = key_status(248, 1);
    // The valuators are packed first here, which checks that the conversion finds records by their
    // class and not by their position.
    pack_records(e, {{&v, sizeof v}, {&k, sizeof k}});
    const Wire keys = bits_wire(rel::kDeviceKeystateNotify, 2);
    // The valuators' continuation comes before the one for the keys. Each event but the last has
    // the top bit set in byte 1, hence 0x82, 0x82 and then 2.
    expect_wire(convert(as_event(e)), {Wire(rel::kDeviceStateNotify)
                                           .u8(1, 0x82)
                                           .u8(8, 248)
                                           .u8(10, 3)
                                           .u8(11, 0x05)
                                           .raw(16, {1, 2, 3, 4})
                                           .u32(20, 100)
                                           .u32(24, 101)
                                           .u32(28, 102),
                                       valuator_wire(0x82, 0, 3, 3, {103, 104, 105}), keys});
}

TEST(EventToWire, AllKeysAndButtonsTravelInContinuations)
{
    auto e = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
    e.deviceid = 3;
    e.num_classes = 1;
    XKeyStatus k = key_status(256, 1);
    pack_records(e, {{&k, sizeof k}});
    WireEvents wires = convert(as_event(e));
    ASSERT_EQ(wires.size(), 2u);
    EXPECT_EQ(wires[0].bytes[8], 0);  // 256 cut to its low 8 bits
    EXPECT_EQ(wires[0].bytes[1], 0x83);
    EXPECT_EQ(wires[1].bytes[0], kFirstEvent + rel::kDeviceKeystateNotify);

    XButtonStatus b = button_status(33, 1);
    // Reuses the event: a button record has the size of a key record, so it replaces the keys
    // completely and num_classes stays right at 1.
    pack_records(e, {{&b, sizeof b}});
    wires = convert(as_event(e));
    ASSERT_EQ(wires.size(), 2u);
    EXPECT_EQ(wires[0].bytes[9], 33);
    EXPECT_EQ(wires[0].bytes[11], 0x02);
    EXPECT_EQ(wires[1].bytes[0], kFirstEvent + rel::kDeviceButtonstateNotify);
    EXPECT_EQ(wires[1].bytes[1], 3);
    // The first four bytes of bits, 1 to 4, went in the state event, so the continuation starts
    // with the fifth.
    EXPECT_EQ(wires[1].bytes[4], 5);
}

// A state event whose data does not hold sound records: the walk stops at
// a record that would reach past the data or cannot be stepped over, so
// the count stays small and nothing past the data is read.
TEST(EventToWire, StateRecordsThatDoNotFitEndTheWalk)
{
    // An event with unsound records and the number of wire events it must still give. The state
    // event itself accounts for 1 in each count.
    struct Case {
        const char* name;
        int num_classes;
        std::function<void(XDeviceStateNotifyEvent&)> fill;
        int count;
    };
    const Case cases[] = {
        {"length zero", 1000,
         [](XDeviceStateNotifyEvent& e) {
             XKeyStatus k = key_status(100, 0);
             // A step of zero would visit the same record a thousand times. The result of 1 shows
             // that its 100 keys do not even earn their continuation.
             k.length = 0;
             pack_records(e, {{&k, sizeof k}});
         },
         1},
        {"record reaching past the data", 5,
         [](XDeviceStateNotifyEvent& e) {
             XValuatorStatus v = valuator_status(6, 0, 0);
             // 40 + 36 = 76 goes past the 64 bytes of data. The six valuators before it still
             // count, which gives 2; the 100 keys would have made it 3.
             v.length = 40;  // the next record would start at 40 and needs 36
             XKeyStatus k = key_status(100, 0);
             std::memcpy(e.data, &v, sizeof v);
             // Copies just the class and length header, because the whole record would write past
             // the end of data.
             std::memcpy(e.data + 40, &k, sizeof(XInputClass));
         },
         2},
        {"tiny records", 1000,
         [](XDeviceStateNotifyEvent& e) {
             // Records two bytes apart, each overlapping the next.
             for (size_t off = 0; off + 2 <= sizeof e.data; off += 2) {
                 e.data[off] = ValuatorClass;
                 e.data[off + 1] = 2;
             }
             // Byte 2 of a record is also the class byte of the next, so every second record turns
             // into one of class 4 and only those at 0, 4, 8 and so on remain valuators. With four
             // values each, they need one DeviceValuator apiece. The last that fits starts at 36
             // and ends at 36 + 28 = 64.
             for (size_t off = 2; off + 2 <= sizeof e.data; off += 4)
                 e.data[off] = 4;  // num_valuators of the record before
         },
         // Valuator records fit at offsets 0 to 36, every fourth byte.
         1 + 10},
        {"negative count", -3, [](XDeviceStateNotifyEvent& e) {
             // The 100 keys would need a continuation if the record were visited, so a count of 1
             // shows that a negative number of classes means no records.
             XKeyStatus k = key_status(100, 0);
             pack_records(e, {{&k, sizeof k}});
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
        e.num_classes = c.num_classes;
        c.fill(e);
        const XEvent event = as_event(e);
        EXPECT_EQ(events::wire_event_count(kFirstEvent, event), c.count);
        EXPECT_LE(events::wire_event_count(kFirstEvent, event), events::kMaxWireEvents);
        // The result is not looked at; the call makes the conversion itself walk the same unsound
        // records that the count was tested on.
        convert(event);
    }
}

// Fields wider than the wire are cut to their low bits. The wire has
// seven bits for a device id, the eighth saying that more events follow,
// so an id above 127 cannot pose as that flag.
TEST(EventToWire, WideFieldsAreCutToTheirWireWidth)
{
    auto key = pointer_event<XDeviceKeyEvent>(rel::kDeviceKeyPress, 0);
    // The low seven bits of 0x185 are 5. Byte 31 then has the flag added, 0x85, while the
    // DeviceValuator that ends the sequence has 0x05.
    key.deviceid = 0x185;
    key.keycode = 0x109;
    key.x = 0x12345;
    key.state = 0x10002;
    WireEvents wires = convert(as_event(key));
    EXPECT_EQ(wires[0].bytes[1], 0x09);
    EXPECT_EQ(wire::get16(wires[0].data() + 24), 0x2345);
    EXPECT_EQ(wire::get16(wires[0].data() + 28), 0x0002);
    EXPECT_EQ(wires[0].bytes[31], 0x85);
    EXPECT_EQ(wires[1].bytes[1], 0x05);

    auto state = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
    // With no classes there is no continuation, so the top bit must be clear: 0xFF becomes 0x7F.
    // If it were kept, a reader would wait for an event that does not come.
    state.deviceid = 0xFF;
    wires = convert(as_event(state));
    ASSERT_EQ(wires.size(), 1u);
    EXPECT_EQ(wires[0].bytes[1], 0x7F);
}

TEST(EventToWire, ContinuationsAndOtherTypesAreNotConverted)
{
    // Continuations are made from a state or pointer event and are not events to send by
    // themselves. The -1 gives a type just below the extension's first code.
    for (int r : {int{rel::kDeviceValuator}, int{rel::kDeviceKeystateNotify}, int{rel::kDeviceButtonstateNotify}, 15, -1}) {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.type = kFirstEvent + r;
        EXPECT_EQ(events::wire_event_count(kFirstEvent, e), 0) << r;
    }
    XEvent core;
    std::memset(&core, 0, sizeof core);
    // A core type lies far below the extension's first code, so the difference is negative and
    // must not be taken for one of its events.
    core.type = KeyPress;
    EXPECT_EQ(events::wire_event_count(kFirstEvent, core), 0);
}

// With room for one wire event, the event goes alone and marked as the
// last: this is what Xlib's three-argument hook sends.
TEST(EventToWire, OneWireEventIsTheFirstMarkedAsTheLast)
{
    for (const EncodeCase& c : encode_cases()) {
        SCOPED_TRACE(c.name);
        const XEvent event = c.event();
        Wire first = c.wires().front();
        // Pointer events have the flag in byte 31. In the other cases that byte is below 0x80
        // already, even where it belongs to a valuator's value, so the mask changes nothing there.
        first.bytes[31] &= 0x7F;
        // State events have their flag in byte 1 next to the id. In other kinds that byte can be a
        // keycode or button and must be left alone.
        if (first.bytes[0] == kFirstEvent + rel::kDeviceStateNotify)
            first.bytes[1] &= 0x7F;
        Wire out(0);
        // Room for 1 is passed even when the full count would be 2, so the conversion has to go by
        // the room it is given.
        events::event_to_wire(kFirstEvent, event, out.bytes.data(), 1);
        EXPECT_SAME_BYTES(out.data(), first.data(), 32);
    }
}

// Every event the extension sends, converted to wire events and read back
// through wire-to-event, gives the fields it was sent with.
TEST(EventToWire, RoundTripGivesTheSameFields)
{
    std::vector<XEvent> sent;
    for (const EncodeCase& c : encode_cases())
        sent.push_back(c.event());
    // The caller passes the number of records as n, since it must match what is packed.
    auto state = [](std::initializer_list<std::pair<const void*, size_t>> records, int n) {
        auto e = record<XDeviceStateNotifyEvent>(rel::kDeviceStateNotify);
        e.deviceid = 9;
        e.time = 1000;
        e.num_classes = n;
        pack_records(e, records);
        return as_event(e, 0);
    };
    // The count byte on the wire holds 0 for 256 keys, yet the comparison below requires num_keys
    // to come back as 256.
    const XKeyStatus keys = key_status(256, 7);
    const XButtonStatus buttons = button_status(256, 9);
    const XValuatorStatus six = valuator_status(6, 0, -50);
    const XValuatorStatus two = valuator_status(2, 0, 8);
    // The largest state event: 36 bytes of keys and 28 of valuators fill the 64 bytes of data
    // exactly, and it travels as three wire events.
    sent.push_back(state({{&keys, sizeof keys}, {&six, sizeof six}}, 2));
    sent.push_back(state({{&buttons, sizeof buttons}, {&two, sizeof two}}, 2));

    for (const XEvent& event : sent) {
        SCOPED_TRACE("type " + std::to_string(event.type - kFirstEvent));
        WireEvents wires = convert(event);
        XEvent saved;
        // The pieces of one event are gathered in saved, so it is cleared for each event and then
        // kept over all of its wire events, which must be fed in order.
        std::memset(&saved, 0, sizeof saved);
        XEvent back;
        // Starts as kHold, so an event that gave no wire events would fail the check below.
        WireOutcome outcome = WireOutcome::kHold;
        for (const Wire& w : wires)
            outcome = events::wire_to_event(kFirstEvent, kSerial, kDisplay, saved, w.data(), back);
        ASSERT_EQ(outcome, WireOutcome::kDeliver);
        // Key, button and motion records have the same size, so the default covers all three. Only
        // the record's own bytes are compared, since those behind it hold the 0xEE fill in one
        // event and are not set in the other.
        size_t size = sizeof(XDeviceKeyEvent);
        switch (event.type - kFirstEvent) {
        case rel::kProximityIn:
        case rel::kProximityOut:
            size = sizeof(XProximityNotifyEvent);
            break;
        case rel::kDeviceFocusIn:
        case rel::kDeviceFocusOut:
            size = sizeof(XDeviceFocusChangeEvent);
            break;
        case rel::kDeviceStateNotify:
            size = sizeof(XDeviceStateNotifyEvent);
            break;
        case rel::kDeviceMappingNotify:
            size = sizeof(XDeviceMappingEvent);
            break;
        case rel::kChangeDeviceNotify:
            size = sizeof(XChangeDeviceNotifyEvent);
            break;
        }
        EXPECT_SAME_BYTES(&back, &event, size);
    }
}

}  // namespace
}  // namespace ostraxi::test
