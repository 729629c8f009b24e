// SPDX-License-Identifier: MIT
// Focus, grabs and mappings against X.Org's server, on its test input
// devices: the keyboard's focus and focus events, a synchronous grab of the
// tablet released event by event, and the key, modifier and button
// mappings of the real keyboard and tablet with the notify events they
// cause.
#include "support/xorg_fixture.h"

#include <X11/keysym.h>

// The class macros of the public header cast their device argument the C
// way.
#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace ostraxi::test {
namespace {

class GrabsOnXorg : public XorgTest {};

TEST_F(GrabsOnXorg, TheKeyboardsFocusReadsBackAndSendsItsFocusEvents)
{
    XDevice* keyboard = open(XorgDevice::kKeyboard);
    XDevice* tablet = open(XorgDevice::kTablet);
    ASSERT_TRUE(keyboard && tablet);
    int focus_in = 0, focus_out = 0;
    XEventClass classes[2];
    DeviceFocusIn(keyboard, focus_in, classes[0]);
    DeviceFocusOut(keyboard, focus_out, classes[1]);
    const Window first = screen_window();
    const Window second = screen_window();  // above the first, under the pointer
    XSelectExtensionEvent(dpy(), first, classes, 2);
    XSelectExtensionEvent(dpy(), second, classes, 2);
    XSetDeviceFocus(dpy(), keyboard, first, RevertToParent, CurrentTime);
    XSync(dpy(), False);
    queued_types();

    Window focus = 0;
    int revert = -1;
    Time time = 0;
    EXPECT_EQ(XGetDeviceFocus(dpy(), keyboard, &focus, &revert, &time), 0);
    EXPECT_EQ(focus, first);
    EXPECT_EQ(revert, RevertToParent);

    // From one window to its sibling: an out and an in, both nonlinear.
    XSetDeviceFocus(dpy(), keyboard, second, RevertToPointerRoot, CurrentTime);
    auto out = next_record<XDeviceFocusChangeEvent>(focus_out);
    auto in = next_record<XDeviceFocusChangeEvent>(focus_in);
    ASSERT_TRUE(out && in);
    EXPECT_EQ(out->window, first);
    EXPECT_EQ(in->window, second);
    for (const XDeviceFocusChangeEvent* e : {&*out, &*in}) {
        EXPECT_EQ(e->deviceid, keyboard->device_id);
        EXPECT_EQ(e->mode, NotifyNormal);
        EXPECT_EQ(e->detail, NotifyNonlinear);
        EXPECT_EQ(e->send_event, False);
        EXPECT_EQ(e->display, dpy());
    }
    EXPECT_GE(in->time, out->time);
    EXPECT_EQ(XGetDeviceFocus(dpy(), keyboard, &focus, &revert, &time), 0);
    EXPECT_EQ(focus, second);
    EXPECT_EQ(revert, RevertToPointerRoot);
    EXPECT_EQ(time, in->time);

    // No focus: the focused window loses it.
    XSetDeviceFocus(dpy(), keyboard, None, RevertToNone, CurrentTime);
    out = next_record<XDeviceFocusChangeEvent>(focus_out);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->window, second);
    EXPECT_EQ(XGetDeviceFocus(dpy(), keyboard, &focus, &revert, &time), 0);
    EXPECT_EQ(focus, Window{None});
    EXPECT_EQ(errors_after_sync(), 0);

    // The tablet has no focus class, and the server says so.
    XSetDeviceFocus(dpy(), tablet, first, RevertToParent, CurrentTime);
    EXPECT_EQ(errors_after_sync(), 1);
    EXPECT_EQ(XlibErrors::last_code, first_error() + XI_BadDevice);
    XSetDeviceFocus(dpy(), keyboard, PointerRoot, RevertToPointerRoot, CurrentTime);
}

