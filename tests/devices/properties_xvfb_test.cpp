// SPDX-License-Identifier: MIT
// Device properties against Xvfb: every property of every device read,
// a pointer's transformation matrix changed and read back, a property of
// the test's own created, appended to, prepended to and deleted, and the
// property event of each change.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/xlib.h"

#include <X11/Xatom.h>
#include "support/fake_x_server.h"
#include "support/input_devices.h"
#include "support/properties.h"
#include "support/xlib_errors.h"
#include "support/xvfb.h"

namespace ostraxi::test {
namespace {

// Reads, changes and deletes device properties through Xlib on a server from shared_xvfb(), then
// checks the replies, the events and the errors. The fixture gives each test its own connection
// with an error recorder installed around it, and closes the devices opened by the test before
// that connection goes. Tests that check events select them before the first change and collect
// them after a round trip, so the queue holds the changes in the order made. The tests that change
// something skip on a byte order mismatch, and end by restoring the matrix or deleting their
// property.
template <class T>
bool usable(T* result)
{
    // Address 1 is NoSuchExtension cast to a pointer, which XInput list calls can return instead
    // of null. A plain null check would let it through and the loops would then read from it.
    return result && result != reinterpret_cast<T*>(uintptr_t{1});
}

class PropertiesOnXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the connection exists, so that errors raised while opening it are
        // recorded too.
        recorder_.emplace();
        dpy_.reset(shared_xvfb().open_display());
        // A fatal failure here skips the test body but still runs TearDown, which then finds
        // opened_ empty and makes no call on the null display.
        ASSERT_TRUE(dpy_);
    }
    void TearDown() override
    {
        // Closing a device sends a request, so this has to come before the display is reset.
        for (XDevice* device : opened_)
            XCloseDevice(dpy(), device);
        // The connection goes before the recorder, because closing a display can still bring in
        // errors of earlier requests, and those should reach the recorder's handler.
        dpy_.reset();
        recorder_.reset();
    }

    Display* dpy() const { return dpy_.get(); }
    // False lets the server create an atom it does not know yet, which the test's own property
    // name needs.
    Atom atom(const char* name) const { return XInternAtom(dpy(), name, False); }
    std::string name_of(Atom a) const
    {
        char* name = XGetAtomName(dpy(), a);
        // Copied before Xlib's string is freed. A failed lookup gives an empty name instead of
        // building a string from null.
        std::string out = name ? name : "";
        XFree(name);
        return out;
    }
    XDevice* open(const char* name)
    {
        // A failure to open is reported but not fatal, and null is returned, so the caller has to
        // assert on the result before using it. Null is kept out of opened_, which TearDown closes
        // without checking.
        XDevice* device = open_device_named(dpy(), name);
        EXPECT_NE(device, nullptr) << name;
        if (device)
            opened_.push_back(device);
        return device;
    }
    // The property events of device selected on the root window.
    int select_property_events(XDevice* device)
    {
        int type = 0;
        XEventClass cls = 0;
        // The macro looks the event up in the open device's class table and gives 0 if it is not
        // there. It therefore needs a device from open(), not one made up from an id as the
        // reading test does.
        DevicePropertyNotify(device, type, cls);
        EXPECT_NE(type, 0);
        XSelectExtensionEvent(dpy(), DefaultRootWindow(dpy()), &cls, 1);
        // Selecting events has no reply, so this round trip is what brings back an error from it
        // before the test goes on.
        XSync(dpy(), False);
        return type;
    }
    // The property events queued once the server has seen everything sent.
    std::vector<XDevicePropertyNotifyEvent> property_events(int type)
    {
        XSync(dpy(), False);
        std::vector<XDevicePropertyNotifyEvent> out;
        // XPending is checked before each read because XNextEvent would block on an empty queue.
        // The loop empties the queue and drops events of other types, so a second call would see
        // just the changes made since.
        while (XPending(dpy())) {
            XEvent e;
            XNextEvent(dpy(), &e);
            if (e.type == type) {
                XDevicePropertyNotifyEvent p;
                // The extension's record lies in the bytes of the generic XEvent, so it is copied
                // out instead of being read through a cast pointer.
                std::memcpy(&p, &e, sizeof p);
                out.push_back(p);
            }
        }
        return out;
    }

private:
    // Optional, so that SetUp and TearDown decide when the handler is installed and removed, not
    // the order of the members.
    std::optional<XlibErrorRecorder> recorder_;
    DisplayPtr dpy_;
    // Devices for TearDown to close. A test that closed one itself would have it closed twice.
    std::vector<XDevice*> opened_;
};

