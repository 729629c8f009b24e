// SPDX-License-Identifier: MIT
// Device properties and presence events against Xorg's test devices: the
// properties their driver gives them, and the presence and property events
// of a mouse disabled and enabled again, through its "Device Enabled"
// property and through the enable control.
#include "support/xorg_fixture.h"  // gtest before Xlib

#include <X11/Xatom.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/properties.h"

namespace ostraxi::test {
namespace {

class PropertiesOnXorg : public XorgTest {
protected:
    Atom atom(const char* name) { return XInternAtom(dpy(), name, False); }
    // The presence and property events queued once the server has seen
    // everything sent, as (kind, detail) pairs: a presence event's change,
    // a property event's state.
    struct Seen {
        bool presence;
        int detail;
        XID deviceid;
        bool operator==(const Seen&) const = default;
        friend void PrintTo(const Seen& s, std::ostream* os)
        {
            *os << (s.presence ? "presence " : "property ") << s.detail << " of " << s.deviceid;
        }
    };
    std::vector<Seen> seen(int presence_type, int property_type)
    {
        XSync(dpy(), False);
        std::vector<Seen> out;
        while (XPending(dpy())) {
            XEvent e;
            XNextEvent(dpy(), &e);
            if (e.type == presence_type) {
                XDevicePresenceNotifyEvent p;
                std::memcpy(&p, &e, sizeof p);
                out.push_back({true, p.devchange, p.deviceid});
            } else if (e.type == property_type) {
                XDevicePropertyNotifyEvent p;
                std::memcpy(&p, &e, sizeof p);
                EXPECT_EQ(p.atom, atom("Device Enabled"));
                out.push_back({false, p.state, p.deviceid});
            }
        }
        return out;
    }
};

TEST_F(PropertiesOnXorg, TheTestDevicesHaveTheirDriversProperties)
{
    const std::set<std::string> pointer = {"Device Accel Velocity Scaling", "Device Accel Adaptive Deceleration",
                                           "Device Accel Constant Deceleration", "Device Accel Profile",
                                           "Coordinate Transformation Matrix", "Device Enabled"};
    const std::map<XorgDevice, std::set<std::string>> expected = {
        {XorgDevice::kTablet, pointer},
        {XorgDevice::kKeyboard, {"Coordinate Transformation Matrix", "Device Enabled"}},
        {XorgDevice::kMouse, pointer},
    };
    for (const auto& [which, names] : expected) {
        SCOPED_TRACE(XorgServer::device_name(which));
        XDevice* device = open(which);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(property_names(dpy(), device), names);
        PropertyRead profile;
        if (names.count("Device Accel Profile")) {
            ASSERT_EQ(profile.get(dpy(), device, 0, 1, XA_INTEGER, atom("Device Accel Profile")), Success);
            EXPECT_EQ(profile.longs(), std::vector<long>{0});
            PropertyRead scaling;
            ASSERT_EQ(scaling.get(dpy(), device, 0, 1, atom("FLOAT"), atom("Device Accel Velocity Scaling")), Success);
            EXPECT_EQ(scaling.float_at(0), 10.0f);
        }
    }
    EXPECT_EQ(errors_after_sync(), 0);
}

TEST_F(PropertiesOnXorg, AMouseDisabledAndEnabledAgainGivesPresenceEvents)
{
    XDevice* mouse = open(XorgDevice::kMouse);
    ASSERT_NE(mouse, nullptr);
    int presence_type = 0, property_type = 0;
    XEventClass classes[2] = {};
    DevicePresence(dpy(), presence_type, classes[0]);
    DevicePropertyNotify(mouse, property_type, classes[1]);
    ASSERT_EQ(presence_type, first_event() + 15);
    ASSERT_NE(property_type, 0);
    ASSERT_EQ(XSelectExtensionEvent(dpy(), DefaultRootWindow(dpy()), classes, 2), Success);
    XSync(dpy(), False);
    const Atom enabled = atom("Device Enabled");
    const XID id = mouse->device_id;

    auto set_enabled = [&](unsigned char value) {
        return XChangeDeviceProperty(dpy(), mouse, enabled, XA_INTEGER, 8, PropModeReplace, &value, 1);
    };
    ASSERT_EQ(set_enabled(0), Success);
    PropertyRead off;
    ASSERT_EQ(off.get(dpy(), mouse, 0, 1, XA_INTEGER, enabled), Success);
    ASSERT_EQ(off.nitems, 1u);
    EXPECT_EQ(off.prop[0], 0);
    // The change, the device going off, and the server setting the
    // property to what the device now is.
    EXPECT_EQ(seen(presence_type, property_type),
              (std::vector<Seen>{{false, PropertyNewValue, id}, {true, DeviceDisabled, id}, {false, PropertyNewValue, id}}));

    ASSERT_EQ(set_enabled(1), Success);
    EXPECT_EQ(seen(presence_type, property_type),
              (std::vector<Seen>{{false, PropertyNewValue, id}, {true, DeviceEnabled, id}, {false, PropertyNewValue, id}}));
    EXPECT_EQ(errors_after_sync(), 0);
}

}  // namespace
}  // namespace ostraxi::test
