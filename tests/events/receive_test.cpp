// SPDX-License-Identifier: MIT
// Receiving extension events against the fake server: the wire-to-event
// hook called as Xlib calls it, and events the server sends read with
// XNextEvent.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "event_records.h"
#include "events/convert.h"
#include "core/display.h"
#include "core/wire.h"
#include "core/xlib.h"
#include "support/fake_display.h"

namespace ostraxi::test {

using EventsTest = FakeDisplayTest;
namespace {

namespace rel = events;

std::vector<std::string>& diagnostics()
{
    static std::vector<std::string> lines;
    return lines;
}
void capture(const char* line) { diagnostics().push_back(line); }

class ReceiveTest : public EventsTest {
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        diagnostics().clear();
        platform::testing::set_diagnostic_sink(capture);
    }
    void TearDown() override
    {
        platform::testing::set_diagnostic_sink(nullptr);
        EventsTest::TearDown();
    }

    // A wire event of the fake server's codes, relative number r.
    Bytes wire(int r, std::initializer_list<std::pair<size_t, uint8_t>> bytes = {}) const
    {
        Bytes b(32, 0);
        b[0] = static_cast<uint8_t>(first_event() + r);
        for (const auto& [offset, value] : bytes)
            b[offset] = value;
        return b;
    }
    Bytes pointer(int r, uint8_t detail, uint8_t id_byte) const
    {
        return WireBuilder()
            .u8(0, static_cast<uint8_t>(first_event() + r))
            .u8(1, detail)
            .u32(4, 500)
            .u32(8, 0x100)
            .u32(12, 0x300)
            .s16(20, 15)
            .s16(22, -25)
            .s16(24, 5)
            .s16(26, 6)
            .u16(28, 0x0100)
            .u8(30, 1)
            .u8(31, id_byte)
            .build();
    }
    Bytes valuators(uint8_t count, uint8_t first, std::vector<int32_t> values, uint8_t id_byte = 4) const
    {
        WireBuilder b;
        b.u8(0, static_cast<uint8_t>(first_event() + rel::kDeviceValuator)).u8(1, id_byte).u8(6, count).u8(7, first);
        for (size_t i = 0; i < values.size(); ++i)
            b.s32(8 + 4 * i, values[i]);
        return b.build();
    }

    // Calls the hook as Xlib does for one wire event, which carries the
    // sequence number of the last request the server processed.
    Bool hook(Display* display, const Bytes& bytes, XEvent& re)
    {
        xEvent event;
        std::memcpy(&event, bytes.data(), sizeof event);
        event.u.u.sequenceNumber = static_cast<CARD16>(LastKnownRequestProcessed(display));
        return wire_to_event_hook(display, &re, &event);
    }

    // The next event from the server, after it was sent.
    XEvent next()
    {
        XEvent e;
        XNextEvent(dpy(), &e);
        return e;
    }
};

TEST_F(ReceiveTest, HookTakesTheSerialAndTheDisplay)
{
    XSync(dpy(), False);
    const unsigned long request = LastKnownRequestProcessed(dpy());
    Bytes key = pointer(rel::kDeviceKeyPress, 38, 0x04);
    key[0] |= 0x80;
    XEvent re;
    ASSERT_TRUE(hook(dpy(), key, re));
    const auto e = as_record<XDeviceKeyEvent>(re);
    EXPECT_EQ(e.type, first_event() + rel::kDeviceKeyPress);
    EXPECT_EQ(e.serial, request);
    EXPECT_EQ(e.send_event, True);
    EXPECT_EQ(e.display, dpy());
    EXPECT_EQ(e.keycode, 38u);
    EXPECT_EQ(e.deviceid, 4u);
    EXPECT_EQ(e.y_root, -25);
    EXPECT_TRUE(diagnostics().empty());
}

// Each event number has a hook of its own, registered with Xlib, and
// wire_to_event_hook hands a wire event to the hook of its kind; both must
// give exactly what the conversion gives. Random sequences of the fifteen
// wire events (and some outside them), with random bytes and MORE_EVENTS
// bits, go through the hooks both ways and through the conversion beside
// them with a saved event of its own: outcome, delivered event and saved
// event agree at every step.
TEST_F(ReceiveTest, TheHookAgreesWithTheConversionOnAnySequence)
{
    XSync(dpy(), False);
    XEvent& saved = data_of(lookup_display(dpy()))->saved_event;
    using Hook = Bool (*)(Display*, XEvent*, xEvent*);
    Display* display = dpy();
    const struct {
        const char* name;
        std::function<Hook(int type)> hook;
    } ways[] = {
        {"wire_to_event_hook", [](int) { return wire_to_event_hook; }},
        // Types outside the extension's have Xlib's own hooks; the test
        // sends them through wire_to_event_hook.
        {"Xlib's table",
         [this, display](int type) {
             return type >= first_event() && type < first_event() + 15 ? display->event_vec[type] : wire_to_event_hook;
         }},
    };
    for (int r = 0; r < 15; ++r)
        ASSERT_NE(display->event_vec[first_event() + r], wire_to_event_hook) << "no hook of its own for " << r;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        XEvent beside;
        std::memcpy(&beside, &saved, sizeof beside);
        std::mt19937 random(20261222);
        for (int step = 0; step < 20000; ++step) {
            SCOPED_TRACE(step);
            Bytes bytes(32);
            for (auto& b : bytes)
                b = static_cast<uint8_t>(random());
            // Mostly the extension's own events, now and then another type.
            const int r = static_cast<int>(random() % 17);
            bytes[0] = static_cast<uint8_t>(((first_event() + r) & 0x7F) | (random() % 4 == 0 ? 0x80 : 0));
            xEvent event;
            std::memcpy(&event, bytes.data(), sizeof event);
            event.u.u.sequenceNumber = static_cast<CARD16>(LastKnownRequestProcessed(dpy()));

            XEvent by_hook, by_conversion;
            std::memset(&by_hook, 0x33, sizeof by_hook);
            std::memset(&by_conversion, 0x33, sizeof by_conversion);
            const auto* w = reinterpret_cast<const uint8_t*>(&event);
            const unsigned long serial =
                events::resets_saved_event(first_event(), w) ? LastKnownRequestProcessed(dpy()) : 0;
            const events::WireOutcome outcome =
                events::wire_to_event(first_event(), serial, dpy(), beside, w, by_conversion);
            const Bool hooked = way.hook(bytes[0] & 0x7F)(dpy(), &by_hook, &event);
            ASSERT_EQ(hooked == True, outcome == events::WireOutcome::kDeliver);
            ASSERT_SAME_BYTES(&by_hook, &by_conversion, sizeof(XEvent));
            ASSERT_SAME_BYTES(&saved, &beside, sizeof(XEvent));
        }
    }
}

