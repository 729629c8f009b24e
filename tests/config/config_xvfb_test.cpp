// SPDX-License-Identifier: MIT
// The device configuration requests against Xvfb, on its XTEST pointer and
// keyboard.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "core/xlib.h"

#include <X11/Xatom.h>
#include "support/core_state.h"
#include "support/fake_x_server.h"
#include "support/input_devices.h"
#include "support/xlib_errors.h"
#include "support/xtest.h"
#include "support/xvfb.h"

namespace ostraxi::test {
namespace {

using ServerErrors = XlibErrors;

template <class T>
bool usable(T* result)
{
    return result && result != reinterpret_cast<T*>(uintptr_t{1});
}

class ConfigOnXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder_.emplace();
        dpy_ = shared_xvfb().open_display();
        ASSERT_NE(dpy_, nullptr);
        int major = 0, first_event = 0;
        ASSERT_TRUE(XQueryExtension(dpy_, INAME, &major, &first_event, &first_error_));
        pointer_ = open_device_named(dpy_, kXtestPointer);
        keyboard_ = open_device_named(dpy_, kXtestKeyboard);
        ASSERT_NE(pointer_, nullptr);
        ASSERT_NE(keyboard_, nullptr);
    }
    void TearDown() override
    {
        if (dpy_) {
            for (XDevice* device : {pointer_, keyboard_})
                if (device)
                    XCloseDevice(dpy_, device);
            XCloseDisplay(dpy_);
        }
        recorder_.reset();
    }

    // The errors reported once the server has seen everything sent so far.
    int errors_after_sync()
    {
        XSync(dpy_, False);
        return ServerErrors::count;
    }

    Display* dpy_ = nullptr;
    int first_error_ = 0;
    XDevice* pointer_ = nullptr;
    XDevice* keyboard_ = nullptr;

private:
    std::optional<XlibErrorRecorder> recorder_;
};

XPtrFeedbackState read_pointer_feedback(Display* dpy, XDevice* device)
{
    XPtrFeedbackState state{};
    int n = 0;
    XFeedbackState* list = XGetFeedbackControl(dpy, device, &n);
    EXPECT_TRUE(usable(list));
    if (usable(list)) {
        EXPECT_EQ(n, 1);
        EXPECT_EQ(list->c_class, XID{PtrFeedbackClass});
        std::memcpy(&state, list, sizeof state);
        XFreeFeedbackList(list);
    }
    return state;
}

TEST_F(ConfigOnXvfb, TheXtestDevicesReportTheirFeedbacks)
{
    int n = -1;
    XFeedbackState* list = XGetFeedbackControl(dpy_, pointer_, &n);
    ASSERT_TRUE(usable(list));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(list->c_class, XID{PtrFeedbackClass});
    EXPECT_EQ(list->id, 0u);
    EXPECT_EQ(size_t(list->length), sizeof(XPtrFeedbackState));
    EXPECT_GT(reinterpret_cast<XPtrFeedbackState*>(list)->accelDenom, 0);
    XFreeFeedbackList(list);

    list = XGetFeedbackControl(dpy_, keyboard_, &n);
    ASSERT_TRUE(usable(list));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(list->c_class, XID{KbdFeedbackClass});
    EXPECT_EQ(list->id, 0u);
    EXPECT_EQ(size_t(list->length), sizeof(XKbdFeedbackState));
    const auto* kbd = reinterpret_cast<XKbdFeedbackState*>(list);
    EXPECT_GE(kbd->percent, 0);
    EXPECT_LE(kbd->percent, 100);
    EXPECT_TRUE(kbd->global_auto_repeat == 0 || kbd->global_auto_repeat == 1);
    XFreeFeedbackList(list);
    EXPECT_EQ(errors_after_sync(), 0);
}

