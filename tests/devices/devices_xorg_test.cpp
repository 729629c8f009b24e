// SPDX-License-Identifier: MIT
// The device requests against X.Org's server with its test input devices: a
// tablet with five absolute axes and proximity, a keyboard and a relative
// mouse, as the server lists, opens and reports them.
#include "support/xorg_fixture.h"
#include "support/input_devices.h"

#include <X11/Xatom.h>

#include <map>
#include <set>
#include <string>

namespace ostraxi::test {
namespace {

using DevicesOnXorg = XorgTest;

// Compares the device calls with devices whose classes, axes and event bases are known beforehand
// and kept in tables of expected values. The list and open tests go through such a table and match
// each entry to the server's device by id. The state tests feed input to a device, sync so that
// the server has taken it, query the state and release what they pressed. Each test ends with a
// sync and a count of the X errors collected on the way.
struct Axis {
    int min, max, resolution;
};

// What one device should look like in the list. An absent class is written as a count of 0 or as
// no axes, and the test then expects the class record to be missing.
struct ListedDevice {
    XorgDevice device;
    int use;
    const char* type;
    int buttons;  // 0: no button class
    int keys;     // 0: no key class
    // Compared only for a device with axes; the keyboard's 0 is a filler.
    int mode;
    std::vector<Axis> axes;
};

TEST_F(DevicesOnXorg, TheListHoldsTheDevicesWithTheirTypesClassesAndAxes)
{
    const ListedDevice expected[] = {
        {XorgDevice::kTablet, IsXExtensionPointer, "TABLET", 7, 0, Absolute,
         {{0, 65535, 0}, {0, 65535, 0}, {-1, -1, 0}, {-1, -1, 0}, {0, 1000, 1}}},
        {XorgDevice::kKeyboard, IsXExtensionKeyboard, "KEYBOARD", 0, 248, 0, {}},
        {XorgDevice::kMouse, IsXExtensionPointer, "MOUSE", 7, 0, Relative,
         {{-1, -1, 0}, {-1, -1, 0}, {-1, -1, 0}, {-1, -1, 0}}},
    };
    int n = 0;
    XDeviceInfo* list = XListInputDevices(dpy(), &n);
    ASSERT_TRUE(usable(list));
    // The masters, the XTEST pair and the three of the configuration.
    ASSERT_EQ(n, 7);
    for (const ListedDevice& e : expected) {
        SCOPED_TRACE(XorgServer::device_name(e.device));
        const XID id = id_of(e.device);
        const XDeviceInfo* info = nullptr;
        // Looks the device up by id, so the test does not depend on the order in which the server
        // lists its devices.
        for (int i = 0; i < n; ++i) {
            if (list[i].id == id)
                info = &list[i];
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->use, e.use);
        // Must stop here on None: asking for the name of atom 0 would raise a BadAtom error.
        ASSERT_NE(info->type, None);
        char* type = XGetAtomName(dpy(), info->type);
        EXPECT_STREQ(type, e.type);
        XFree(type);

        const auto* buttons = class_of<XButtonInfo>(info, ButtonClass);
        // A missing button class counts as 0 buttons, the same as in the table.
        EXPECT_EQ(buttons ? buttons->num_buttons : 0, e.buttons);
        const auto* keys = class_of<XKeyInfo>(info, KeyClass);
        ASSERT_EQ(keys != nullptr, e.keys != 0);
        if (keys) {
            EXPECT_EQ(keys->min_keycode, 8);
            EXPECT_EQ(keys->max_keycode, 255);
            // Keycodes 8 to 255 make 255 - 8 + 1 = 248 keys.
            EXPECT_EQ(keys->num_keys, e.keys);
        }
        const auto* valuators = class_of<XValuatorInfo>(info, ValuatorClass);
        ASSERT_EQ(valuators != nullptr, !e.axes.empty());
        if (!valuators)
            continue;
        EXPECT_EQ(valuators->mode, e.mode);
        EXPECT_EQ(valuators->motion_buffer, 256u);
        // Stops on a mismatch, because the loop below uses one index for both arrays.
        ASSERT_EQ(size_t(valuators->num_axes), e.axes.size());
        for (size_t a = 0; a < e.axes.size(); ++a) {
            EXPECT_EQ(valuators->axes[a].min_value, e.axes[a].min) << "axis " << a;
            EXPECT_EQ(valuators->axes[a].max_value, e.axes[a].max) << "axis " << a;
            EXPECT_EQ(valuators->axes[a].resolution, e.axes[a].resolution) << "axis " << a;
        }
    }
    XFreeDeviceList(list);
    EXPECT_EQ(errors_after_sync(), 0);
}

TEST_F(DevicesOnXorg, EachDeviceOpensWithItsClassesAndTheirEventBases)
{
    // The event type base of each class, counted from the first event.
    const std::map<int, int> base = {{KeyClass, 1},       {ButtonClass, 3}, {ValuatorClass, 5},
                                     {ProximityClass, 8}, {FocusClass, 6},  {OtherClass, 10}};
    const struct {
        XorgDevice device;
        std::set<int> classes;
    } expected[] = {
        {XorgDevice::kTablet, {ButtonClass, ValuatorClass, FeedbackClass, ProximityClass, OtherClass}},
        {XorgDevice::kKeyboard, {KeyClass, FeedbackClass, FocusClass, OtherClass}},
        {XorgDevice::kMouse, {ButtonClass, ValuatorClass, FeedbackClass, OtherClass}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(XorgServer::device_name(e.device));
        XDevice* device = open(e.device);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->device_id, id_of(e.device));
        std::set<int> classes;
        for (int i = 0; i < device->num_classes; ++i) {
            const XInputClassInfo& c = device->classes[i];
            classes.insert(c.input_class);
            // FeedbackClass has no entry in the map: it must be present in the set below, but its
            // base is not compared.
            if (auto b = base.find(c.input_class); b != base.end()) {
                // For buttons, for example, the base must be the extension's first event code plus
                // 3.
                EXPECT_EQ(c.event_type_base, first_event() + b->second) << "class " << int(c.input_class);
            }
        }
        // Comparing whole sets catches an unexpected class as well as a missing one.
        EXPECT_EQ(classes, e.classes);
    }
    EXPECT_EQ(errors_after_sync(), 0);
}

// Five valuators: the state reply's valuator record holds all five, which
// neither the fake server's scripts nor Xvfb's two-axis devices show.
TEST_F(DevicesOnXorg, TheTabletsStateHoldsItsButtonsFiveValuatorsAndProximity)
{
    XDevice* tablet = open(XorgDevice::kTablet);
    ASSERT_NE(tablet, nullptr);
    InputFeeder& input = feeder(XorgDevice::kTablet);
    // All different, so a value that lands on the wrong axis shows.
    const int values[] = {12000, 34000, 7, -9, 420};
    input.proximity(true, {{0, values[0]}, {1, values[1]}, {2, values[2]}, {3, values[3]}, {4, values[4]}});
    // Not buttons 4 to 7: the server turns those into scrolling.
    input.button(1, true);
    input.button(3, true);
    // Without this the query could overtake the input, which reaches the server by another way
    // than the requests.
    input.sync();

    XDeviceState* state = XQueryDeviceState(dpy(), tablet);
    ASSERT_TRUE(usable(state));
    EXPECT_EQ(state->device_id, tablet->device_id);
    const auto* buttons = state_of<XButtonState>(state, ButtonClass);
    const auto* valuators = state_of<XValuatorState>(state, ValuatorClass);
    ASSERT_TRUE(buttons && valuators);
    EXPECT_EQ(buttons->num_buttons, 7);
    // Button n is bit n % 8 of byte n / 8, so buttons 1 and 3 give 0x02 | 0x08 = 0x0A, and no
    // other bit may be set.
    EXPECT_EQ(static_cast<unsigned char>(buttons->buttons[0]), (1u << 1) | (1u << 3));
    ASSERT_EQ(valuators->num_valuators, 5);
    // The mode byte holds two things at once, hence the masks: absolute or relative, and in or out
    // of proximity.
    EXPECT_EQ(valuators->mode & DeviceMode, Absolute);
    EXPECT_EQ(valuators->mode & ProximityState, InProximity);
    // Axes 2 and 3 scroll: the server keeps its own count of them.
    for (int a : {0, 1, 4})
        EXPECT_EQ(valuators->valuators[a], values[a]) << "axis " << a;
    // This also ends the life of buttons and valuators, which point into the state; both are
    // looked up again after the second query.
    XFreeDeviceState(state);

    input.button(1, false);
    input.button(3, false);
    input.proximity(false, {{4, 0}});
    input.sync();
    state = XQueryDeviceState(dpy(), tablet);
    ASSERT_TRUE(usable(state));
    buttons = state_of<XButtonState>(state, ButtonClass);
    valuators = state_of<XValuatorState>(state, ValuatorClass);
    ASSERT_TRUE(buttons && valuators);
    EXPECT_EQ(buttons->buttons[0], 0);
    EXPECT_EQ(valuators->mode & ProximityState, OutOfProximity);
    EXPECT_EQ(valuators->valuators[4], 0);
    // Axis 1 was not part of the last input and keeps its 34000, whereas axis 4 was sent as 0.
    EXPECT_EQ(valuators->valuators[1], values[1]);
    XFreeDeviceState(state);

    input.proximity(true, {{4, 0}});
    input.sync();
    EXPECT_EQ(errors_after_sync(), 0);
}

TEST_F(DevicesOnXorg, TheKeyboardsStateHoldsItsKeysDown)
{
    XDevice* keyboard = open(XorgDevice::kKeyboard);
    ASSERT_NE(keyboard, nullptr);
    InputFeeder& input = feeder(XorgDevice::kKeyboard);
    // 255 is the highest keycode and lands in the last bit of the 32-byte key map.
    input.key(38, true);
    input.key(255, true);
    input.sync();
    XDeviceState* state = XQueryDeviceState(dpy(), keyboard);
    // Released before the first assertion that can end the test, so a failure does not leave the
    // keys down on the server.
    input.key(38, false);
    input.key(255, false);
    input.sync();
    ASSERT_TRUE(usable(state));
    // Of the four classes the keyboard opens with, only the key class has a state record.
    ASSERT_EQ(state->num_classes, 1);
    const auto* keys = reinterpret_cast<const XKeyState*>(state->data);
    ASSERT_EQ(keys->c_class, XID{KeyClass});
    EXPECT_EQ(keys->num_keys, 248);
    // Checks all 256 bits, so a stray key fails too. Key 38 is bit 6 of byte 4, key 255 is bit 7
    // of byte 31.
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ((keys->keys[k / 8] >> (k % 8)) & 1, k == 38 || k == 255 ? 1 : 0) << "key " << k;
    XFreeDeviceState(state);
    EXPECT_EQ(errors_after_sync(), 0);
}

}  // namespace
}  // namespace ostraxi::test
