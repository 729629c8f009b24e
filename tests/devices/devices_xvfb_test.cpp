// SPDX-License-Identifier: MIT
// The device requests against a real server: Xvfb's core and XTEST
// devices, found by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/xlib.h"
#include "support/fake_x_server.h"
#include "support/input_devices.h"
#include "support/xlib_errors.h"
#include "support/xtest.h"
#include "support/xvfb.h"

namespace ostraxi::test {
namespace {

// Checks that what a running Xvfb says in its list, its open replies and its state replies fits
// together. The fixture opens a connection and fetches the device list for each test; the tests
// find a device in that list by name, open it by the id found there and compare the answers with
// its class records. Records found this way point into the fixture's list and last until it is
// released. The server is shared, so a test that presses a button must also let it go.
struct DeviceListCloser {
    void operator()(XDeviceInfo* list) const { XFreeDeviceList(list); }
};
using DeviceListPtr = std::unique_ptr<XDeviceInfo, DeviceListCloser>;

// Holds one connection and one device list per test. A failed assertion in SetUp keeps the test
// body from running, so the tests can use both without checking them.
class DevicesXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dpy_.reset(shared_xvfb().open_display());
        ASSERT_TRUE(dpy_);
        int opcode = 0;
        // The server assigns the extension's event and error codes when it runs, so the expected
        // codes are worked out from these two bases.
        ASSERT_TRUE(XQueryExtension(dpy(), "XInputExtension", &opcode, &first_event_, &first_error_));
        list_.reset(XListInputDevices(dpy(), &ndevices_));
        ASSERT_TRUE(list_);
    }
    void TearDown() override
    {
        // The list is released ahead of the connection it came from; the members, destroyed in
        // reverse order, would go the same way.
        list_.reset();
        dpy_.reset();
    }

    Display* dpy() { return dpy_.get(); }

    // The result belongs to list_ and must not be freed by itself; the tests assert that it is not
    // null before they use it.
    const XDeviceInfo* find(const char* name) const { return find_device(list_.get(), ndevices_, name); }

    // Declared first, so it exists before the connection is opened and is destroyed after the
    // connection is closed.
    XlibErrorRecorder errors_;
    DisplayPtr dpy_;
    DeviceListPtr list_;
    int ndevices_ = 0;
    int first_event_ = 0;
    int first_error_ = 0;
};

TEST_F(DevicesXvfbTest, ListHoldsTheCoreAndXtestDevicesWithTheirUseAndClasses)
{
    // A lower bound, for the two core devices and the XTEST pair; more devices do no harm, since
    // the tests search by name.
    ASSERT_GE(ndevices_, 4);
    // Open and state requests carry the id in one byte, so a greater id could not be addressed.
    for (int i = 0; i < ndevices_; ++i)
        EXPECT_LE(list_.get()[i].id, 255u);

    const XDeviceInfo* core_pointer = find("Virtual core pointer");
    const XDeviceInfo* core_keyboard = find("Virtual core keyboard");
    const XDeviceInfo* xtest_pointer = find(kXtestPointer);
    const XDeviceInfo* xtest_keyboard = find(kXtestKeyboard);
    ASSERT_TRUE(core_pointer && core_keyboard && xtest_pointer && xtest_keyboard);
    EXPECT_EQ(core_pointer->use, IsXPointer);
    EXPECT_EQ(core_keyboard->use, IsXKeyboard);
    EXPECT_EQ(xtest_pointer->use, IsXExtensionPointer);
    EXPECT_EQ(xtest_keyboard->use, IsXExtensionKeyboard);

    const auto* buttons = class_of<XButtonInfo>(xtest_pointer, ButtonClass);
    ASSERT_NE(buttons, nullptr);
    EXPECT_GE(buttons->num_buttons, 3);
    const auto* valuators = class_of<XValuatorInfo>(xtest_pointer, ValuatorClass);
    ASSERT_NE(valuators, nullptr);
    ASSERT_GE(valuators->num_axes, 2);
    // The axes lie directly behind the valuator record, in the same block.
    EXPECT_EQ(reinterpret_cast<const char*>(valuators->axes), reinterpret_cast<const char*>(valuators + 1));
    EXPECT_TRUE(valuators->mode == Relative || valuators->mode == Absolute);

    const auto* keys = class_of<XKeyInfo>(xtest_keyboard, KeyClass);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->min_keycode, 8);
    EXPECT_EQ(keys->max_keycode, 255);
    // A class the device lacks gives null, not a record of another class.
    EXPECT_EQ(class_of<XButtonInfo>(xtest_keyboard, ButtonClass), nullptr);
}

