// SPDX-License-Identifier: MIT
// Grabs, focus and mappings against a real X server, on Xvfb's XTEST
// devices.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/xlib.h"
#include "support/fake_x_server.h"
#include "support/input_devices.h"
#include "support/xlib_errors.h"
#include "support/xvfb.h"

// The class macros of the public header cast their device argument the C
// way.
#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace ostraxi::test {
namespace {

// One of the server's devices, found by name and opened on a connection;
// closed when it goes out of scope.
class OpenDevice {
public:
    // A constructor cannot report failure by a return value, so a device that was not opened
    // leaves a null pointer here. Callers test get() against null before using it.
    OpenDevice(Display* dpy, const char* name) : dpy_(dpy), device_(open_device_named(dpy, name)) {}
    ~OpenDevice()
    {
        // XCloseDevice sends a request on dpy_, so this object has to be destroyed while the
        // connection is still open.
        if (device_)
            XCloseDevice(dpy_, device_);
    }
    // A copy would hold the same XDevice and close it a second time.
    OpenDevice(const OpenDevice&) = delete;
    OpenDevice& operator=(const OpenDevice&) = delete;

    XDevice* get() const { return device_; }

private:
    Display* dpy_;
    XDevice* device_;
};

// Gives a test its own connection with the XTEST pointer and keyboard opened on it. Mappings and
// focus live in the server, not in the connection, so tests that change them also set them again
// before they end.
class GrabsXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder is set up before the first Xlib call and removed after the last one, so
        // that errors from opening and closing the devices reach it too.
        recorder_.emplace();
        dpy_.reset(shared_xvfb().open_display());
        // A fatal failure in SetUp skips the test body, but TearDown still runs, so TearDown has
        // to cope with holders that were never filled.
        ASSERT_TRUE(dpy_);
        pointer_holder_ = std::make_unique<OpenDevice>(dpy(), kXtestPointer);
        keyboard_holder_ = std::make_unique<OpenDevice>(dpy(), kXtestKeyboard);
        pointer_ = pointer_holder_->get();
        keyboard_ = keyboard_holder_->get();
        ASSERT_NE(pointer_, nullptr);
        ASSERT_NE(keyboard_, nullptr);
    }
    void TearDown() override
    {
        // The devices go before the connection they were opened on. Left to the destructors,
        // recorder_ would go first, being the last member declared, and the closing calls would
        // run without it.
        pointer_holder_.reset();
        keyboard_holder_.reset();
        dpy_.reset();
        recorder_.reset();
    }

    Display* dpy() const { return dpy_.get(); }
    Window root() const { return DefaultRootWindow(dpy()); }

    DisplayPtr dpy_;
    std::unique_ptr<OpenDevice> pointer_holder_;
    std::unique_ptr<OpenDevice> keyboard_holder_;
    // Borrowed from the holders, which close the devices; neither pointer may be used after
    // TearDown or freed by a test.
    XDevice* pointer_ = nullptr;
    XDevice* keyboard_ = nullptr;

private:
    std::optional<XlibErrorRecorder> recorder_;
};

