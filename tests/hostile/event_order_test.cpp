// SPDX-License-Identifier: MIT
// Extension events from a hostile server, through Xlib's event queue:
// continuations with nothing to continue, multi-part events cut short or
// interleaved with others, events around a reply, and long random runs.
// Every event delivered is well formed, exactly the expected ones arrive,
// and the event stream and the connection stay in step (a core event sent
// last arrives last).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "events/convert.h"
#include "core/display.h"
#include "core/request.h"
#include "platform/platform.h"
#include "support/fake_display.h"
#include "support/good_replies.h"
#include "support/event_checks.h"
#include "support/test_checks.h"

namespace ostraxi::test {

using HostileTest = FakeDeviceTest;
namespace {

namespace rel = events;

// A core event type, numbered below the range given to extension events, so it cannot be mistaken
// for one of the events under test.
constexpr int kSentinelType = ClientMessage;

class EventOrderTest : public HostileTest {
protected:
    int first_event() const { return server_.options().first_event; }

    // Builds one 32-byte wire event. The type byte is the server's first event plus the relative
    // number, and each pair then sets one byte at a given offset.
    Bytes wire(int relative, std::initializer_list<std::pair<size_t, uint8_t>> bytes = {}) const
    {
        WireBuilder w(32);
        w.u8(0, static_cast<uint8_t>(first_event() + relative));
        for (const auto& [offset, value] : bytes)
            w.u8(offset, value);
        return w.build();
    }
    // A key, button, motion or proximity event of a device; more sets
    // MORE_EVENTS.
    Bytes pointer(int relative, uint8_t device, bool more = false) const
    {
        // These events carry the device id in their last byte, unlike the others built here with
        // byte 1. MORE_EVENTS is the top bit of the same byte: device 4 with more to come is 0x84.
        return wire(relative, {{1, 1}, {31, static_cast<uint8_t>(device | (more ? 0x80 : 0))}});
    }
    // Byte 6 is the number of valuators and byte 8 begins the first value. The count is written
    // unchecked, so a test can claim 255 although the 24 bytes after the header have room for six
    // four-byte values.
    Bytes valuator(uint8_t device, uint8_t count, bool more = false) const
    {
        return wire(rel::kDeviceValuator, {{1, static_cast<uint8_t>(device | (more ? 0x80 : 0))}, {6, count}, {8, 9}});
    }
    // Announces 248 keys, 10 buttons and 2 valuators. The bits of reported name the classes: 1 for
    // keys, 2 for buttons, 4 for valuators, so 0x07 is all three. A state event has room for the
    // bits of 32 keys, so 248 keys need a key state continuation.
    Bytes state(uint8_t device, uint8_t reported, bool more) const
    {
        return wire(rel::kDeviceStateNotify, {{1, static_cast<uint8_t>(device | (more ? 0x80 : 0))}, {8, 248},
                                              {9, 10}, {10, 2}, {11, reported}});
    }
    // For the key and button state events, whose bits begin at byte 4; 0xFF there marks the first
    // eight as down.
    Bytes continuation(int relative, uint8_t device, bool more = false) const
    {
        return wire(relative, {{1, static_cast<uint8_t>(device | (more ? 0x80 : 0))}, {4, 0xFF}});
    }
    static Bytes sentinel() { return WireBuilder(32).u8(0, kSentinelType).u8(1, 32).u32(4, 0x100).build(); }

    // The events Xlib queued, up to the sentinel that follows them.
    std::vector<XEvent> drain()
    {
        // The round trip makes Xlib read everything the server sent before the sync reply, so the
        // loop can work from the queue.
        XSync(dpy_, False);
        std::vector<XEvent> out;
        while (XPending(dpy_) > 0) {
            XEvent e;
            XNextEvent(dpy_, &e);
            // The sentinel itself is not returned. Reaching it shows that the stream was still
            // read at the right 32-byte boundaries after the hostile events.
            if (e.type == kSentinelType)
                return out;
            out.push_back(e);
        }
        ADD_FAILURE() << "the event sent last never arrived";
        return out;
    }

    // Takes the list by value because it appends the sentinel; the caller's case stays as written.
    std::vector<XEvent> deliver(std::vector<Bytes> events)
    {
        events.push_back(sentinel());
        EXPECT_TRUE(server_.send_events(events));
        return drain();
    }

