// SPDX-License-Identifier: MIT
// The presence and property events of servers of 1.4 and later: their
// conversion both ways, their two event codes taken only once the server's
// version says 1.4 or later, the presence event's type and the two class
// macros.
#include <string>

#include "event_records.h"
#include "events/convert.h"
#include "core/display.h"
#include "support/fake_display.h"

namespace ostraxi::test {
namespace {

namespace rel = events;

// One event both ways: the wire event and the record it becomes.
struct LaterCase {
    // Shown by SCOPED_TRACE, so a failure in the loop says which case it came from.
    const char* name;
    Wire wire;
    // Compared over the full size of XEvent, so the bytes behind the shorter record count too; the
    // 0xAB given to as_event matches the fill of the target in the test.
    XEvent record;
};

// Builds each pair by hand from both ends, so neither direction of the conversion is checked
// against the other. Fields a case leaves out are left out of both the wire event and the record.
std::vector<LaterCase> later_cases()
{
    auto presence = record<XDevicePresenceNotifyEvent>(rel::kDevicePresenceNotify);
    presence.time = 0x01020304;
    presence.devchange = DeviceControlChanged;
    presence.deviceid = 0xC5;  // the whole byte: no more-events bit here
    presence.control = 0xFEDC;
    // The True here pairs with kSentBit on the wire: the bit must turn up as send_event and must
    // not remain in the record's type.
    auto sent_presence = record<XDevicePresenceNotifyEvent>(rel::kDevicePresenceNotify, True);
    sent_presence.devchange = DeviceDisabled;
    sent_presence.deviceid = 6;

    auto property = record<XDevicePropertyNotifyEvent>(rel::kDevicePropertyNotify);
    property.time = 0xA0B0C0D0;
    // The high bit is set here as well, so an id cut to seven bits would come back as 7 and fail.
    property.deviceid = 0x87;
    property.atom = 0x1234567;
    property.state = PropertyDelete;
    auto new_value = record<XDevicePropertyNotifyEvent>(rel::kDevicePropertyNotify);
    new_value.deviceid = 4;
    new_value.atom = 300;
    new_value.state = PropertyNewValue;

    // The two layouts differ: presence has its change at byte 8, the device at 9 and the control
    // at 10, while property has its state at byte 1, the atom at 8 and the device in the last
    // byte, 31.
    return {
        {"presence, a control changed",
         Wire(rel::kDevicePresenceNotify).u32(4, 0x01020304).u8(8, DeviceControlChanged).u8(9, 0xC5).u16(10, 0xFEDC),
         as_event(presence, 0xAB)},
        {"presence sent by a client", Wire(rel::kDevicePresenceNotify, events::kSentBit).u8(8, DeviceDisabled).u8(9, 6),
         as_event(sent_presence, 0xAB)},
        {"property deleted",
         Wire(rel::kDevicePropertyNotify).u8(1, PropertyDelete).u32(4, 0xA0B0C0D0).u32(8, 0x1234567).u8(31, 0x87),
         as_event(property, 0xAB)},
        {"property new value", Wire(rel::kDevicePropertyNotify).u32(8, 300).u8(31, 4), as_event(new_value, 0xAB)},
    };
}

TEST(LaterEvents, EachWireEventGivesItsRecordAndTheRecordItsWireEvent)
{
    for (const LaterCase& c : later_cases()) {
        SCOPED_TRACE(c.name);
        XEvent saved, re;
        std::memset(&saved, 0, sizeof saved);
        // A non-zero fill makes a field the conversion forgot to write show up as 0xAB, where a
        // zeroed target could hide it.
        std::memset(&re, 0xAB, sizeof re);
        ASSERT_EQ(events::wire_to_event(kFirstEvent, kSerial, kDisplay, saved, c.wire.data(), re),
                  events::WireOutcome::kDeliver);
        EXPECT_SAME_BYTES(&re, &c.record, sizeof re);

        // Back: one wire event, byte for byte (the sent bit is the
        // server's to set, not the record's).
        XEvent back = c.record;
        ASSERT_EQ(events::wire_event_count(kFirstEvent, back), 1);
        uint8_t out[32];
        // out starts uninitialised and is compared over its full 32 bytes, so the conversion has
        // to write the unused bytes of the event too.
        events::event_to_wire(kFirstEvent, back, out, 1);
        Wire expected = c.wire;
        expected.bytes[0] &= 0x7F;
        EXPECT_SAME_BYTES(out, expected.data(), sizeof out);
    }
}

// A fake display on a server of version 1.minor, its version known.
struct VersionedDisplay {
    // A constructor can't use ASSERT_TRUE, so a failed open leaves dpy null and the test must
    // check it before using anything else.
    explicit VersionedDisplay(uint16_t minor) : server(version_1(minor)), dpy(server.open_display())
    {
        if (dpy) {
            // The hooks have to be read before check_version, since that call is what may replace
            // them; read afterwards, they would compare equal on each version.
            before_15 = dpy->event_vec[server.options().first_event + 15];
            before_16 = dpy->event_vec[server.options().first_event + 16];
            check_version(dpy.get(), kLevelPresence);
            // The round trip makes sure the server has seen the version query before the record is
            // cleared, so a test starts with an empty list.
            XSync(dpy.get(), False);
            server.clear_recorded();
        }
    }
    int first_event() const { return server.options().first_event; }