TEST_F(ConfigOnXvfb, PointerAccelerationChangesAndReadsBack)
{
    const XPtrFeedbackState before = read_pointer_feedback(dpy_, pointer_);

    XPtrFeedbackControl control{};
    control.c_class = PtrFeedbackClass;
    control.id = 0;
    control.accelNum = 7;
    control.accelDenom = 3;
    control.threshold = 5;
    EXPECT_EQ(XChangeFeedbackControl(dpy_, pointer_, DvAccelNum | DvAccelDenom | DvThreshold,
                                     reinterpret_cast<XFeedbackControl*>(&control)),
              Success);
    XPtrFeedbackState after = read_pointer_feedback(dpy_, pointer_);
    EXPECT_EQ(after.accelNum, 7);
    EXPECT_EQ(after.accelDenom, 3);
    EXPECT_EQ(after.threshold, 5);

    // The mask reaches the server unchanged: only the numerator changes.
    control.accelNum = 9;
    control.accelDenom = 1000;
    control.threshold = 1000;
    XChangeFeedbackControl(dpy_, pointer_, DvAccelNum, reinterpret_cast<XFeedbackControl*>(&control));
    after = read_pointer_feedback(dpy_, pointer_);
    EXPECT_EQ(after.accelNum, 9);
    EXPECT_EQ(after.accelDenom, 3);
    EXPECT_EQ(after.threshold, 5);

    control.accelNum = before.accelNum;
    control.accelDenom = before.accelDenom;
    control.threshold = before.threshold;
    XChangeFeedbackControl(dpy_, pointer_, DvAccelNum | DvAccelDenom | DvThreshold,
                           reinterpret_cast<XFeedbackControl*>(&control));
    EXPECT_EQ(errors_after_sync(), 0);
}

TEST_F(ConfigOnXvfb, TheKeyboardBellRingsAndAMissingBellIsRefusedByTheServer)
{
    EXPECT_EQ(XDeviceBell(dpy_, keyboard_, KbdFeedbackClass, 0, 50), Success);
    EXPECT_EQ(errors_after_sync(), 0);
    // The keyboard has no bell feedback: the request reached the server,
    // which refuses it.
    EXPECT_EQ(XDeviceBell(dpy_, keyboard_, BellFeedbackClass, 0, 50), Success);
    EXPECT_EQ(errors_after_sync(), 1);
    EXPECT_EQ(ServerErrors::last_code, BadValue);
}

// Xvfb refuses all four with an error; the library hands back its code.
TEST_F(ConfigOnXvfb, StatusRequestsHandBackTheServersAnswer)
{
    EXPECT_EQ(XChangeKeyboardDevice(dpy_, keyboard_), first_error_ + XI_BadDevice);
    EXPECT_EQ(XChangePointerDevice(dpy_, pointer_, 0, 1), first_error_ + XI_BadDevice);
    EXPECT_EQ(XSetDeviceMode(dpy_, pointer_, Absolute), BadMatch);
    int values[] = {10, 20};
    EXPECT_EQ(XSetDeviceValuators(dpy_, pointer_, values, 0, 2), BadMatch);
    EXPECT_EQ(errors_after_sync(), 4);
    EXPECT_TRUE(in_step(dpy_));
}

TEST_F(ConfigOnXvfb, ResolutionControlIsReadAndItsChangeRefused)
{
    XDeviceControl* control = XGetDeviceControl(dpy_, pointer_, DEVICE_RESOLUTION);
    ASSERT_TRUE(usable(control));
    const auto* state = reinterpret_cast<XDeviceResolutionState*>(control);
    EXPECT_EQ(state->control, XID{DEVICE_RESOLUTION});
    EXPECT_EQ(size_t(state->length), sizeof(XDeviceResolutionState));
    ASSERT_EQ(state->num_valuators, 2);
    for (int i = 0; i < state->num_valuators; ++i) {
        EXPECT_LE(state->min_resolutions[i], state->max_resolutions[i]);
        EXPECT_GE(state->resolutions[i], state->min_resolutions[i]);
    }
    XFreeDeviceControl(control);
    EXPECT_EQ(errors_after_sync(), 0);

    // Xvfb does not let the resolution change: the error makes the result 1.
    int resolutions[] = {1};
    XDeviceResolutionControl change{};
    change.first_valuator = 0;
    change.num_valuators = 1;
    change.resolutions = resolutions;
    EXPECT_EQ(XChangeDeviceControl(dpy_, pointer_, DEVICE_RESOLUTION, reinterpret_cast<XDeviceControl*>(&change)), 1);
    EXPECT_EQ(ServerErrors::last_code, BadMatch);

    // A keyboard has no valuators to resolve.
    EXPECT_EQ(XGetDeviceControl(dpy_, keyboard_, DEVICE_RESOLUTION), nullptr);
    EXPECT_EQ(errors_after_sync(), 2);
    EXPECT_TRUE(in_step(dpy_));
}

