// SPDX-License-Identifier: MIT
// The Xorg fixture and the inputtest feeder, against the real server. What
// the feeder sends must be in the server's state as soon as sync() returns.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/core_state.h"
#include "support/fake_x_server.h"
#include "support/inputtest.h"
#include "support/server_process.h"
#include "support/xorg.h"

namespace ostraxi::test {
namespace {

// Checks the Xorg fixture and its feeders against live servers: configuration, pointer and key
// input, rejected axes, a second server beside the shared one, and a start that fails. Input tests
// follow one pattern: feed, sync(), then ask the server for its state over an ordinary display
// connection. The shared server and its devices outlive each test, so whatever is pressed is
// released before the test ends.
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Each test gets its own display connection, but the server behind it is shared, and so are the
// pointer position and button state.
class XorgFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The macro returns from SetUp() when it skips or fails, so the lines below it can rely on
        // a non-null server.
        OSTRAXI_NEED_XORG(server_);
        dpy_.reset(server_->open_display());
        ASSERT_TRUE(dpy_);
    }
    Display* dpy() { return dpy_.get(); }

    XorgServer* server_ = nullptr;
    DisplayPtr dpy_;
};

TEST_F(XorgFixture, RunsOnItsOwnConfigurationWithTheDummyScreenAndTheSockets)
{
    EXPECT_EQ(server_->display_name(), ":" + std::to_string(server_->display_number()));
    EXPECT_EQ(DisplayWidth(dpy(), 0), 1024);
    EXPECT_EQ(DisplayHeight(dpy(), 0), 768);
    EXPECT_EQ(DefaultDepth(dpy(), 0), 24);
    for (XorgDevice d : {XorgDevice::kTablet, XorgDevice::kKeyboard, XorgDevice::kMouse}) {
        const std::string path = server_->socket_path(d);
        // rfind() with position 0 can match only at the start, which makes this a prefix test: the
        // socket lies inside the private directory.
        EXPECT_EQ(path.rfind(server_->directory() + "/", 0), 0u) << path;
        EXPECT_TRUE(exists(path)) << path;
    }
    // The configuration and its directory are the fixture's own, not the
    // machine's.
    const std::string log = server_->log();
    EXPECT_NE(log.find("Using config file: \"" + server_->directory() + "/xorg.conf\""), std::string::npos) << log;
    EXPECT_NE(log.find("Using config directory: \"" + server_->directory() + "/xorg.conf.d\""), std::string::npos);
    for (XorgDevice d : {XorgDevice::kTablet, XorgDevice::kKeyboard, XorgDevice::kMouse})
        EXPECT_NE(log.find("Adding extended input device \"" + std::string(XorgServer::device_name(d))),
                  std::string::npos);
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(XorgFixture, PointerInputIsInTheServersStateOnceSynced)
{
    InputFeeder& tablet = server_->feeder(XorgDevice::kTablet);
    EXPECT_EQ(tablet.server_major(), 1);
    // The tablet's axes 0 and 1 span 0 to 65535 over the screen.
    tablet.motion({{0, 0}, {1, 0}});
    tablet.sync();
    Pointer p = query_pointer(dpy());
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    // 32768 is half of the axis range and half of 1024 is 512; 16384 is a quarter and a quarter of
    // 768 is 192.
    tablet.motion({{0, 32768}, {1, 16384}});
    tablet.sync();
    p = query_pointer(dpy());
    EXPECT_EQ(p.x, 512);
    EXPECT_EQ(p.y, 192);

    // The mouse moves from there; small steps are not accelerated.
    InputFeeder& mouse = server_->feeder(XorgDevice::kMouse);
    // With false the values are steps from the current position: 512 + 10 = 522 and 192 - 2 = 190.
    // The checks below therefore depend on the tablet motion above.
    mouse.motion({{0, 10}, {1, -2}}, false);
    mouse.button(3, true);
    mouse.sync();
    p = query_pointer(dpy());
    EXPECT_EQ(p.x, 522);
    EXPECT_EQ(p.y, 190);
    // Masking with both buttons also shows that button 1 is up.
    EXPECT_EQ(p.mask & (Button1Mask | Button3Mask), unsigned{Button3Mask});
    mouse.button(3, false);
    mouse.sync();
    EXPECT_EQ(query_pointer(dpy()).mask & Button3Mask, 0u);
}

TEST_F(XorgFixture, KeysAreDownUntilReleased)
{
    InputFeeder& keyboard = server_->feeder(XorgDevice::kKeyboard);
    // 8 and 255 are the lowest and highest keycodes the X protocol allows; 38 lies between them.
    for (int keycode : {38, 8, 255}) {
        keyboard.key(keycode, true);
        keyboard.sync();
        EXPECT_TRUE(key_down(dpy(), keycode)) << keycode;
        keyboard.key(keycode, false);
        keyboard.sync();
        EXPECT_FALSE(key_down(dpy(), keycode)) << keycode;
    }
}

TEST_F(XorgFixture, AFeederWithoutADriverOrWithABadAxisThrows)
{
    EXPECT_THROW(InputFeeder(server_->directory() + "/no-such.socket"), std::runtime_error);
    InputFeeder& mouse = server_->feeder(XorgDevice::kMouse);
    // 64 and -1 must be refused before any byte is written. A partly sent message would upset the
    // sync() that follows, on a connection the later tests share.
    EXPECT_THROW(mouse.motion({{64, 1}}), std::runtime_error);
    EXPECT_THROW(mouse.motion({{-1, 1}}), std::runtime_error);
    mouse.sync();  // nothing was sent: the connection is still in step
}

TEST_F(XorgFixture, APrivateServerRunsBesideTheSharedOneAndLeavesNothingBehind)
{
    XorgServer own;
    EXPECT_NE(own.display_number(), server_->display_number());
    EXPECT_NE(own.directory(), server_->directory());
    // Copies, because stop() clears the directory name and sets the pid to -1, and both are needed
    // afterwards.
    const std::string dir = own.directory();
    const pid_t pid = own.pid();
    {
        // The inner scope closes this display while its server still runs. Closing it after the
        // stop could raise an Xlib I/O error, whose default handler ends the program.
        DisplayPtr other(own.open_display());
        ASSERT_TRUE(other);
        InputFeeder& mouse = own.feeder(XorgDevice::kMouse);
        mouse.button(1, true);
        mouse.sync();
        EXPECT_NE(query_pointer(other.get()).mask & Button1Mask, 0u);
        // One server's input is not the other's.
        EXPECT_EQ(query_pointer(dpy()).mask & Button1Mask, 0u);
        mouse.button(1, false);
        mouse.sync();
    }
    own.stop();
    // The second call must find nothing left to do; the destructor later makes a third.
    own.stop();
    EXPECT_EQ(own.pid(), -1);
    errno = 0;
    // ECHILD means the process was already reaped. A child still running would give 0, and one
    // that had exited but was not waited for would give its pid.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_FALSE(exists(dir)) << dir;
    EXPECT_TRUE(in_step(dpy()));
}

// An Xorg that exits at once, found first on PATH: the start fails as
// unavailable, with what it printed, and leaves no process or directory.
TEST(XorgStart, AServerThatExitsAtOnceIsUnavailableWithItsOutput)
{
    // Without the header the constructor throws before it looks for a program, so the messages
    // expected below could not appear.
    if (!inputtest_protocol_built())
        GTEST_SKIP() << kXorgUnavailableTag << "built without the inputtest protocol header";
    bool unavailable = false;
    // Only the text comes back from the helper, so the lambda records the exception's type in a
    // flag and rethrows.
    const std::string message = failure_with_exiting_program("Xorg", [&] {
        try {
            XorgServer server;
        } catch (const XorgUnavailable&) {
            unavailable = true;
            throw;
        }
    });
    EXPECT_TRUE(unavailable) << message;
    EXPECT_NE(message.find("exited before reporting a display"), std::string::npos) << message;
    EXPECT_NE(message.find("Xorg says: -displayfd 3 -config /tmp/ostraxi-xorg-"),
              std::string::npos)
        << message;
    const size_t at = message.find("/tmp/ostraxi-xorg-");
    ASSERT_NE(at, std::string::npos);
    // mkdtemp() keeps the length of its template, 18 characters and six X, so 24 characters from
    // the match are the whole directory name.
    const std::string private_dir = message.substr(at, std::string("/tmp/ostraxi-xorg-XXXXXX").size());
    EXPECT_FALSE(exists(private_dir)) << private_dir;
    // 0 means children exist but none has exited, as when the shared server is running, and -1
    // means there are none. Only an exited child that nobody waited for gives a positive pid.
    EXPECT_LE(waitpid(-1, nullptr, WNOHANG), 0) << "a child was left unreaped";
}

}  // namespace
}  // namespace ostraxi::test
