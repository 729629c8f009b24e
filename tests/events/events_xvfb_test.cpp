// SPDX-License-Identifier: MIT
// Device events against a real X server: selecting the XTEST pointer's
// motion and button events on a window, receiving what XTEST fake input
// makes of them, sending a device event, and reading back the selection and
// the do-not-propagate list.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/display.h"
#include "events/convert.h"
#include "support/input_devices.h"
#include "support/wire_builder.h"
#include "support/xlib_errors.h"
#include "support/xtest.h"
#include "support/xvfb.h"

// The class macros of the public header cast their device argument the C
// way, which works in C and C++ alike.
#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace ostraxi::test {
namespace {

class EventsOnXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder_.emplace();
        dpy_ = shared_xvfb().open_display();
        ASSERT_NE(dpy_, nullptr);
        ASSERT_TRUE(xtest_available(dpy_, nullptr));
        const XID id = find_device_id(dpy_, kXtestPointer);
        ASSERT_NE(id, 0u);
        pointer_id_ = static_cast<uint8_t>(id);
        device_ = XOpenDevice(dpy_, id);
        ASSERT_NE(device_, nullptr);
        ASSERT_NE(device_, reinterpret_cast<XDevice*>(1));

        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 300, 300, 0, 0, 0);
        XMapWindow(dpy_, window_);
        XSync(dpy_, False);
    }
    void TearDown() override
    {
        if (dpy_) {
            if (device_)
                XCloseDevice(dpy_, device_);
            XDestroyWindow(dpy_, window_);
            XSync(dpy_, False);
            XCloseDisplay(dpy_);
        }
        recorder_.reset();
    }

    // Fake input that names the XTEST pointer by its device id, so that
    // the server reports it as that device's events (input faked with the
    // core event types moves the pointer without them). type is the
    // device's event type; a motion carries its two valuators, absolute.
    void fake_device_input(int type, uint8_t detail, std::vector<int32_t> axes = {})
    {
        std::vector<Bytes> valuator_events;
        if (!axes.empty()) {
            WireBuilder v;
            v.u8(0, static_cast<uint8_t>(first_event() + events::kDeviceValuator)).u8(1, pointer_id_);
            v.u8(6, static_cast<uint8_t>(axes.size())).u8(7, 0);
            for (size_t i = 0; i < axes.size(); ++i)
                v.s32(8 + 4 * i, axes[i]);
            valuator_events.push_back(v.build());
        }
        ASSERT_TRUE(xtest_fake_input(dpy_, static_cast<uint8_t>(type), detail, pointer_id_, 0, 0, valuator_events));
        XSync(dpy_, False);
    }

    int first_event() const { return lookup_display(dpy_)->codes->first_event; }

    // The next event, or nothing when none came within a generous while
    // (a guard against a hang, not a measure of speed).
    std::optional<XEvent> next_event()
    {
        for (int waited = 0; waited < 100; ++waited) {
            if (XPending(dpy_)) {
                XEvent e;
                XNextEvent(dpy_, &e);
                return e;
            }
            pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&fd, 1, 100);
        }
        return std::nullopt;
    }

    // The next event of the given type, skipping others (such as the
    // Expose events of the window).
    std::optional<XEvent> next_event_of(int type)
    {
        while (auto e = next_event()) {
            if (e->type == type)
                return e;
        }
        return std::nullopt;
    }

    // The next event of the given type as the record of its kind.
    template <class Record>
    std::optional<Record> next_record(int type)
    {
        auto e = next_event_of(type);
        if (!e)
            return std::nullopt;
        Record r;
        std::memcpy(&r, &*e, sizeof r);
        return r;
    }

    Display* dpy_ = nullptr;
    XDevice* device_ = nullptr;
    // The id of the server's "Virtual core XTEST pointer".
    uint8_t pointer_id_ = 0;
    Window window_ = 0;

private:
    std::optional<XlibErrorRecorder> recorder_;
};