TEST_F(PropertiesOnXvfb, EveryPropertyOfEveryDeviceReads)
{
    // Whole sets are compared, so an extra property fails as much as a missing one. A device name
    // not listed here makes at() throw, which fails the test.
    const std::map<std::string, std::set<std::string>> expected = {
        {"Virtual core pointer", {"Coordinate Transformation Matrix", "Device Enabled"}},
        {"Virtual core keyboard", {"Coordinate Transformation Matrix", "Device Enabled"}},
        {kXtestPointer, {"XTEST Device", "Coordinate Transformation Matrix", "Device Enabled"}},
        {kXtestKeyboard, {"XTEST Device", "Coordinate Transformation Matrix", "Device Enabled"}},
        {"Xvfb mouse",
         {"Device Accel Velocity Scaling", "Device Accel Adaptive Deceleration", "Device Accel Constant Deceleration",
          "Device Accel Profile", "Coordinate Transformation Matrix", "Device Enabled"}},
        {"Xvfb keyboard", {"Coordinate Transformation Matrix", "Device Enabled"}},
    };
    int n = 0;
    XDeviceInfo* list = XListInputDevices(dpy(), &n);
    ASSERT_TRUE(usable(list));
    ASSERT_EQ(n, 6);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(list[i].name);
        // Properties need no open device: the masters cannot be opened.
        XDevice device{list[i].id, 0, nullptr};
        EXPECT_EQ(property_names(dpy(), &device), expected.at(list[i].name));
        int count = 0;
        Atom* atoms = XListDeviceProperties(dpy(), &device, &count);
        ASSERT_TRUE(usable(atoms));
        for (int p = 0; p < count; ++p) {
            SCOPED_TRACE(name_of(atoms[p]));
            PropertyRead r;
            // The length counts 32-bit units, so 100 allows 400 bytes. The check that bytes_after
            // is 0 proves that no value was longer than that.
            ASSERT_EQ(r.get(dpy(), &device, 0, 100, AnyPropertyType, atoms[p]), Success);
            EXPECT_NE(r.type, static_cast<Atom>(None));
            EXPECT_TRUE(r.format == 8 || r.format == 16 || r.format == 32);
            EXPECT_GT(r.nitems, 0u);
            EXPECT_EQ(r.bytes_after, 0u);
            EXPECT_NE(r.prop, nullptr);
        }
        XFree(atoms);

        PropertyRead enabled;
        ASSERT_EQ(enabled.get(dpy(), &device, 0, 1, XA_INTEGER, atom("Device Enabled")), Success);
        EXPECT_EQ(enabled.format, 8);
        ASSERT_EQ(enabled.nitems, 1u);
        EXPECT_EQ(enabled.prop[0], 1);
        PropertyRead matrix;
        ASSERT_EQ(matrix.get(dpy(), &device, 0, 9, atom("FLOAT"), atom("Coordinate Transformation Matrix")), Success);
        ASSERT_EQ(matrix.nitems, 9u);
        // The nine items are a 3x3 identity matrix, with ones at indexes 0, 4 and 8. These values
        // are exact in a float, so comparing with == holds.
        for (size_t k = 0; k < 9; ++k)
            EXPECT_EQ(matrix.float_at(k), k % 4 == 0 ? 1.0f : 0.0f) << k;
    }
    XFreeDeviceList(list);
    // Waits for errors still on their way, so that the count covers all the requests above.
    XSync(dpy(), False);
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(PropertiesOnXvfb, APointersTransformationMatrixChangesAndReadsBack)
{
    if (byte_order_differs(dpy()))
        GTEST_SKIP() << "the server garbles device properties changed in another byte order";
    XDevice* mouse = open("Xvfb mouse");
    ASSERT_NE(mouse, nullptr);
    const int type = select_property_events(mouse);
    const Atom matrix = atom("Coordinate Transformation Matrix");
    const Atom float_type = atom("FLOAT");
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the bits of
    // each float go into a long of their own: 0.5f becomes 0x3F000000. The item count is fixed at
    // 9, so the vector passed must hold nine values.
    auto set_matrix = [&](std::vector<float> values) {
        std::vector<long> items;
        for (float f : values) {
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            items.push_back(static_cast<long>(bits));
        }
        return XChangeDeviceProperty(dpy(), mouse, matrix, float_type, 32, PropModeReplace,
                                     reinterpret_cast<const unsigned char*>(items.data()), 9);
    };
    // Halves and quarters have exact binary forms, so the values read back can be compared for
    // equality.
    const std::vector<float> halved = {0.5f, 0, 0.25f, 0, 0.5f, 0, 0, 0, 1};
    ASSERT_EQ(set_matrix(halved), Success);
    PropertyRead r;
    ASSERT_EQ(r.get(dpy(), mouse, 0, 9, float_type, matrix), Success);
    ASSERT_EQ(r.nitems, 9u);
    for (size_t k = 0; k < 9; ++k)
        EXPECT_EQ(r.float_at(k), halved[k]) << k;

    const auto events = property_events(type);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].atom, matrix);
    EXPECT_EQ(events[0].deviceid, mouse->device_id);
    EXPECT_EQ(events[0].state, PropertyNewValue);
    // The events were selected on the root window, yet the window field is 0, since the property
    // belongs to a device.
    EXPECT_EQ(events[0].window, 0u);

    // Puts back the identity matrix that the reading test expects to find.
    ASSERT_EQ(set_matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}), Success);
    XSync(dpy(), False);
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(PropertiesOnXvfb, APropertyOfTheProgramsOwnIsCreatedAppendedPrependedAndDeleted)
{
    if (byte_order_differs(dpy()))
        GTEST_SKIP() << "the server garbles device properties changed in another byte order";
    XDevice* pointer = open(kXtestPointer);
    ASSERT_NE(pointer, nullptr);
    const int type = select_property_events(pointer);
    const Atom own = atom("OSTRAXI TEST VALUES");
    auto change = [&](int mode, std::vector<long> items) {
        return XChangeDeviceProperty(dpy(), pointer, own, XA_INTEGER, 32, mode,
                                     reinterpret_cast<const unsigned char*>(items.data()),
                                     static_cast<int>(items.size()));
    };
    ASSERT_EQ(change(PropModeReplace, {1, 2}), Success);
    ASSERT_EQ(change(PropModeAppend, {3, -4}), Success);
    // The value grows from {1, 2} to {1, 2, 3, -4} and then to {0, 1, 2, 3, -4}. The negative item
    // shows that 32-bit items are sign-extended when they come back as longs.
    ASSERT_EQ(change(PropModePrepend, {0}), Success);
    EXPECT_EQ(property_names(dpy(), pointer).count("OSTRAXI TEST VALUES"), 1u);

    PropertyRead all;
    ASSERT_EQ(all.get(dpy(), pointer, 0, 100, XA_INTEGER, own), Success);
    EXPECT_EQ(all.format, 32);
    EXPECT_EQ(all.longs(), (std::vector<long>{0, 1, 2, 3, -4}));
    // A part of it: from the second item, two items, three more after.
    PropertyRead part;
    ASSERT_EQ(part.get(dpy(), pointer, 1, 2, XA_INTEGER, own), Success);
    EXPECT_EQ(part.longs(), (std::vector<long>{1, 2}));
    // Of the five items, 0 is skipped, 1 and 2 are read, and 3 and -4 remain: two items of 4
    // bytes.
    EXPECT_EQ(part.bytes_after, 8u);
    // Another type: no items, and the value's length, which X.Org servers
    // give in items here (a window property's would be in bytes).
    PropertyRead other;
    ASSERT_EQ(other.get(dpy(), pointer, 0, 100, XA_STRING, own), Success);
    EXPECT_EQ(other.type, XA_INTEGER);
    EXPECT_EQ(other.format, 32);
    EXPECT_EQ(other.nitems, 0u);
    EXPECT_EQ(other.prop, nullptr);
    EXPECT_EQ(other.bytes_after, 5u);

    ASSERT_EQ(XDeleteDeviceProperty(dpy(), pointer, own), Success);
    PropertyRead gone;
    // Reading a property that does not exist still succeeds; only the cleared results show that it
    // is gone.
    ASSERT_EQ(gone.get(dpy(), pointer, 0, 100, AnyPropertyType, own), Success);
    EXPECT_TRUE(gone.cleared());
    EXPECT_EQ(property_names(dpy(), pointer).count("OSTRAXI TEST VALUES"), 0u);

    // A string of format 8, read and deleted in one request.
    const char text[] = "hello";
    ASSERT_EQ(XChangeDeviceProperty(dpy(), pointer, own, XA_STRING, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(text), 5),
              Success);
    PropertyRead string;
    // The last argument asks for deletion, which the server does only when the read reaches the
    // end of the value. 100 units are plenty for 5 bytes.
    ASSERT_EQ(string.get(dpy(), pointer, 0, 100, XA_STRING, own, True), Success);
    // Just the five letters were sent, without a terminator, so the string comparison relies on
    // the null byte that the library adds after the data.
    EXPECT_STREQ(reinterpret_cast<const char*>(string.prop), "hello");
    EXPECT_EQ(property_names(dpy(), pointer).count("OSTRAXI TEST VALUES"), 0u);

    // One event per change: three values, a deletion, a value, and the
    // deletion of the read.
    const auto events = property_events(type);
    std::vector<int> states;
    for (const auto& e : events) {
        EXPECT_EQ(e.atom, own);
        EXPECT_EQ(e.deviceid, pointer->device_id);
        states.push_back(e.state);
    }
    EXPECT_EQ(states, (std::vector<int>{PropertyNewValue, PropertyNewValue, PropertyNewValue, PropertyDelete,
                                        PropertyNewValue, PropertyDelete}));
    XSync(dpy(), False);
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(PropertiesOnXvfb, TheServersRefusalsComeThroughTheErrorHandler)
{
    if (byte_order_differs(dpy()))
        GTEST_SKIP() << "the server garbles device properties changed in another byte order";
    XDevice* pointer = open(kXtestPointer);
    ASSERT_NE(pointer, nullptr);
    const Atom own = atom("OSTRAXI TEST VALUES");
    const long items[] = {1};
    ASSERT_EQ(XChangeDeviceProperty(dpy(), pointer, own, XA_INTEGER, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(items), 1),
              Success);
    // Appending items of another format to it.
    const unsigned char bytes[] = {1};
    // Success here means only that the request was sent. The format mismatch is found by the
    // server, and its error reaches the handler during the XSync that follows.
    ASSERT_EQ(XChangeDeviceProperty(dpy(), pointer, own, XA_INTEGER, 8, PropModeAppend, bytes, 1), Success);
    XSync(dpy(), False);
    EXPECT_EQ(XlibErrors::count, 1);
    EXPECT_EQ(XlibErrors::last_code, BadMatch);
    // Reading from past its end.
    XlibErrors::reset();
    PropertyRead past;
    // The offset counts 32-bit units, so 5 means byte 20 of a 4-byte value. This request has a
    // reply to wait for, so the refusal shows in the return value as well as in the handler.
    EXPECT_NE(past.get(dpy(), pointer, 5, 1, AnyPropertyType, own), Success);
    EXPECT_TRUE(past.cleared());
    EXPECT_EQ(XlibErrors::last_code, BadValue);
    XDeleteDeviceProperty(dpy(), pointer, own);
    EXPECT_TRUE(in_step(dpy()));
}

}  // namespace
}  // namespace ostraxi::test