// A synchronous grab freezes the tablet: its input waits in the server
// until the grabbing client lets it go, one event at a time or all at once.
TEST_F(GrabsOnXorg, ASynchronousGrabOfTheTabletHoldsItsEventsUntilAllowed)
{
    XDevice* tablet = open(XorgDevice::kTablet);
    ASSERT_NE(tablet, nullptr);
    int press = 0, release = 0;
    XEventClass classes[2];
    DeviceButtonPress(tablet, press, classes[0]);
    DeviceButtonRelease(tablet, release, classes[1]);
    const Window window = screen_window();
    ASSERT_EQ(XGrabDevice(dpy(), tablet, window, False, 2, classes, GrabModeSync, GrabModeAsync, CurrentTime),
              GrabSuccess);

    InputFeeder& input = feeder(XorgDevice::kTablet);
    for (int button : {1, 2})
        input.button(button, true);
    for (int button : {1, 2})
        input.button(button, false);
    input.sync();
    EXPECT_EQ(queued_types(), std::vector<int>{}) << "the grab let events through";

    // One event, then frozen again.
    EXPECT_EQ(XAllowDeviceEvents(dpy(), tablet, SyncThisDevice, CurrentTime), Success);
    auto first = next_record<XDeviceButtonEvent>(press);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->button, 1u);
    EXPECT_EQ(first->window, window);
    EXPECT_EQ(first->deviceid, tablet->device_id);
    EXPECT_EQ(queued_types(), std::vector<int>{});

    // The rest.
    EXPECT_EQ(XAllowDeviceEvents(dpy(), tablet, AsyncThisDevice, CurrentTime), Success);
    std::vector<unsigned> buttons;
    for (int type : {press, release, release}) {
        auto e = next_record<XDeviceButtonEvent>(type);
        ASSERT_TRUE(e);
        buttons.push_back(e->button);
    }
    EXPECT_EQ(buttons, (std::vector<unsigned>{2, 1, 2}));
    EXPECT_EQ(XUngrabDevice(dpy(), tablet, CurrentTime), Success);
    EXPECT_EQ(errors_after_sync(), 0);
}

class MappingsOnXorg : public XorgTest {
protected:
    // DeviceMappingNotify of the device selected on a window of its own.
    int select_mapping_notify(XDevice* device)
    {
        int type = 0;
        XEventClass cls = 0;
        DeviceMappingNotify(device, type, cls);
        XSelectExtensionEvent(dpy(), screen_window(), &cls, 1);
        XSync(dpy(), False);
        return type;
    }

    void expect_notify(int type, XDevice* device, int request, int first_keycode, int count)
    {
        auto e = next_record<XDeviceMappingEvent>(type);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->deviceid, device->device_id);
        EXPECT_EQ(e->request, request);
        if (request == MappingKeyboard) {
            EXPECT_EQ(e->first_keycode, first_keycode);
            EXPECT_EQ(e->count, count);
        }
    }
};

TEST_F(MappingsOnXorg, TheKeyboardsKeyMappingChangesReadsBackAndIsNotified)
{
    XDevice* keyboard = open(XorgDevice::kKeyboard);
    ASSERT_NE(keyboard, nullptr);
    const int notify = select_mapping_notify(keyboard);
    constexpr int kFirst = 200, kCount = 2;
    int per = 0;
    KeySym* before = XGetDeviceKeyMapping(dpy(), keyboard, kFirst, kCount, &per);
    ASSERT_TRUE(usable(before));
    ASSERT_GE(per, 2);

    std::vector<KeySym> wanted(size_t(per) * kCount, NoSymbol);
    wanted[0] = XK_a;
    wanted[1] = XK_A;
    wanted[size_t(per)] = XK_F13;
    EXPECT_EQ(XChangeDeviceKeyMapping(dpy(), keyboard, kFirst, per, wanted.data(), kCount), Success);
    expect_notify(notify, keyboard, MappingKeyboard, kFirst, kCount);
    int per_after = 0;
    KeySym* after = XGetDeviceKeyMapping(dpy(), keyboard, kFirst, kCount, &per_after);
    ASSERT_TRUE(usable(after));
    ASSERT_EQ(per_after, per);
    // The server's keyboard extension fills the other groups from the
    // first; the symbols given stand where they were put.
    EXPECT_EQ(after[0], XK_a);
    EXPECT_EQ(after[1], XK_A);
    EXPECT_EQ(after[per], XK_F13);
    EXPECT_EQ(after[per + 1], KeySym{NoSymbol});
    XFree(after);

    XChangeDeviceKeyMapping(dpy(), keyboard, kFirst, per, before, kCount);
    XFree(before);
    EXPECT_EQ(errors_after_sync(), 0);
}

