// SPDX-License-Identifier: MIT
// Device events against X.Org's server, made by its test input devices
// themselves (not through XTEST): the tablet's proximity, motion and
// buttons with all five valuators, the keyboard's keys, and what a device
// focus in brings.
#include "support/xorg_fixture.h"

#include "support/core_state.h"

// The class macros of the public header cast their device argument the C
// way.
#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace ostraxi::test {
namespace {

class EventsOnXorg : public XorgTest {
protected:
    // The values of the device's valuator state.
    std::vector<int> valuator_state(XDevice* device)
    {
        std::vector<int> values;
        XDeviceState* state = XQueryDeviceState(dpy(), device);
        EXPECT_TRUE(usable(state));
        const XInputClass* c = usable(state) ? state->data : nullptr;
        for (int k = 0; c && k < state->num_classes; ++k) {
            if (c->c_class == ValuatorClass) {
                const auto* v = reinterpret_cast<const XValuatorState*>(c);
                values.assign(v->valuators, v->valuators + v->num_valuators);
            }
            c = reinterpret_cast<const XInputClass*>(reinterpret_cast<const char*>(c) + c->length);
        }
        if (usable(state))
            XFreeDeviceState(state);
        return values;
    }
};

// The fields every device event from the tablet shares: itself, the window
// under the pointer, the pointer's position and five valuators.
template <class Record>
void expect_tablet_event(const Record& e, XDevice* tablet, Window window, Display* dpy, const Pointer& p,
                         const std::vector<int>& axes)
{
    EXPECT_EQ(e.deviceid, tablet->device_id);
    EXPECT_EQ(e.window, window);
    EXPECT_EQ(e.root, DefaultRootWindow(dpy));
    EXPECT_EQ(e.send_event, False);
    EXPECT_EQ(e.display, dpy);
    EXPECT_EQ(e.x_root, p.x);
    EXPECT_EQ(e.y_root, p.y);
    EXPECT_EQ(e.x, p.x);
    EXPECT_EQ(e.y, p.y);
    EXPECT_EQ(e.first_axis, 0);
    ASSERT_EQ(e.axes_count, 5);
    EXPECT_EQ(std::vector<int>(e.axis_data, e.axis_data + 5), axes);
}

Axes axes_of(const std::vector<int>& values)
{
    Axes axes;
    for (size_t a = 0; a < values.size(); ++a)
        axes.emplace_back(int(a), values[a]);
    return axes;
}

TEST_F(EventsOnXorg, TheTabletsProximityMotionAndButtonsArriveWithFiveValuators)
{
    XDevice* tablet = open(XorgDevice::kTablet);
    ASSERT_NE(tablet, nullptr);
    int prox_in = 0, prox_out = 0, motion = 0, press = 0, release = 0;
    XEventClass classes[5];
    ProximityIn(tablet, prox_in, classes[0]);
    ProximityOut(tablet, prox_out, classes[1]);
    DeviceMotionNotify(tablet, motion, classes[2]);
    DeviceButtonPress(tablet, press, classes[3]);
    DeviceButtonRelease(tablet, release, classes[4]);
    const Window window = screen_window();
    ASSERT_EQ(XSelectExtensionEvent(dpy(), window, classes, 5), Success);
    XSync(dpy(), False);

    // Proximity and motion events give the position the pointer had before
    // them (as Xvfb does for XTEST motion); buttons give where it is. The
    // scroll axes 2 and 3 come as sent in motion and buttons; proximity
    // events leave them out and carry the server's own count of them (which
    // buttons 4 to 7 move), as the state holds it.
    const std::vector<int> held = valuator_state(tablet);
    ASSERT_EQ(held.size(), 5u);
    InputFeeder& input = feeder(XorgDevice::kTablet);
    Pointer before = query_pointer(dpy());
    input.proximity(false, {{0, 1000}, {1, 2000}, {2, 3}, {3, 4}, {4, 500}});
    input.sync();
    auto out = next_record<XProximityNotifyEvent>(prox_out);
    ASSERT_TRUE(out);
    expect_tablet_event(*out, tablet, window, dpy(), before, {1000, 2000, held[2], held[3], 500});

    before = query_pointer(dpy());
    input.proximity(true, {{0, 30000}, {1, 20000}, {2, 5}, {3, 6}, {4, 600}});
    input.sync();
    auto in = next_record<XProximityNotifyEvent>(prox_in);
    ASSERT_TRUE(in);
    expect_tablet_event(*in, tablet, window, dpy(), before, {30000, 20000, held[2], held[3], 600});

    before = query_pointer(dpy());
    const std::vector<int> moved_to = {40000, 50000, 1, 2, 999};
    input.motion(axes_of(moved_to));
    input.sync();
    auto m = next_record<XDeviceMotionEvent>(motion);
    ASSERT_TRUE(m);
    expect_tablet_event(*m, tablet, window, dpy(), before, moved_to);
    EXPECT_EQ(m->is_hint, NotifyNormal);
    const Pointer now = query_pointer(dpy());
    EXPECT_EQ(now.x, 40000 * 1024 / 65536);
    EXPECT_EQ(now.y, 50000 * 768 / 65536);

    const std::vector<int> pressed_at = {40000, 50000, 7, 8, 321};
    input.button(3, true, axes_of(pressed_at));
    input.button(3, false, axes_of(pressed_at));
    input.sync();
    auto p = next_record<XDeviceButtonEvent>(press);
    auto r = next_record<XDeviceButtonEvent>(release);
    ASSERT_TRUE(p && r);
    expect_tablet_event(*p, tablet, window, dpy(), now, pressed_at);
    expect_tablet_event(*r, tablet, window, dpy(), now, pressed_at);
    EXPECT_EQ(p->button, 3u);
    EXPECT_EQ(r->button, 3u);
    EXPECT_GE(r->time, p->time);
    EXPECT_EQ(errors_after_sync(), 0);
}

// A button without valuators travels alone, and a proximity change
// without any makes no event at all: the driver has nothing to post. (Not
// buttons 4 to 7: the server turns those into scrolling of axes 2 and 3.)
TEST_F(EventsOnXorg, InputWithoutValuatorsCarriesNone)
{
    XDevice* tablet = open(XorgDevice::kTablet);
    ASSERT_NE(tablet, nullptr);
    int prox_in = 0, prox_out = 0, press = 0, release = 0;
    XEventClass classes[4];
    ProximityIn(tablet, prox_in, classes[0]);
    ProximityOut(tablet, prox_out, classes[1]);
    DeviceButtonPress(tablet, press, classes[2]);
    DeviceButtonRelease(tablet, release, classes[3]);
    const Window window = screen_window();
    XSelectExtensionEvent(dpy(), window, classes, 4);
    XSync(dpy(), False);

    InputFeeder& input = feeder(XorgDevice::kTablet);
    input.proximity(false);
    input.proximity(true);
    input.sync();
    EXPECT_EQ(queued_types(), (std::vector<int>{}));

    input.button(2, true);
    input.button(2, false);
    input.sync();
    auto p = next_record<XDeviceButtonEvent>(press);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->button, 2u);
    EXPECT_EQ(p->deviceid, tablet->device_id);
    EXPECT_EQ(p->axes_count, 0);
    EXPECT_EQ(queued_types(), (std::vector<int>{release}));
    EXPECT_EQ(errors_after_sync(), 0);
}

