// SPDX-License-Identifier: MIT
// The extension core against a real X server.
#include <gtest/gtest.h>

#include <string>

#include "core/display.h"
#include "support/xvfb.h"

namespace ostraxi::test {
namespace {

TEST(VersionOnXvfb, TheServerAnswersWithItsVersionAndTheDisplayStaysUsable)
{
    Display* dpy = shared_xvfb().open_display();
    ASSERT_NE(dpy, nullptr);
    XExtensionVersion* version = XGetExtensionVersion(dpy, INAME);
    ASSERT_NE(version, nullptr);
    // A missing extension is reported as the pointer value 1, not as null, so both values have to
    // be ruled out before the fields are read.
    ASSERT_NE(version, reinterpret_cast<XExtensionVersion*>(1));
    EXPECT_TRUE(version->present);
    EXPECT_GE(version->major_version, 1);
    XFree(version);

    // Every level passes on an X.Org server of this age.
    for (int level = kLevelPresence; level <= kLevel1_3; ++level)
        EXPECT_EQ(check_version(dpy, level), 0) << "level " << level;

    // The display is not left locked: core requests still work.
    XSync(dpy, False);
    // With only_if_exists False the server creates an atom it doesn't know, so None here would
    // mean that the request itself failed.
    EXPECT_NE(XInternAtom(dpy, "OSTRAXI_TEST", False), static_cast<Atom>(None));
    XCloseDisplay(dpy);
}

TEST(VersionOnXvfb, TwoDisplaysAtOnceAndCloseThenReopen)
{
    XvfbServer& server = shared_xvfb();
    Display* first = server.open_display();
    Display* second = server.open_display();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    XExtensionVersion* a = XGetExtensionVersion(first, INAME);
    XExtensionVersion* b = XGetExtensionVersion(second, INAME);
    ASSERT_TRUE(a && b && a != reinterpret_cast<XExtensionVersion*>(1) && b != reinterpret_cast<XExtensionVersion*>(1));
    EXPECT_EQ(a->major_version, b->major_version);
    EXPECT_EQ(a->minor_version, b->minor_version);
    XFree(a);
    XFree(b);
    // Compared while both displays are open: one server gives both the same version, yet each
    // display must have its own record.
    EXPECT_NE(data_of(lookup_display(first)), data_of(lookup_display(second)));
    XCloseDisplay(first);

    // Xlib may give a new display the address of one just closed, so a record that outlived its
    // display would show up here before the first call. The second display stays open throughout
    // and must still work afterwards.
    for (int round = 0; round < 3; ++round) {
        Display* again = server.open_display();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(data_of(lookup_display(again)), nullptr) << "a fresh display has no record yet";
        EXPECT_EQ(check_version(again, kLevel1_0), 0);
        XCloseDisplay(again);
    }
    EXPECT_EQ(check_version(second, kLevel1_3), 0);
    XCloseDisplay(second);
}

TEST(VersionOnXvfb, ErrorCodesAndTextComeFromTheServersFirstError)
{
    Display* dpy = shared_xvfb().open_display();
    ASSERT_NE(dpy, nullptr);
    int major = 0, first_event = 0, first_error = 0;
    ASSERT_TRUE(XQueryExtension(dpy, INAME, &major, &first_event, &first_error));
    // The codes are known once the library has been called on the display.
    int code = -1;
    // Starting from -1 shows that the 0 was written by the call and isn't just left over.
    BadDevice(dpy, code);
    EXPECT_EQ(code, 0);
    XExtensionVersion* version = XGetExtensionVersion(dpy, INAME);
    ASSERT_NE(version, nullptr);
    XFree(version);
    BadDevice(dpy, code);
    // BadDevice is the extension's error 0 and DeviceBusy its error 3: with a first error of 129
    // they come out as 129 and 132.
    EXPECT_EQ(code, first_error);
    DeviceBusy(dpy, code);
    EXPECT_EQ(code, first_error + 3);

    char text[128];
    XGetErrorText(dpy, first_error + XI_BadClass, text, sizeof text);
    EXPECT_NE(std::string(text).find("Class"), std::string::npos) << text;

    XCloseDisplay(dpy);
}

}  // namespace
}  // namespace ostraxi::test