TEST_F(ReceiveTest, UnknownWireEventPrintsOneLineAndDropsTheHeldEvent)
{
    XEvent re;
    EXPECT_FALSE(hook(dpy(), pointer(rel::kDeviceMotionNotify, 0, 0x84), re));
    EXPECT_FALSE(hook(dpy(), wire(kLaterEventCount), re));
    ASSERT_EQ(diagnostics().size(), 1u);
    EXPECT_EQ(diagnostics()[0], "wire_to_event_hook: UNKNOWN WIRE EVENT! type=" + std::to_string(first_event() + kLaterEventCount) + "\n");
    // The motion waited for these valuators; it is gone.
    EXPECT_FALSE(hook(dpy(), valuators(2, 0, {1, 2}), re));
    // A type below the extension's is unknown too; bit 7 is not part of it.
    Bytes low = wire(-1);
    low[0] |= 0x80;
    EXPECT_FALSE(hook(dpy(), low, re));
    ASSERT_EQ(diagnostics().size(), 2u);
    EXPECT_EQ(diagnostics()[1], "wire_to_event_hook: UNKNOWN WIRE EVENT! type=" + std::to_string(first_event() - 1) + "\n");
}

// A display that has the extension's hooks but no record (no gated call
// was made on it): events whole in one wire event still arrive, the pieces
// of longer ones are dropped, and nothing is written through the absent
// record.
TEST_F(ReceiveTest, DisplayWithoutItsRecordDeliversOnlyWholeEvents)
{
    DisplayPtr other(server_.open_display());
    ASSERT_TRUE(other);
    XExtDisplayInfo* entry = find_display(other.get());
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(data_of(entry), nullptr);

    XEvent re;
    EXPECT_TRUE(hook(other.get(), pointer(rel::kDeviceButtonPress, 1, 0x04), re));
    EXPECT_EQ(as_record<XDeviceButtonEvent>(re).button, 1u);
    EXPECT_TRUE(hook(other.get(), wire(rel::kDeviceFocusIn, {{13, 4}}), re));
    EXPECT_EQ(as_record<XDeviceFocusChangeEvent>(re).deviceid, 4u);
    EXPECT_FALSE(hook(other.get(), pointer(rel::kDeviceButtonPress, 1, 0x84), re));
    EXPECT_FALSE(hook(other.get(), valuators(1, 0, {1}), re));
    EXPECT_FALSE(hook(other.get(), pointer(rel::kDeviceMotionNotify, 0, 0x04), re));
    EXPECT_FALSE(hook(other.get(), wire(rel::kDeviceKeystateNotify, {{1, 4}}), re));
    EXPECT_EQ(data_of(entry), nullptr);
}

