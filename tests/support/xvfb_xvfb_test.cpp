// SPDX-License-Identifier: MIT
// The Xvfb fixture and raw XTEST input, against a real server.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

#include "support/core_state.h"
#include "support/fake_x_server.h"
#include "support/server_process.h"
#include "support/xlib_errors.h"
#include "support/xtest.h"
#include "support/xvfb.h"

namespace ostraxi::test {
namespace {

using namespace std::chrono_literals;

TEST(Xvfb, ServesTwoDisplaysOfOneServerAtOnce)
{
    XvfbServer& server = shared_xvfb();
    EXPECT_EQ(server.display_name(), ":" + std::to_string(server.display_number()));
    DisplayPtr first(server.open_display());
    DisplayPtr second(server.open_display());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(DisplayWidth(first.get(), 0), 1024);
    EXPECT_EQ(DisplayHeight(first.get(), 0), 768);
    EXPECT_EQ(DefaultDepth(first.get(), 0), 24);

    // One server: an atom made on one connection exists for the other.
    const Atom made = XInternAtom(first.get(), "OSTRAXI_XVFB_SHARED", False);
    EXPECT_EQ(XInternAtom(second.get(), "OSTRAXI_XVFB_SHARED", True), made);
    EXPECT_TRUE(in_step(first.get()));
    EXPECT_TRUE(in_step(second.get()));
    EXPECT_EQ(&shared_xvfb(), &server) << "one shared instance";
}

class XtestOnXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        dpy_.reset(shared_xvfb().open_display());
        ASSERT_TRUE(dpy_);
        ASSERT_TRUE(xtest_available(dpy_.get(), &major_));
        EXPECT_GE(major_, 128);
    }
    Display* dpy() { return dpy_.get(); }

    DisplayPtr dpy_;
    int major_ = 0;
};

TEST_F(XtestOnXvfb, FakeMotionMovesThePointerToWhereItSays)
{
    const struct {
        int16_t x, y;
    } positions[] = {{100, 200}, {0, 0}, {1023, 767}, {512, 1}};
    for (const auto& p : positions) {
        ASSERT_TRUE(xtest_fake_input(dpy(), MotionNotify, 0, 0, p.x, p.y));
        const Pointer now = query_pointer(dpy());
        EXPECT_EQ(now.x, p.x);
        EXPECT_EQ(now.y, p.y);
    }
    // Detail 1: relative to where the pointer is.
    ASSERT_TRUE(xtest_fake_input(dpy(), MotionNotify, 1, 0, 10, -1));
    const Pointer moved = query_pointer(dpy());
    EXPECT_EQ(moved.x, 522);
    EXPECT_EQ(moved.y, 0);
}

TEST_F(XtestOnXvfb, FakeButtonsPressAndReleaseTheCorePointersButtons)
{
    ASSERT_TRUE(xtest_fake_input(dpy(), ButtonPress, 1, 0, 0, 0));
    EXPECT_NE(query_pointer(dpy()).mask & Button1Mask, 0u);
    ASSERT_TRUE(xtest_fake_input(dpy(), ButtonPress, 3, 0, 0, 0));
    EXPECT_EQ(query_pointer(dpy()).mask & (Button1Mask | Button3Mask), unsigned{Button1Mask | Button3Mask});
    ASSERT_TRUE(xtest_fake_input(dpy(), ButtonRelease, 1, 0, 0, 0));
    ASSERT_TRUE(xtest_fake_input(dpy(), ButtonRelease, 3, 0, 0, 0));
    EXPECT_EQ(query_pointer(dpy()).mask & (Button1Mask | Button3Mask), 0u);
}