    // Does more than its name says: each event is also checked for being well formed, so the tests
    // get that check by comparing types.
    std::vector<int> relative_types(const std::vector<XEvent>& events) const
    {
        std::vector<int> out;
        for (const XEvent& e : events) {
            check_delivered(kTestChecks, first_event(), e);
            out.push_back(e.type - first_event());
        }
        return out;
    }
};

TEST_F(EventOrderTest, OutOfOrderSequencesDeliverExactlyTheWholeEvents)
{
    using V = std::vector<int>;
    struct Case {
        const char* what;
        std::vector<Bytes> events;
        // Relative types in order of arrival. An empty list means that nothing but the sentinel
        // may come through.
        V delivered;
    };
    // An event with MORE_EVENTS set is held back until its continuation arrives, and is dropped if
    // another event cuts in. In the motion case, device 4's motion is lost to device 6's, whose
    // valuator completes it, leaving one motion. With several valuator events, each one yields a
    // motion of its own: four sent, four delivered.
    const std::vector<Case> cases = {
        {"a valuator with nothing before it", {valuator(4, 2), pointer(rel::kDeviceKeyPress, 5)},
         V{rel::kDeviceKeyPress}},
        {"key and button bits with no state event",
         {continuation(rel::kDeviceKeystateNotify, 5), continuation(rel::kDeviceButtonstateNotify, 5, true),
          wire(rel::kDeviceFocusIn, {{13, 5}})},
         V{rel::kDeviceFocusIn}},
        {"a motion cut short by another motion",
         {pointer(rel::kDeviceMotionNotify, 4, true), pointer(rel::kDeviceMotionNotify, 6, true), valuator(6, 2)},
         V{rel::kDeviceMotionNotify}},
        {"a state event cut short by a motion, whose valuator never comes",
         {state(5, 0x07, true), pointer(rel::kDeviceMotionNotify, 4, true),
          continuation(rel::kDeviceKeystateNotify, 5)},
         V{}},
        {"a valuator after an event that has no valuators",
         {wire(rel::kDeviceFocusOut, {{13, 5}}), valuator(5, 3), wire(rel::kDeviceMappingNotify, {{1, 5}}),
          valuator(5, 3), wire(rel::kChangeDeviceNotify, {{1, 5}}), valuator(5, 3)},
         V{rel::kDeviceFocusOut, rel::kDeviceMappingNotify, rel::kChangeDeviceNotify}},
        {"a key announcing more, then a single event, then its valuator",
         {pointer(rel::kDeviceKeyPress, 5, true), wire(rel::kDeviceMappingNotify, {{1, 5}}), valuator(5, 1)},
         V{rel::kDeviceMappingNotify}},
        {"button bits after a state event that was already whole",
         {state(5, 0x03, false), continuation(rel::kDeviceButtonstateNotify, 5)},
         V{rel::kDeviceStateNotify, rel::kDeviceStateNotify}},
        {"more valuators than any device has",
         {pointer(rel::kDeviceMotionNotify, 4, true), valuator(4, 255, true), valuator(4, 255, true),
          valuator(4, 255, true), valuator(4, 255)},
         V{rel::kDeviceMotionNotify, rel::kDeviceMotionNotify, rel::kDeviceMotionNotify, rel::kDeviceMotionNotify}},
        {"a state event whose continuations never end",
         {state(5, 0x07, true), continuation(rel::kDeviceKeystateNotify, 5, true),
          continuation(rel::kDeviceButtonstateNotify, 5, true), continuation(rel::kDeviceKeystateNotify, 5, true),
          pointer(rel::kProximityIn, 6)},
         V{rel::kProximityIn}},
        {"every class reported, with bits of every class",
         {state(5, 0xFF, true), continuation(rel::kDeviceKeystateNotify, 5, true),
          continuation(rel::kDeviceButtonstateNotify, 5, true), valuator(5, 3)},
         V{rel::kDeviceStateNotify}},
    };
    // All cases share one display, so a case also starts with whatever the one before it left
    // unfinished. Reordering or inserting cases changes that starting point.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(relative_types(deliver(c.events)), c.delivered);
        EXPECT_TRUE(in_step(dpy_));
    }
}

TEST_F(EventOrderTest, EventsAroundAReplyAreQueuedAndTheReplyIsRead)
{
    // The reply falls between the motion and its valuator, so the half-built motion has to survive
    // while the reply is being read. The state event before it is cut off by that motion and is
    // lost, leaving one event to deliver.
    server_.script(minor::ListInputDevices,
                   Response::reply(good::device_list())
                       .with_events_before({state(5, 0x07, true), pointer(rel::kDeviceMotionNotify, 4, true)})
                       .with_events_after({valuator(4, 2), sentinel()}));
    int n = 0;
    XDeviceInfo* list = XListInputDevices(dpy_, &n);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(n, 2);
    XFreeDeviceList(list);
    // Calls drain directly because the sentinel was already sent after the reply; deliver would
    // add a second one.
    EXPECT_EQ(relative_types(drain()), std::vector<int>{rel::kDeviceMotionNotify});
    EXPECT_TRUE(in_step(dpy_));
}

// Long runs of the fifteen events with random bytes: the id bytes, the
// MORE_EVENTS bits, the counts and the class bits all come out of the
// random generator.
TEST_F(EventOrderTest, RandomRunsOfTheFifteenEventsDeliverOnlyWellFormedEvents)
{
    size_t delivered = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A fixed seed, named in the trace, lets a failing run be repeated alone.
        std::mt19937 random(seed);
        std::vector<Bytes> events;
        for (int i = 0; i < 300; ++i) {
            Bytes w(32);
            for (uint8_t& b : w)
                b = static_cast<uint8_t>(random());
            // Overwrites the random type byte so that it names one of the extension's events.
            // About one in eight also gets 0x80, the bit that marks an event as sent by another
            // client, which must be masked off before the type is used.
            w[0] = static_cast<uint8_t>(first_event() + random() % kEventCount +
                                        (random() % 8 == 0 ? 0x80 : 0));
            events.push_back(w);
        }
        delivered += relative_types(deliver(events)).size();
        EXPECT_TRUE(in_step(dpy_));
    }
    // Guards against an empty success: if no event were ever delivered, the well-formedness check
    // would have had nothing to look at.
    EXPECT_GT(delivered, 0u);
}

}  // namespace
}  // namespace ostraxi::test