TEST_F(ReceiveTest, ButtonThenValuatorsArriveAsOneEvent)
{
    ASSERT_TRUE(server_.send_events({pointer(rel::kDeviceButtonPress, 3, 0x84), valuators(2, 0, {700, -800})}));
    const XEvent ev = next();
    ASSERT_EQ(ev.type, first_event() + rel::kDeviceButtonPress);
    const auto e = as_record<XDeviceButtonEvent>(ev);
    EXPECT_EQ(e.display, dpy());
    EXPECT_EQ(e.send_event, False);
    EXPECT_EQ(e.window, 0x300u);
    EXPECT_EQ(e.root, 0x100u);
    EXPECT_EQ(e.time, 500u);
    EXPECT_EQ(e.button, 3u);
    EXPECT_EQ(e.deviceid, 4u);
    EXPECT_EQ(e.x, 5);
    EXPECT_EQ(e.y, 6);
    EXPECT_EQ(e.x_root, 15);
    EXPECT_EQ(e.y_root, -25);
    EXPECT_EQ(e.state, 0x100u);
    EXPECT_EQ(e.axes_count, 2);
    EXPECT_EQ(e.axis_data[0], 700);
    EXPECT_EQ(e.axis_data[1], -800);
    EXPECT_EQ(e.axis_data[2], 0);
    XSync(dpy(), False);
    EXPECT_EQ(XPending(dpy()), 0);
}

TEST_F(ReceiveTest, MotionOfEightValuatorsArrivesAsTwoEvents)
{
    ASSERT_TRUE(server_.send_events({pointer(rel::kDeviceMotionNotify, 0, 0x84),
                                     valuators(6, 0, {1, 2, 3, 4, 5, 6}, 0x84), valuators(2, 6, {7, 8})}));
    const auto first = as_record<XDeviceMotionEvent>(next());
    const auto second = as_record<XDeviceMotionEvent>(next());
    EXPECT_EQ(first.type, first_event() + rel::kDeviceMotionNotify);
    EXPECT_EQ(second.type, first_event() + rel::kDeviceMotionNotify);
    EXPECT_EQ(first.axes_count, 6);
    EXPECT_EQ(first.first_axis, 0);
    EXPECT_EQ(first.axis_data[5], 6);
    EXPECT_EQ(second.axes_count, 2);
    EXPECT_EQ(second.first_axis, 6);
    EXPECT_EQ(second.axis_data[0], 7);
    EXPECT_EQ(second.axis_data[1], 8);
    EXPECT_EQ(second.axis_data[2], 3);
    XSync(dpy(), False);
    EXPECT_EQ(XPending(dpy()), 0);
}

TEST_F(ReceiveTest, StateEventWithContinuationsArrivesWhole)
{
    Bytes state = wire(rel::kDeviceStateNotify, {{1, 0x84}, {8, 248}, {10, 3}, {11, 0x05}});
    wire::put32(state.data() + 20, 11);
    wire::put32(state.data() + 24, 12);
    wire::put32(state.data() + 28, 13);
    Bytes keys = wire(rel::kDeviceKeystateNotify, {{1, 0x84}, {31, 0xF0}});
    ASSERT_TRUE(server_.send_events({state, keys, valuators(2, 3, {14, 15})}));
    const auto e = as_record<XDeviceStateNotifyEvent>(next());
    EXPECT_EQ(e.type, first_event() + rel::kDeviceStateNotify);
    EXPECT_EQ(e.deviceid, 4u);
    ASSERT_EQ(e.num_classes, 2);
    XKeyStatus k;
    std::memcpy(&k, e.data, sizeof k);
    EXPECT_EQ(k.c_class, KeyClass);
    EXPECT_EQ(k.num_keys, 256);
    EXPECT_EQ(static_cast<uint8_t>(k.keys[31]), 0xF0);
    XValuatorStatus v;
    std::memcpy(&v, e.data + k.length, sizeof v);
    EXPECT_EQ(v.c_class, ValuatorClass);
    EXPECT_EQ(v.num_valuators, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(v.valuators[i], 11 + i);
    XSync(dpy(), False);
    EXPECT_EQ(XPending(dpy()), 0);
}

TEST_F(ReceiveTest, StrayContinuationsFirstDeliverNothing)
{
    ASSERT_TRUE(server_.send_events({valuators(2, 0, {1, 2}), wire(rel::kDeviceKeystateNotify, {{1, 4}}),
                                     wire(rel::kDeviceButtonstateNotify, {{1, 4}}), wire(rel::kChangeDeviceNotify, {{1, 4}, {8, 1}})}));
    // The only event delivered is the complete one after the strays.
    const auto e = as_record<XChangeDeviceNotifyEvent>(next());
    EXPECT_EQ(e.type, first_event() + rel::kChangeDeviceNotify);
    EXPECT_EQ(e.request, 1);
    XSync(dpy(), False);
    EXPECT_EQ(XPending(dpy()), 0);
}

}  // namespace
}  // namespace ostraxi::test