    // Keep server ahead of dpy: members are initialised in declaration order and dpy's initialiser
    // uses server. Destruction runs in reverse, so the display goes first.
    FakeXServer server;
    DisplayPtr dpy;
    Bool (*before_15)(Display*, XEvent*, xEvent*) = nullptr;
    Bool (*before_16)(Display*, XEvent*, xEvent*) = nullptr;
};

TEST(LaterEvents, TheirCodesAreTakenOnlyOnAServerOf1_4OrLater)
{
    XlibErrorRecorder recorder;
    // One version below the boundary, the boundary itself and one above.
    for (uint16_t minor = 3; minor <= 5; ++minor) {
        SCOPED_TRACE("server version 1." + std::to_string(minor));
        VersionedDisplay v(minor);
        ASSERT_TRUE(v.dpy);
        Display* dpy = v.dpy.get();
        const bool later = minor >= 4;
        const int presence_type = v.first_event() + rel::kDevicePresenceNotify;
        const int property_type = v.first_event() + rel::kDevicePropertyNotify;

        // Below 1.4 the two codes keep whatever hook they had: they are the
        // next extension's.
        EXPECT_EQ(dpy->event_vec[presence_type] == v.before_15, !later);
        EXPECT_EQ(dpy->event_vec[property_type] == v.before_16, !later);
        EXPECT_EQ(dpy->wire_vec[presence_type] == event_to_wire_hook, later);
        EXPECT_EQ(dpy->wire_vec[property_type] == event_to_wire_hook, later);
        EXPECT_EQ(_XiGetDevicePresenceNotifyEvent(dpy), later ? presence_type : 0);

        // The server's events: delivered as records from 1.4 on, left to
        // Xlib's unknown-event handling (dropped) below.
        ASSERT_TRUE(v.server.send_events(
            {WireBuilder().u8(0, static_cast<uint8_t>(presence_type)).u32(4, 99).u8(8, DeviceAdded).u8(9, 9),
             WireBuilder().u8(0, static_cast<uint8_t>(property_type)).u32(8, 77).u8(31, 9)}));
        // Xlib reads the events on its way to the reply, so they are queued or dropped by the time
        // XPending counts them; False keeps the queue.
        XSync(dpy, False);
        ASSERT_EQ(XPending(dpy), later ? 2 : 0);
        if (later) {
            XEvent e;
            XNextEvent(dpy, &e);
            const auto p = as_record<XDevicePresenceNotifyEvent>(e);
            EXPECT_EQ(p.type, presence_type);
            EXPECT_EQ(p.display, dpy);
            EXPECT_EQ(p.time, 99u);
            EXPECT_EQ(p.devchange, DeviceAdded);
            EXPECT_EQ(p.deviceid, 9u);
            XNextEvent(dpy, &e);
            const auto q = as_record<XDevicePropertyNotifyEvent>(e);
            EXPECT_EQ(q.type, property_type);
            EXPECT_EQ(q.atom, 77u);
            EXPECT_EQ(q.deviceid, 9u);
            // The wire event sets no byte 1, and PropertyNewValue is 0.
            EXPECT_EQ(q.state, PropertyNewValue);
        }

        // Sending one: converted from 1.4 on, refused with nothing sent
        // below (the code would name another extension's event).
        auto presence = record<XDevicePresenceNotifyEvent>(0);
        presence.type = presence_type;
        presence.deviceid = 6;
        presence.devchange = DeviceEnabled;
        XEvent event = as_event(presence);
        XDevice device{6, 0, nullptr};
        // The same class value that DevicePresence yields; it carries no device id and no event
        // code.
        XEventClass cls = 0x10000;
        EXPECT_EQ(XSendExtensionEvent(dpy, &device, DefaultRootWindow(dpy), False, 1, &cls, &event), later ? 1 : 0);
        XSync(dpy, False);
        const std::vector<RecordedRequest> sent = v.server.extension_requests(31);
        ASSERT_EQ(sent.size(), later ? 1u : 0u);
        if (later) {
            // A 16-byte request header, one 32-byte event and one 4-byte class, 52 bytes in all.
            // The event thus starts at byte 16, and its own offsets 8 and 9 are added to that.
            ASSERT_EQ(sent[0].bytes.size(), 16u + 32u + 4u);
            EXPECT_EQ(sent[0].bytes[16], presence_type);
            EXPECT_EQ(sent[0].bytes[16 + 8], DeviceEnabled);
            EXPECT_EQ(sent[0].bytes[16 + 9], 6);
        }
        xEvent wire;
        std::memset(&wire, 0x5A, sizeof wire);
        // Calls the hook directly, the way XSendEvent reaches it through wire_vec; a zero return
        // means the event could not be converted.
        EXPECT_EQ(event_to_wire_hook(dpy, &event, &wire), later ? 1 : 0);
        EXPECT_EQ(XlibErrors::count, 0);
        EXPECT_TRUE(in_step(dpy));
    }
}

TEST(LaterEvents, ThePresenceTypeAsksNothingButTheVersion)
{
    // VersionedDisplay won't do here: its constructor already asks for the version and clears the
    // record, and this test counts that very request.
    FakeXServer server(version_1(5));
    DisplayPtr dpy(server.open_display());
    ASSERT_TRUE(dpy);
    int type = -1;
    XEventClass cls = 0;
    DevicePresence(dpy.get(), type, cls);
    EXPECT_EQ(type, server.options().first_event + 15);
    EXPECT_EQ(cls, 0x10000u);
    XSync(dpy.get(), False);
    const std::vector<RecordedRequest> sent = server.extension_requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].minor, 1) << "the version query";

