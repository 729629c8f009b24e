// SPDX-License-Identifier: MIT
// Feedbacks, controls and the requests this server refuses, against X.Org's
// server on its test input devices: the keyboard's percent and LEDs, the
// tablet's resolution (which Xvfb does not let change), the tablet's motion
// history, and the refusals handed back as the server's codes.
#include "support/xorg_fixture.h"

#include "support/core_state.h"

#include <X11/Xatom.h>

#include <chrono>
#include <functional>

// The class macros of the public header cast their device argument the C
// way.
#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace ostraxi::test {
namespace {

class ConfigOnXorg : public XorgTest {
protected:
    XKbdFeedbackState keyboard_feedback(XDevice* keyboard)
    {
        XKbdFeedbackState state{};
        int n = 0;
        XFeedbackState* list = XGetFeedbackControl(dpy(), keyboard, &n);
        EXPECT_TRUE(usable(list));
        if (!usable(list))
            return state;
        const XFeedbackState* f = list;
        for (int i = 0; i < n; ++i) {
            if (f->c_class == KbdFeedbackClass)
                std::memcpy(&state, f, sizeof state);
            f = reinterpret_cast<const XFeedbackState*>(reinterpret_cast<const char*>(f) + f->length);
        }
        XFreeFeedbackList(list);
        EXPECT_EQ(state.c_class, XID{KbdFeedbackClass});
        return state;
    }