// An input extension motion of device 4, the XTEST pointer, with its
// valuators in an appended event: the core pointer, which that device
// drives, follows.
TEST_F(XtestOnXvfb, ADeviceMotionWithAppendedValuatorsMovesThePointer)
{
    int xi_major = 0, first_event = 0, first_error = 0;
    ASSERT_TRUE(XQueryExtension(dpy(), "XInputExtension", &xi_major, &first_event, &first_error));
    const auto device_valuator = static_cast<uint8_t>(first_event);       // offset 0
    const auto device_motion = static_cast<uint8_t>(first_event + 5);     // offset 5
    const auto device_button_press = static_cast<uint8_t>(first_event + 3);
    const auto device_button_release = static_cast<uint8_t>(first_event + 4);
    const uint8_t xtest_pointer = 4;

    XlibErrorRecorder errors;
    const Bytes valuators =
        WireBuilder(32).u8(0, device_valuator).u8(1, xtest_pointer).u8(6, 2).u8(7, 0).s32(8, 300).s32(12, 400).build();
    ASSERT_TRUE(xtest_fake_input(dpy(), device_motion, 0, xtest_pointer, 0, 0, {valuators}));
    const Pointer moved = query_pointer(dpy());
    EXPECT_EQ(moved.x, 300);
    EXPECT_EQ(moved.y, 400);

    ASSERT_TRUE(xtest_fake_input(dpy(), device_button_press, 2, xtest_pointer, 0, 0));
    EXPECT_NE(query_pointer(dpy()).mask & Button2Mask, 0u);
    ASSERT_TRUE(xtest_fake_input(dpy(), device_button_release, 2, xtest_pointer, 0, 0));
    EXPECT_EQ(query_pointer(dpy()).mask & Button2Mask, 0u);
    EXPECT_TRUE(in_step(dpy()));
    EXPECT_EQ(XlibErrors::count, 0) << "the server refused a request";
}

TEST_F(XtestOnXvfb, AnImperviousClientGoesOnDuringAnotherClientsServerGrab)
{
    DisplayPtr grabber(shared_xvfb().open_display());
    ASSERT_TRUE(grabber);
    ASSERT_TRUE(xtest_grab_control(dpy(), true));
    XSync(dpy(), False);
    XGrabServer(grabber.get());
    XSync(grabber.get(), False);

    // A round trip by the impervious client; if it is held up, the grab is
    // released after a while so that the test fails instead of hanging.
    auto round_trip = std::async(std::launch::async, [this] { return in_step(dpy()); });
    const bool went_on = round_trip.wait_for(20s) == std::future_status::ready;
    XUngrabServer(grabber.get());
    XSync(grabber.get(), False);
    EXPECT_TRUE(went_on);
    EXPECT_TRUE(round_trip.get());
    ASSERT_TRUE(xtest_grab_control(dpy(), false));
    EXPECT_TRUE(in_step(dpy()));
}

TEST(Xvfb, APrivateServerRunsBesideTheSharedOneAndStopsForGood)
{
    const int shared_number = shared_xvfb().display_number();
    XvfbServer own;
    EXPECT_NE(own.display_number(), shared_number);
    const pid_t pid = own.pid();
    ASSERT_GT(pid, 0);
    {
        DisplayPtr dpy(own.open_display());
        ASSERT_TRUE(dpy);
        EXPECT_TRUE(in_step(dpy.get()));
    }
    own.stop();
    own.stop();  // a second stop does nothing
    EXPECT_EQ(own.pid(), -1);
    // Reaped: the process is no child of ours any more.
    errno = 0;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // Its display number is free again: another test program's server may
    // take it at once, so no attempt to connect to it tells anything.

    // The shared server is untouched.
    DisplayPtr shared(shared_xvfb().open_display());
    ASSERT_TRUE(shared);
    EXPECT_TRUE(in_step(shared.get()));
}

// An Xvfb that exits at once, found first on PATH: the start fails with what
// it printed, and nothing is left running.
TEST(Xvfb, AServerThatExitsAtOnceFailsTheStartWithItsOutput)
{
    const std::string message = failure_with_exiting_program("Xvfb", [] { XvfbServer server; });
    EXPECT_NE(message.find("exited before reporting a display"), std::string::npos) << message;
    EXPECT_NE(message.find("Xvfb says: -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24"),
              std::string::npos)
        << message;
    // A zombie left behind would be reaped here and give its pid.
    EXPECT_LE(waitpid(-1, nullptr, WNOHANG), 0) << "a child was left unreaped";
}

}  // namespace
}  // namespace ostraxi::test