    FakeXServer old(version_1(3));
    DisplayPtr old_dpy(old.open_display());
    ASSERT_TRUE(old_dpy);
    DevicePresence(old_dpy.get(), type, cls);
    // Only the type tells that the server is too old, because the macro sets the class to a
    // constant whatever the type.
    EXPECT_EQ(type, 0);

    // Without the extension: 0, the missing extension reported once.
    XlibErrorRecorder recorder;
    FakeXServer none(without_extension());
    DisplayPtr none_dpy(none.open_display());
    ASSERT_TRUE(none_dpy);
    EXPECT_EQ(_XiGetDevicePresenceNotifyEvent(none_dpy.get()), 0);
    EXPECT_EQ(XlibErrors::missing, 1);
    XSync(none_dpy.get(), False);
    // With no extension there is no major opcode to send to, so not even the version query goes
    // out.
    EXPECT_TRUE(none.extension_requests().empty());
}

TEST(LaterEvents, ThePropertyClassIsTheOtherClassesSeventh)
{
    XInputClassInfo classes[] = {{KeyClass, 81}, {OtherClass, 90}};
    XDevice device{0x25, 2, classes};
    int type = -1;
    XEventClass cls = 0;
    DevicePropertyNotify(&device, type, cls);
    // The seventh event of the class is its base plus 6: 90 + 6 = 96. The class value puts the
    // device id above the type: 0x25 << 8 | 0x60 = 0x2560.
    EXPECT_EQ(type, 96);
    EXPECT_EQ(cls, 0x2500u | 96u);

    // The count of 1 hides the OtherClass entry although the array still holds it. type and cls
    // still hold 96 and 0x2560 from the call above, so the zeros show that the macro resets both
    // when it finds no match.
    XDevice without{7, 1, classes};
    DevicePropertyNotify(&without, type, cls);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(cls, 0u);
}

}  // namespace
}  // namespace ostraxi::test
