// SPDX-License-Identifier: MIT
// The public header's macros that compose event classes from an open
// device's class table.
#include <gtest/gtest.h>

#include <functional>

#include "core/xlib.h"

// The macros cast their device argument the C way, which works in C and
// C++ alike.
#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace ostraxi::test {
namespace {

// A device whose class table lists every class with a distinct event base,
// in an order unlike the class numbers.
struct Device {
    // The bases lie 10 apart and the offsets tested go up to 2, so each expected type points to
    // one entry. A macro that used the class number as an index, or took the first entry, would
    // give a wrong type.
    XInputClassInfo classes[6] = {
        {OtherClass, 90}, {FocusClass, 80}, {ProximityClass, 70}, {ValuatorClass, 60}, {ButtonClass, 50}, {KeyClass, 40},
    };
    // Points at this object's own array, so a copy of a Device would still refer to the classes of
    // the one it was copied from.
    XDevice device{7, 6, classes};
};

using Macro = std::function<void(XDevice*, int&, XEventClass&)>;

// Each macro is wrapped in a lambda, since a macro cannot be stored in a table. The reference
// parameters let it assign to the caller's variables as it would in a client's code.
TEST(ClassMacros, TypeIsTheClassBasePlusTheOffset)
{
    const struct {
        const char* name;
        Macro macro;
        int type;
    } cases[] = {
        {"DeviceKeyPress", [](XDevice* d, int& t, XEventClass& c) { DeviceKeyPress(d, t, c); }, 40},
        {"DeviceKeyRelease", [](XDevice* d, int& t, XEventClass& c) { DeviceKeyRelease(d, t, c); }, 41},
        {"DeviceButtonPress", [](XDevice* d, int& t, XEventClass& c) { DeviceButtonPress(d, t, c); }, 50},
        {"DeviceButtonRelease", [](XDevice* d, int& t, XEventClass& c) { DeviceButtonRelease(d, t, c); }, 51},
        {"DeviceMotionNotify", [](XDevice* d, int& t, XEventClass& c) { DeviceMotionNotify(d, t, c); }, 60},
        {"ProximityIn", [](XDevice* d, int& t, XEventClass& c) { ProximityIn(d, t, c); }, 70},
        {"ProximityOut", [](XDevice* d, int& t, XEventClass& c) { ProximityOut(d, t, c); }, 71},
        {"DeviceFocusIn", [](XDevice* d, int& t, XEventClass& c) { DeviceFocusIn(d, t, c); }, 80},
        {"DeviceFocusOut", [](XDevice* d, int& t, XEventClass& c) { DeviceFocusOut(d, t, c); }, 81},
        {"DeviceStateNotify", [](XDevice* d, int& t, XEventClass& c) { DeviceStateNotify(d, t, c); }, 90},
        {"DeviceMappingNotify", [](XDevice* d, int& t, XEventClass& c) { DeviceMappingNotify(d, t, c); }, 91},
        {"ChangeDeviceNotify", [](XDevice* d, int& t, XEventClass& c) { ChangeDeviceNotify(d, t, c); }, 92},
    };
    Device full;
    // No classes and a null table: the macro has to go by the count and not touch the pointer.
    XDevice none{7, 0, nullptr};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start with values that no case expects, so a macro that fails to write one of them
        // is noticed.
        int type = -1;
        XEventClass cls = 1;
        c.macro(&full.device, type, cls);
        EXPECT_EQ(type, c.type);
        // An event class is the device id shifted up by 8 bits with the event type in the low
        // byte. For DeviceKeyPress that is 7 * 256 + 40 = 1832.
        EXPECT_EQ(cls, (XEventClass{7} << 8) | static_cast<XEventClass>(c.type));
        // A device without the class gives 0 for both.
        type = -1;
        // Set back to nonzero values, as the zeros expected below would otherwise not prove that
        // the macro wrote them.
        cls = 1;
        c.macro(&none, type, cls);
        EXPECT_EQ(type, 0);
        EXPECT_EQ(cls, 0u);
    }
}

// These classes have small fixed numbers in place of an event type, so the class table plays no
// part.
TEST(ClassMacros, FixedClassesLeaveTheTypeAlone)
{
    const struct {
        const char* name;
        // The macros ignore their type argument, which is why the lambdas mark t as possibly
        // unused.
        Macro macro;
        XEventClass n;
    } cases[] = {
        {"DevicePointerMotionHint", [](XDevice* d, [[maybe_unused]] int& t, XEventClass& c) { DevicePointerMotionHint(d, t, c); }, 0},
        {"DeviceButton1Motion", [](XDevice* d, [[maybe_unused]] int& t, XEventClass& c) { DeviceButton1Motion(d, t, c); }, 1},
        {"DeviceButton2Motion", [](XDevice* d, [[maybe_unused]] int& t, XEventClass& c) { DeviceButton2Motion(d, t, c); }, 2},
        {"DeviceButton3Motion", [](XDevice* d, [[maybe_unused]] int& t, XEventClass& c) { DeviceButton3Motion(d, t, c); }, 3},
        {"DeviceButton4Motion", [](XDevice* d, [[maybe_unused]] int& t, XEventClass& c) { DeviceButton4Motion(d, t, c); }, 4},
        {"DeviceButton5Motion", [](XDevice* d, [[maybe_unused]] int& t, XEventClass& c) { DeviceButton5Motion(d, t, c); }, 5},
        {"DeviceButtonMotion", [](XDevice* d, [[maybe_unused]] int& t, XEventClass& c) { DeviceButtonMotion(d, t, c); }, 6},
        {"DeviceButtonPressGrab", [](XDevice* d, [[maybe_unused]] int& t, XEventClass& c) { DeviceButtonPressGrab(d, t, c); }, 7},
        {"DeviceOwnerGrabButton", [](XDevice* d, [[maybe_unused]] int& t, XEventClass& c) { DeviceOwnerGrabButton(d, t, c); }, 8},
        {"NoExtensionEvent", [](XDevice* d, [[maybe_unused]] int& t, XEventClass& c) { NoExtensionEvent(d, t, c); }, 9},
    };
    // An empty class table suffices here. The id 0x12 gives 0x1206 for DeviceButtonMotion, for
    // example.
    XDevice device{0x12, 0, nullptr};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that no macro would produce, so any write to the type shows.
        int type = -7;
        XEventClass cls = 0;
        c.macro(&device, type, cls);
        EXPECT_EQ(type, -7);
        EXPECT_EQ(cls, (XEventClass{0x12} << 8) | c.n);
    }
}

}  // namespace
}  // namespace ostraxi::test