TEST_F(EventsOnXvfb, MotionAndButtonsOfTheXtestPointerArrive)
{
    int motion_type = 0, press_type = 0, release_type = 0;
    XEventClass classes[3];
    DeviceMotionNotify(device_, motion_type, classes[0]);
    DeviceButtonPress(device_, press_type, classes[1]);
    DeviceButtonRelease(device_, release_type, classes[2]);
    ASSERT_NE(motion_type, 0);
    ASSERT_NE(press_type, 0);
    EXPECT_EQ(release_type, press_type + 1);
    EXPECT_EQ(classes[1], (XEventClass{pointer_id_} << 8) | static_cast<XEventClass>(press_type));
    ASSERT_EQ(XSelectExtensionEvent(dpy_, window_, classes, 3), Success);
    XSync(dpy_, False);

    // The server gives a device motion the position the pointer had before
    // it: core input places the pointer first (that makes no device event),
    // and the device motion then goes to the same place.
    ASSERT_TRUE(xtest_fake_input(dpy_, MotionNotify, 0, 0, 60, 70));
    XSync(dpy_, False);
    fake_device_input(motion_type, 0, {60, 70});
    auto motion = next_record<XDeviceMotionEvent>(motion_type);
    ASSERT_TRUE(motion);
    const XDeviceMotionEvent& m = *motion;
    EXPECT_EQ(m.deviceid, pointer_id_);
    EXPECT_EQ(m.window, window_);
    EXPECT_EQ(m.display, dpy_);
    EXPECT_EQ(m.send_event, False);
    EXPECT_EQ(m.x, 60);
    EXPECT_EQ(m.y, 70);
    EXPECT_EQ(m.x_root, 60);
    EXPECT_EQ(m.y_root, 70);
    EXPECT_EQ(m.axes_count, 2);
    EXPECT_EQ(m.first_axis, 0);
    EXPECT_EQ(m.axis_data[0], 60);
    EXPECT_EQ(m.axis_data[1], 70);

    fake_device_input(press_type, 1);
    fake_device_input(release_type, 1);
    auto press = next_record<XDeviceButtonEvent>(press_type);
    ASSERT_TRUE(press);
    const XDeviceButtonEvent& p = *press;
    EXPECT_EQ(p.deviceid, pointer_id_);
    EXPECT_EQ(p.button, 1u);
    EXPECT_EQ(p.window, window_);
    EXPECT_EQ(p.x, 60);
    EXPECT_EQ(p.y, 70);
    EXPECT_EQ(p.state & Button1Mask, 0u);
    auto release = next_record<XDeviceButtonEvent>(release_type);
    ASSERT_TRUE(release);
    const XDeviceButtonEvent& r = *release;
    EXPECT_EQ(r.deviceid, pointer_id_);
    EXPECT_EQ(r.button, 1u);
    EXPECT_NE(r.state & Button1Mask, 0u);
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(EventsOnXvfb, SentDeviceButtonEventArrivesMarkedAsSent)
{
    int press_type = 0;
    XEventClass press_class = 0;
    DeviceButtonPress(device_, press_type, press_class);
    ASSERT_EQ(XSelectExtensionEvent(dpy_, window_, &press_class, 1), Success);

    XDeviceButtonEvent b;
    std::memset(&b, 0, sizeof b);
    b.type = press_type;
    b.window = window_;
    b.deviceid = pointer_id_;
    b.root = DefaultRootWindow(dpy_);
    b.time = 1234;
    b.x = 11;
    b.y = 12;
    b.x_root = 13;
    b.y_root = 14;
    b.state = ShiftMask;
    b.button = 3;
    b.same_screen = True;
    b.axes_count = 2;
    b.axis_data[0] = 21;
    b.axis_data[1] = 22;
    XEvent event;
    std::memcpy(&event, &b, sizeof b);
    ASSERT_NE(XSendExtensionEvent(dpy_, device_, window_, False, 1, &press_class, &event), 0);

    auto got = next_record<XDeviceButtonEvent>(press_type);
    ASSERT_TRUE(got);
    const XDeviceButtonEvent& e = *got;
    EXPECT_EQ(e.send_event, True);
    EXPECT_EQ(e.deviceid, pointer_id_);
    EXPECT_EQ(e.window, window_);
    EXPECT_EQ(e.time, 1234u);
    EXPECT_EQ(e.button, 3u);
    EXPECT_EQ(e.x, 11);
    EXPECT_EQ(e.y_root, 14);
    EXPECT_EQ(e.state, static_cast<unsigned int>(ShiftMask));
    EXPECT_EQ(e.axes_count, 2);
    EXPECT_EQ(e.axis_data[0], 21);
    EXPECT_EQ(e.axis_data[1], 22);
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(EventsOnXvfb, SelectionReadsBack)
{
    int type = 0;
    XEventClass classes[2];
    DeviceMotionNotify(device_, type, classes[0]);
    DeviceButtonRelease(device_, type, classes[1]);
    ASSERT_EQ(XSelectExtensionEvent(dpy_, window_, classes, 2), Success);

    int mine = -1, all = -1;
    XEventClass* mine_list = nullptr;
    XEventClass* all_list = nullptr;
    ASSERT_EQ(XGetSelectedExtensionEvents(dpy_, window_, &mine, &mine_list, &all, &all_list), Success);
    ASSERT_EQ(mine, 2);
    ASSERT_NE(mine_list, nullptr);
    std::vector<XEventClass> got(mine_list, mine_list + mine);
    std::sort(got.begin(), got.end());
    std::vector<XEventClass> expected(classes, classes + 2);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    ASSERT_GE(all, 2);
    ASSERT_NE(all_list, nullptr);
    for (XEventClass c : classes)
        EXPECT_NE(std::find(all_list, all_list + all, c), all_list + all) << c;
    XFree(mine_list);
    XFree(all_list);
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(EventsOnXvfb, DoNotPropagateListChangesAndReadsBack)
{
    int type = 0;
    XEventClass press = 0;
    DeviceButtonPress(device_, type, press);
    ASSERT_EQ(XChangeDeviceDontPropagateList(dpy_, window_, 1, &press, AddToList), Success);
    int count = -1;
    XEventClass* list = XGetDeviceDontPropagateList(dpy_, window_, &count);
    ASSERT_EQ(count, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], press);
    XFree(list);

    ASSERT_EQ(XChangeDeviceDontPropagateList(dpy_, window_, 1, &press, DeleteFromList), Success);
    count = -1;
    EXPECT_EQ(XGetDeviceDontPropagateList(dpy_, window_, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(XlibErrors::count, 0);
}

}  // namespace
}  // namespace ostraxi::test