TEST_F(MappingsOnXorg, TheKeyboardsModifierMappingChangesReadsBackAndIsNotified)
{
    XDevice* keyboard = open(XorgDevice::kKeyboard);
    ASSERT_NE(keyboard, nullptr);
    const int notify = select_mapping_notify(keyboard);
    XModifierKeymap* before = XGetDeviceModifierMapping(dpy(), keyboard);
    ASSERT_TRUE(usable(before));
    ASSERT_GT(before->max_keypermod, 0);

    // Key code 201 as the only key of Mod3, everything else as it was.
    XModifierKeymap* changed = XNewModifiermap(before->max_keypermod);
    std::memcpy(changed->modifiermap, before->modifiermap, size_t(8 * before->max_keypermod));
    KeyCode* mod3 = changed->modifiermap + Mod3MapIndex * changed->max_keypermod;
    std::fill(mod3, mod3 + changed->max_keypermod, KeyCode{0});
    mod3[0] = 201;
    EXPECT_EQ(XSetDeviceModifierMapping(dpy(), keyboard, changed), MappingSuccess);
    expect_notify(notify, keyboard, MappingModifier, 0, 0);
    XModifierKeymap* after = XGetDeviceModifierMapping(dpy(), keyboard);
    ASSERT_TRUE(usable(after));
    bool found = false;
    for (int i = 0; i < after->max_keypermod; ++i) {
        const KeyCode k = after->modifiermap[Mod3MapIndex * after->max_keypermod + i];
        EXPECT_TRUE(k == 0 || k == 201) << int(k);
        found |= k == 201;
    }
    EXPECT_TRUE(found);
    XFreeModifiermap(after);
    XFreeModifiermap(changed);

    EXPECT_EQ(XSetDeviceModifierMapping(dpy(), keyboard, before), MappingSuccess);
    XFreeModifiermap(before);
    EXPECT_EQ(errors_after_sync(), 0);
}

TEST_F(MappingsOnXorg, TheTabletsButtonMapChangesReadsBackAndIsNotified)
{
    XDevice* tablet = open(XorgDevice::kTablet);
    ASSERT_NE(tablet, nullptr);
    const int notify = select_mapping_notify(tablet);
    unsigned char before[32] = {};
    ASSERT_EQ(XGetDeviceButtonMapping(dpy(), tablet, before, sizeof before), 7);
    for (int b = 0; b < 7; ++b)
        EXPECT_EQ(before[b], b + 1);

    unsigned char reversed[7] = {7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(XSetDeviceButtonMapping(dpy(), tablet, reversed, 7), MappingSuccess);
    expect_notify(notify, tablet, MappingPointer, 0, 0);
    unsigned char after[32] = {};
    ASSERT_EQ(XGetDeviceButtonMapping(dpy(), tablet, after, sizeof after), 7);
    EXPECT_EQ(std::vector<unsigned char>(after, after + 7), std::vector<unsigned char>(reversed, reversed + 7));

    EXPECT_EQ(XSetDeviceButtonMapping(dpy(), tablet, before, 7), MappingSuccess);
    EXPECT_EQ(errors_after_sync(), 0);
}

}  // namespace
}  // namespace ostraxi::test