TEST_F(EventsOnXorg, TheKeyboardsKeysReachItsFocusWindow)
{
    XDevice* keyboard = open(XorgDevice::kKeyboard);
    ASSERT_NE(keyboard, nullptr);
    int press = 0, release = 0;
    XEventClass classes[2];
    DeviceKeyPress(keyboard, press, classes[0]);
    DeviceKeyRelease(keyboard, release, classes[1]);
    const Window window = screen_window();
    XSelectExtensionEvent(dpy(), window, classes, 2);
    XSetDeviceFocus(dpy(), keyboard, window, RevertToParent, CurrentTime);
    XSync(dpy(), False);

    InputFeeder& input = feeder(XorgDevice::kKeyboard);
    for (int keycode : {38, 9, 255}) {
        SCOPED_TRACE(keycode);
        input.key(keycode, true);
        input.key(keycode, false);
        input.sync();
        auto p = next_record<XDeviceKeyEvent>(press);
        auto r = next_record<XDeviceKeyEvent>(release);
        ASSERT_TRUE(p && r);
        for (const XDeviceKeyEvent* e : {&*p, &*r}) {
            EXPECT_EQ(e->deviceid, keyboard->device_id);
            EXPECT_EQ(e->keycode, unsigned(keycode));
            EXPECT_EQ(e->window, window);
            EXPECT_EQ(e->root, DefaultRootWindow(dpy()));
            EXPECT_EQ(e->same_screen, True);
            EXPECT_EQ(e->axes_count, 0);
        }
    }
    EXPECT_EQ(errors_after_sync(), 0);
}

// X.Org 21.1 answers a device focus in with the focus events alone: no
// DeviceStateNotify comes, though the window selected it (as on Xvfb) and
// a key is held.
TEST_F(EventsOnXorg, AFocusInOfTheKeyboardBringsNoStateEvent)
{
    XDevice* keyboard = open(XorgDevice::kKeyboard);
    ASSERT_NE(keyboard, nullptr);
    int focus_in = 0, focus_out = 0, state = 0;
    XEventClass classes[3];
    DeviceFocusIn(keyboard, focus_in, classes[0]);
    DeviceFocusOut(keyboard, focus_out, classes[1]);
    DeviceStateNotify(keyboard, state, classes[2]);
    ASSERT_NE(state, 0);
    const Window window = screen_window();
    XSelectExtensionEvent(dpy(), window, classes, 3);
    XSetDeviceFocus(dpy(), keyboard, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(dpy(), False);
    queued_types();

    InputFeeder& input = feeder(XorgDevice::kKeyboard);
    input.key(50, true);
    input.sync();
    XSetDeviceFocus(dpy(), keyboard, window, RevertToParent, CurrentTime);
    const std::vector<int> types = queued_types();
    input.key(50, false);
    input.sync();
    // The window held the pointer, so under the pointer root focus it had
    // the focus already (an out with detail NotifyPointer, then the in).
    EXPECT_EQ(types, (std::vector<int>{focus_out, focus_in}));
    EXPECT_EQ(errors_after_sync(), 0);
}

}  // namespace
}  // namespace ostraxi::test