    XDeviceResolutionState resolution(XDevice* device, std::vector<int>* values)
    {
        XDeviceResolutionState state{};
        XDeviceControl* control = XGetDeviceControl(dpy(), device, DEVICE_RESOLUTION);
        EXPECT_TRUE(usable(control));
        if (!usable(control))
            return state;
        std::memcpy(&state, control, sizeof state);
        values->assign(state.resolutions, state.resolutions + state.num_valuators);
        values->insert(values->end(), state.min_resolutions, state.min_resolutions + state.num_valuators);
        values->insert(values->end(), state.max_resolutions, state.max_resolutions + state.num_valuators);
        XFreeDeviceControl(control);
        return state;
    }
};

TEST_F(ConfigOnXorg, TheKeyboardsPercentAndLedsChangeAndReadBack)
{
    XDevice* keyboard = open(XorgDevice::kKeyboard);
    ASSERT_NE(keyboard, nullptr);
    const XKbdFeedbackState before = keyboard_feedback(keyboard);
    EXPECT_EQ(before.id, 0u);

    XKbdFeedbackControl control{};
    control.c_class = KbdFeedbackClass;
    control.id = before.id;
    control.percent = 37;
    control.click = 21;
    EXPECT_EQ(XChangeFeedbackControl(dpy(), keyboard, DvPercent | DvKeyClickPercent,
                                     reinterpret_cast<XFeedbackControl*>(&control)),
              Success);
    XKbdFeedbackState after = keyboard_feedback(keyboard);
    EXPECT_EQ(after.percent, 37);
    EXPECT_EQ(after.click, 21);

    // LEDs 1 and 3 on, then 3 off again; the others as they were.
    control.led_mask = 0x5;
    control.led_value = 0x5;
    EXPECT_EQ(XChangeFeedbackControl(dpy(), keyboard, DvLed, reinterpret_cast<XFeedbackControl*>(&control)),
              Success);
    EXPECT_EQ(keyboard_feedback(keyboard).led_mask & 0x5, 0x5);
    control.led_mask = 0x4;
    control.led_value = 0;
    XChangeFeedbackControl(dpy(), keyboard, DvLed, reinterpret_cast<XFeedbackControl*>(&control));
    after = keyboard_feedback(keyboard);
    EXPECT_EQ(after.led_mask & 0x5, 0x1);
    EXPECT_EQ(after.percent, 37) << "an LED change left the percent";

    control.percent = before.percent;
    control.click = before.click;
    control.led_mask = 0x5;
    control.led_value = before.led_mask & 0x5;
    XChangeFeedbackControl(dpy(), keyboard, DvPercent | DvKeyClickPercent | DvLed,
                           reinterpret_cast<XFeedbackControl*>(&control));
    EXPECT_EQ(keyboard_feedback(keyboard).percent, before.percent);
    EXPECT_EQ(errors_after_sync(), 0);
}

// The tablet's resolutions may only take values between their minimum and
// maximum, and the driver gives each axis one value for all three: a
// change to those values is accepted, one outside them refused.
TEST_F(ConfigOnXorg, TheTabletsResolutionIsChangedWithinItsLimitsAndReadBack)
{
    XDevice* tablet = open(XorgDevice::kTablet);
    ASSERT_NE(tablet, nullptr);
    std::vector<int> before;
    const XDeviceResolutionState state = resolution(tablet, &before);
    EXPECT_EQ(state.control, XID{DEVICE_RESOLUTION});
    EXPECT_EQ(size_t(state.length), sizeof(XDeviceResolutionState));
    ASSERT_EQ(state.num_valuators, 5);
    // the resolutions, the minimums, the maximums
    EXPECT_EQ(before, (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    int wanted[] = {0, 1};
    XDeviceResolutionControl change{};
    change.control = DEVICE_RESOLUTION;
    change.length = sizeof change;
    change.first_valuator = 3;
    change.num_valuators = 2;
    change.resolutions = wanted;
    EXPECT_EQ(XChangeDeviceControl(dpy(), tablet, DEVICE_RESOLUTION, reinterpret_cast<XDeviceControl*>(&change)),
              Success);
    std::vector<int> after;
    resolution(tablet, &after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(errors_after_sync(), 0);

    wanted[1] = 2;
    EXPECT_EQ(XChangeDeviceControl(dpy(), tablet, DEVICE_RESOLUTION, reinterpret_cast<XDeviceControl*>(&change)),
              1);
    EXPECT_EQ(errors_after_sync(), 1);
    EXPECT_EQ(XlibErrors::last_code, BadValue);
    resolution(tablet, &after);
    EXPECT_EQ(after, before);
}

// What this server refuses, each with its own code: the library hands back
// the server's answer (as the result where a reply carries it, through the
// error handler otherwise).
TEST_F(ConfigOnXorg, TheRefusalsComeBackAsTheServersCodes)
{
    XDevice* tablet = open(XorgDevice::kTablet);
    XDevice* keyboard = open(XorgDevice::kKeyboard);
    ASSERT_TRUE(tablet && keyboard);
    const struct {
        const char* what;
        std::function<int()> call;
        int result;  // what the function returns
        int error;   // the error the handler saw
    } cases[] = {
        {"set mode", [&] { return XSetDeviceMode(dpy(), tablet, Relative); }, BadMatch, BadMatch},
        {"set valuators",
         [&] {
             int values[] = {1, 2};
             return XSetDeviceValuators(dpy(), tablet, values, 0, 2);
         },
         BadMatch, BadMatch},
        {"change keyboard", [&] { return XChangeKeyboardDevice(dpy(), keyboard); }, first_error() + XI_BadDevice,
         first_error() + XI_BadDevice},
        {"keyboard bell", [&] { return XDeviceBell(dpy(), keyboard, KbdFeedbackClass, 0, 50); }, Success, BadValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XlibErrors::count = 0;
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(errors_after_sync(), 1);
        EXPECT_EQ(XlibErrors::last_code, c.error);
    }
    EXPECT_TRUE(in_step(dpy()));
}

// This server keeps, with the time of each motion, the axes the tablet had
// before it. Times come in milliseconds, and one test's motions share one:
// the whole history is asked for, and its last entries are this test's. The
// server hands out no entry later than its own clock, which may lag behind
// input: the end is a server timestamp no earlier than the last motion's.
TEST_F(ConfigOnXorg, TheTabletsMotionHistoryHoldsItsFiveAxes)
{
    XDevice* tablet = open(XorgDevice::kTablet);
    ASSERT_NE(tablet, nullptr);
    int motion = 0;
    XEventClass cls = 0;
    DeviceMotionNotify(tablet, motion, cls);
    const Window window = screen_window(PropertyChangeMask);
    XSelectExtensionEvent(dpy(), window, &cls, 1);
    InputFeeder& input = feeder(XorgDevice::kTablet);
    const std::vector<std::vector<int>> points = {
        {60000, 50000, 0, 0, 40}, {1000, 2000, 0, 0, 10}, {3000, 4000, 0, 0, 20}, {5000, 6000, 0, 0, 30}};
    const Time start = server_time(dpy(), window);
    for (const auto& p : points)
        input.motion({{0, p[0]}, {1, p[1]}, {4, p[4]}});
    input.sync();
    Time last = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        auto e = next_record<XDeviceMotionEvent>(motion);
        ASSERT_TRUE(e);
        last = e->time;
    }
    Time stop = server_time(dpy(), window);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (stop < last && std::chrono::steady_clock::now() < deadline)
        stop = server_time(dpy(), window);
    ASSERT_GE(stop, last);

    int n = -1, mode = -1, axes = -1;
    XDeviceTimeCoord* history = XGetDeviceMotionEvents(dpy(), tablet, start, stop, &n, &mode, &axes);
    ASSERT_TRUE(usable(history));
    EXPECT_EQ(axes, 5);
    EXPECT_EQ(mode, Absolute);
    ASSERT_GE(n, 4);
    for (int k = 1; k < 4; ++k) {
        const XDeviceTimeCoord& entry = history[n - 4 + k];
        EXPECT_GE(entry.time, start);
        EXPECT_LE(entry.time, stop);
        EXPECT_EQ(std::vector<int>(entry.data, entry.data + 5), points[size_t(k) - 1]) << "motion " << k;
    }
    XFreeDeviceMotionEvents(history);
    EXPECT_EQ(errors_after_sync(), 0);
}

}  // namespace
}  // namespace ostraxi::test