TEST_F(DevicesXvfbTest, AnXtestDeviceOpensWithEventBasesAndAStateThatAgreesWithItsClasses)
{
    const XDeviceInfo* info = find(kXtestPointer);
    ASSERT_NE(info, nullptr);
    XDevice* device = XOpenDevice(dpy(), info->id);
    ASSERT_NE(device, nullptr);
    // libXi returns the pointer value 1, NoSuchExtension, when the extension is missing; a test
    // against null alone would let it pass.
    ASSERT_NE(device, reinterpret_cast<XDevice*>(uintptr_t{1}));
    EXPECT_EQ(device->device_id, info->id);

    bool has_buttons = false, has_valuators = false;
    for (int i = 0; i < device->num_classes; ++i) {
        const XInputClassInfo& entry = device->classes[i];
        has_buttons |= entry.input_class == ButtonClass;
        has_valuators |= entry.input_class == ValuatorClass;
        if (entry.input_class == ButtonClass || entry.input_class == ValuatorClass) {
            // The reply gives absolute event codes, so each base must lie among the 15 codes that
            // start at the extension's first event.
            EXPECT_GE(entry.event_type_base, first_event_);
            EXPECT_LT(entry.event_type_base, first_event_ + 15);
        }
    }
    EXPECT_TRUE(has_buttons && has_valuators);

    // Hold button 1 down through the XTEST core pointer, which is this
    // device, and read it back from the state.
    ASSERT_TRUE(xtest_fake_input(dpy(), ButtonPress, 1, 0, 0, 0));
    // Waits until the server has dealt with the press before the state is asked for.
    XSync(dpy(), False);
    XDeviceState* state = XQueryDeviceState(dpy(), device);
    // Let go before the state is examined: a failed assertion must not leave the button down on
    // the shared server.
    ASSERT_TRUE(xtest_fake_input(dpy(), ButtonRelease, 1, 0, 0, 0));
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state, reinterpret_cast<XDeviceState*>(uintptr_t{1}));
    EXPECT_EQ(state->device_id, info->id);

    // Taken from the list, not from the state, so that two separate replies are checked against
    // each other below.
    const auto* button_info = class_of<XButtonInfo>(info, ButtonClass);
    const auto* valuator_info = class_of<XValuatorInfo>(info, ValuatorClass);
    ASSERT_TRUE(button_info && valuator_info);
    bool saw_buttons = false, saw_valuators = false;
    const XInputClass* record = state->data;
    for (int k = 0; k < state->num_classes; ++k) {
        size_t step = record->length;
        if (record->c_class == ButtonClass) {
            const auto* buttons = reinterpret_cast<const XButtonState*>(record);
            EXPECT_EQ(buttons->num_buttons, button_info->num_buttons);
            // Buttons count from 1 and bit 0 is not used, so button 1 is bit 1 of the first byte.
            EXPECT_TRUE(buttons->buttons[0] & (1 << 1)) << "button 1 is down";
            saw_buttons = true;
        } else if (record->c_class == ValuatorClass) {
            const auto* valuators = reinterpret_cast<const XValuatorState*>(record);
            EXPECT_EQ(valuators->num_valuators, valuator_info->num_axes);
            EXPECT_EQ(reinterpret_cast<const char*>(valuators->valuators), reinterpret_cast<const char*>(valuators + 1));
            // The values follow the record; the next record begins at the
            // next aligned address behind them.
            step = (record->length + sizeof(int) * valuators->num_valuators + alignof(XID) - 1) & ~(alignof(XID) - 1);
            saw_valuators = true;
        }
        record = reinterpret_cast<const XInputClass*>(reinterpret_cast<const char*>(record) + step);
    }
    // The checks in the loop run only for records that turn up; this makes sure that both did.
    EXPECT_TRUE(saw_buttons && saw_valuators);
    XFreeDeviceState(state);

    EXPECT_EQ(XCloseDevice(dpy(), device), Success);
    // CloseDevice has no reply, so an error for it would arrive only with this sync.
    XSync(dpy(), False);
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(DevicesXvfbTest, ADeviceTheServerRefusesGivesNullThroughTheErrorHandler)
{
    const XDeviceInfo* core_pointer = find("Virtual core pointer");
    ASSERT_NE(core_pointer, nullptr);
    // The server does not let a core device be opened through the extension and answers BadDevice.
    EXPECT_EQ(XOpenDevice(dpy(), core_pointer->id), nullptr);
    EXPECT_EQ(XlibErrors::count, 1);
    EXPECT_EQ(XlibErrors::last_code, first_error_ + XI_BadDevice);
    EXPECT_EQ(XlibErrors::last_minor, 3);  // OpenDevice
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(DevicesXvfbTest, ADeviceClosedCanBeOpenedAgain)
{
    const XDeviceInfo* info = find(kXtestKeyboard);
    ASSERT_NE(info, nullptr);
    XDevice* first = XOpenDevice(dpy(), info->id);
    ASSERT_NE(first, nullptr);
    // Copied out now, since XCloseDevice frees the handle.
    const int num_classes = first->num_classes;
    EXPECT_EQ(XCloseDevice(dpy(), first), Success);

    XDevice* again = XOpenDevice(dpy(), info->id);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->num_classes, num_classes);
    XDeviceState* state = XQueryDeviceState(dpy(), again);
    ASSERT_NE(state, nullptr);
    const auto* keys = class_of<XKeyInfo>(info, KeyClass);
    ASSERT_NE(keys, nullptr);
    // With no class records there would be nothing to read at state->data.
    ASSERT_GE(state->num_classes, 1);
    EXPECT_EQ(state->data->c_class, KeyClass);
    // The list's key range gives the least count: keycodes 8 to 255 need 248 keys.
    EXPECT_GE(reinterpret_cast<const XKeyState*>(state->data)->num_keys, keys->max_keycode - keys->min_keycode + 1);
    XFreeDeviceState(state);
    EXPECT_EQ(XCloseDevice(dpy(), again), Success);
    XSync(dpy(), False);
    EXPECT_EQ(XlibErrors::count, 0);
    EXPECT_TRUE(in_step(dpy()));
}

}  // namespace
}  // namespace ostraxi::test