// The server knows more controls than the library has layouts for; such a
// state comes back as its wire bytes behind the head's fields. Control 4 is
// the device's enabled state: one byte, then padding, read by programs as
// {XID control; int length; int enable;}.
TEST_F(ConfigOnXvfb, AControlWithoutALayoutComesBackAsItsWireBytes)
{
    constexpr int kEnableControl = 4;
    XDeviceControl* control = XGetDeviceControl(dpy_, pointer_, kEnableControl);
    ASSERT_TRUE(usable(control));
    EXPECT_EQ(control->control, XID{kEnableControl});
    struct EnableState {
        XID control;
        int length;
        int enable;
    };
    // The head's fields and the wire's 4 bytes.
    EXPECT_EQ(size_t(control->length), offsetof(EnableState, enable) + 4);
    // The wire's one byte is in the field's first byte; the rest is the
    // server's padding.
    const int enable = reinterpret_cast<const EnableState*>(control)->enable;
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&enable)[0], 1) << "the pointer is enabled";
    XFreeDeviceControl(control);
    EXPECT_EQ(errors_after_sync(), 0);
}

// The same record goes back the other way with the length the server
// expects (8 bytes for the enable control), so the server reads it and
// answers about the device (Xvfb changes no device's enabled state: BadMatch).
// A record cut before its value gets BadLength.
TEST_F(ConfigOnXvfb, AControlWithoutALayoutGoesOutWithTheLengthTheServerExpects)
{
    constexpr int kEnableControl = 4;
    struct {
        XID control;
        int length;
        int enable;
    } c{kEnableControl, 0, True};
    XDevice* mouse = open_device_named(dpy_, "Xvfb mouse");
    ASSERT_NE(mouse, nullptr);
    struct Case {
        int length;
        int error;
    };
    // The whole record, and one of the head's fields alone.
    const int head = static_cast<int>(offsetof(decltype(c), enable));
    for (const Case& k : {Case{sizeof c, BadMatch}, Case{head, BadLength}}) {
        ServerErrors::reset();
        c.length = k.length;
        EXPECT_EQ(XChangeDeviceControl(dpy_, mouse, kEnableControl, reinterpret_cast<XDeviceControl*>(&c)), 1);
        EXPECT_EQ(errors_after_sync(), 1);
        EXPECT_EQ(ServerErrors::last_code, k.error) << "length " << k.length;
    }
    XCloseDevice(dpy_, mouse);
}

TEST_F(ConfigOnXvfb, MotionHistoryBetweenTwoTimes)
{
    ASSERT_TRUE(xtest_available(dpy_, nullptr));
    const Window window = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy_, window, PropertyChangeMask);

    // Both ends are server timestamps: the server's idea of the current
    // time, which CurrentTime would stand for, lags behind input.
    const Time start = server_time(dpy_, window);
    const int16_t points[][2] = {{101, 201}, {102, 202}, {103, 203}, {104, 204}};
    for (const auto& p : points)
        ASSERT_TRUE(xtest_fake_input(dpy_, MotionNotify, 0, 0, p[0], p[1]));
    XSync(dpy_, False);
    const Time stop = server_time(dpy_, window);

    int n = -1, mode = -1, axes = -1;
    XDeviceTimeCoord* history = XGetDeviceMotionEvents(dpy_, pointer_, start, stop, &n, &mode, &axes);
    ASSERT_TRUE(usable(history));
    ASSERT_GE(n, 1);
    EXPECT_EQ(axes, 2);
    EXPECT_EQ(mode, Absolute);
    bool found = false;
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(history[i].time, start);
        EXPECT_LE(history[i].time, stop);
        for (const auto& p : points)
            found = found || (history[i].data[0] == p[0] && history[i].data[1] == p[1]);
    }
    EXPECT_TRUE(found) << "one of the fake motions is in the history";
    XFreeDeviceMotionEvents(history);

    // Nothing lies in a stretch of time after the last motion.
    history = XGetDeviceMotionEvents(dpy_, pointer_, stop + 100000, stop + 200000, &n, &mode, &axes);
    EXPECT_EQ(history, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(axes, 2);

    XDestroyWindow(dpy_, window);
    EXPECT_EQ(errors_after_sync(), 0);
}

}  // namespace
}  // namespace ostraxi::test