TEST_F(GrabsXvfb, ASecondClientCannotGrabAGrabbedDevice)
{
    DisplayPtr other(shared_xvfb().open_display());
    ASSERT_TRUE(other);
    // Declared after the connection, so it is destroyed first and the device closes while that
    // connection is open.
    OpenDevice other_device(other.get(), kXtestPointer);
    XDevice* const other_pointer = other_device.get();
    ASSERT_NE(other_pointer, nullptr);

    ASSERT_EQ(XGrabDevice(dpy(), pointer_, root(), False, 0, nullptr, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    // The refusal arrives as a status in the reply, not as an X error, which is why the error
    // count can still be 0 at the end.
    EXPECT_EQ(XGrabDevice(other.get(), other_pointer, DefaultRootWindow(other.get()), False, 0, nullptr,
                          GrabModeAsync, GrabModeAsync, CurrentTime),
              AlreadyGrabbed);

    EXPECT_EQ(XUngrabDevice(dpy(), pointer_, CurrentTime), Success);
    // The ungrab has no reply and may still sit in this connection's output buffer. Without the
    // round trip, the other client's grab could reach the server first and get AlreadyGrabbed
    // again.
    XSync(dpy(), False);
    EXPECT_EQ(XGrabDevice(other.get(), other_pointer, DefaultRootWindow(other.get()), False, 0, nullptr,
                          GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    EXPECT_EQ(XUngrabDevice(other.get(), other_pointer, CurrentTime), Success);
    XSync(other.get(), False);
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(GrabsXvfb, GrabsWithTheDevicesButtonClassesAreAccepted)
{
    int press_type = 0;
    int release_type = 0;
    XEventClass classes[2] = {};
    DeviceButtonPress(pointer_, press_type, classes[0]);
    DeviceButtonRelease(pointer_, release_type, classes[1]);
    // The macros leave the class at 0 when the device has no button class, and the grabs below
    // would then not test real event classes.
    ASSERT_NE(classes[0], 0u);

    EXPECT_EQ(XGrabDevice(dpy(), pointer_, root(), True, 2, classes, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    EXPECT_EQ(XUngrabDevice(dpy(), pointer_, CurrentTime), Success);
    EXPECT_EQ(XGrabDeviceButton(dpy(), pointer_, 1, AnyModifier, nullptr, root(), False, 2, classes, GrabModeAsync,
                                GrabModeAsync),
              Success);
    EXPECT_EQ(XUngrabDeviceButton(dpy(), pointer_, 1, AnyModifier, nullptr, root()), Success);
    // Success from a request without a reply only says that it was queued. The round trip brings
    // back any error before the count is read.
    XSync(dpy(), False);
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(GrabsXvfb, AGrabTheServerRefusesWithAnErrorIsNoGrabSuccess)
{
    // A grab window that does not exist: BadWindow.
    const Window missing = XCreateSimpleWindow(dpy(), root(), 0, 0, 1, 1, 0, 0, 0);
    // The server handles one connection's requests in order, so the window is gone by the time the
    // grab names it.
    XDestroyWindow(dpy(), missing);
    // An error replaces the reply, so there is no status to return; -1 lies outside the protocol's
    // grab statuses, which start at GrabSuccess, 0.
    EXPECT_EQ(XGrabDevice(dpy(), pointer_, missing, False, 0, nullptr, GrabModeAsync, GrabModeAsync, CurrentTime),
              -1);
    EXPECT_EQ(XlibErrors::count, 1);
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(GrabsXvfb, PassiveButtonGrabAndUngrabRaiseNoError)
{
    EXPECT_EQ(XGrabDeviceButton(dpy(), pointer_, AnyButton, AnyModifier, nullptr, root(), False, 0, nullptr,
                                GrabModeAsync, GrabModeAsync),
              Success);
    EXPECT_EQ(XUngrabDeviceButton(dpy(), pointer_, AnyButton, AnyModifier, nullptr, root()), Success);
    XSync(dpy(), False);
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(GrabsXvfb, DeviceFocusReadsBackAsSet)
{
    const Window window = XCreateSimpleWindow(dpy(), root(), 0, 0, 10, 10, 0, 0, 0);
    // The server answers BadMatch when the focus window is not viewable, so it has to be mapped
    // before the focus is set.
    XMapWindow(dpy(), window);
    XSync(dpy(), False);

    EXPECT_EQ(XSetDeviceFocus(dpy(), keyboard_, window, RevertToParent, CurrentTime), Success);
    Window focus = 0;
    // No revert mode has the value -1, so a read that stores nothing cannot pass by accident.
    int revert_to = -1;
    Time time = 0;
    EXPECT_EQ(XGetDeviceFocus(dpy(), keyboard_, &focus, &revert_to, &time), Success);
    EXPECT_EQ(focus, window);
    EXPECT_EQ(revert_to, RevertToParent);

    // Takes the focus off the window before it is destroyed, so that the destruction does not make
    // the server revert the focus by itself.
    EXPECT_EQ(XSetDeviceFocus(dpy(), keyboard_, PointerRoot, RevertToPointerRoot, CurrentTime), Success);
    EXPECT_EQ(XGetDeviceFocus(dpy(), keyboard_, &focus, &revert_to, &time), Success);
    EXPECT_EQ(focus, Window{PointerRoot});
    XDestroyWindow(dpy(), window);
    XSync(dpy(), False);
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(GrabsXvfb, KeyMappingChangeReadsBack)
{
    constexpr KeyCode kKey = 200;
    int syms_per_code = 0;
    // Keycodes 8 to 255, 248 rows of syms_per_code keysyms each; the first row belongs to keycode
    // 8.
    KeySym* all = XGetDeviceKeyMapping(dpy(), keyboard_, 8, 248, &syms_per_code);
    ASSERT_NE(all, nullptr);
    ASSERT_GT(syms_per_code, 0);
    // Row 200 - 8 = 192. With 7 keysyms per code, for example, it is elements 1344 to 1350. It is
    // copied because the block is freed next.
    const std::vector<KeySym> original(all + (kKey - 8) * syms_per_code, all + (kKey - 7) * syms_per_code);
    XFree(all);

    std::vector<KeySym> changed(static_cast<size_t>(syms_per_code), NoSymbol);
    changed[0] = 0x1008FF2C;  // a keysym above 2^28, to see all 32 bits travel
    EXPECT_EQ(XChangeDeviceKeyMapping(dpy(), keyboard_, kKey, syms_per_code, changed.data(), 1), Success);
    int read_per_code = 0;
    KeySym* row = XGetDeviceKeyMapping(dpy(), keyboard_, kKey, 1, &read_per_code);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(read_per_code, syms_per_code);
    // The server may copy the one keysym into the levels of its other
    // groups; the first level is what was set.
    EXPECT_EQ(row[0], changed[0]);
    XFree(row);

    std::vector<KeySym> restore = original;
    // The key's old row goes back at its full width, since the change would outlast this
    // connection.
    EXPECT_EQ(XChangeDeviceKeyMapping(dpy(), keyboard_, kKey, syms_per_code, restore.data(), 1), Success);
    XSync(dpy(), False);
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(GrabsXvfb, ModifierMappingSetReadsBack)
{
    XModifierKeymap* original = XGetDeviceModifierMapping(dpy(), keyboard_);
    ASSERT_NE(original, nullptr);
    ASSERT_NE(original->modifiermap, nullptr);
    ASSERT_GT(original->max_keypermod, 0);
    const int k = original->max_keypermod;

    // Add keycode 200 to Mod5, in its first free slot (or its last one),
    // keeping the rest of the table.
    std::vector<KeyCode> table(original->modifiermap, original->modifiermap + 8 * k);
    // Mod5 is the last of eight rows, index 7. With k = 4 the table has 32 entries and the search
    // runs from 28 to 31; if all are taken it stops at 31, and that entry is replaced.
    size_t slot = 7 * static_cast<size_t>(k);
    while (slot < table.size() - 1 && table[slot] != 0)
        ++slot;
    table[slot] = 200;
    // Borrows the vector's storage, so it must not be passed to XFreeModifiermap.
    XModifierKeymap changed{k, table.data()};
    EXPECT_EQ(XSetDeviceModifierMapping(dpy(), keyboard_, &changed), MappingSuccess);

    XModifierKeymap* read = XGetDeviceModifierMapping(dpy(), keyboard_);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->modifiermap, nullptr);
    ASSERT_GE(read->max_keypermod, 1);
    // The row is located by the width just read, which may differ from k, and the keycode may
    // stand in any of its slots.
    bool found = false;
    for (int i = 0; i < read->max_keypermod; ++i)
        found = found || read->modifiermap[7 * read->max_keypermod + i] == 200;
    EXPECT_TRUE(found);
    XFreeModifiermap(read);

    EXPECT_EQ(XSetDeviceModifierMapping(dpy(), keyboard_, original), MappingSuccess);
    XFreeModifiermap(original);
    XSync(dpy(), False);
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(GrabsXvfb, ButtonMapSetReadsBack)
{
    unsigned char original[32] = {};
    const int buttons = XGetDeviceButtonMapping(dpy(), pointer_, original, sizeof original);
    ASSERT_GE(buttons, 3);
    // The call returns the device's button count even if the array is smaller, so this bound keeps
    // the copy below inside original; the lower bound covers swapped[2].
    ASSERT_LE(buttons, 32);

    std::vector<unsigned char> swapped(original, original + buttons);
    // A map 1, 2, 3 becomes 3, 2, 1. Swapping keeps the values distinct, as the server rejects a
    // map that names a button twice.
    std::swap(swapped[0], swapped[2]);
    EXPECT_EQ(XSetDeviceButtonMapping(dpy(), pointer_, swapped.data(), buttons), MappingSuccess);
    unsigned char read[32] = {};
    EXPECT_EQ(XGetDeviceButtonMapping(dpy(), pointer_, read, sizeof read), buttons);
    EXPECT_EQ(std::vector<unsigned char>(read, read + buttons), swapped);

    EXPECT_EQ(XSetDeviceButtonMapping(dpy(), pointer_, original, buttons), MappingSuccess);
    XSync(dpy(), False);
    EXPECT_EQ(XlibErrors::count, 0);
}

}  // namespace
}  // namespace ostraxi::test
