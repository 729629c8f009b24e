// SPDX-License-Identifier: MIT
// A second real X server for tests: X.Org's own server on a dummy screen,
// with three devices of its test input driver (inputtest) that tests drive
// through their sockets.
//
//   class MyTest : public ::testing::Test {
//       void SetUp() override
//       {
//           OSTRAXI_NEED_XORG(server_);        // skips when Xorg cannot start
//           dpy_.reset(server_->open_display());
//       }
//       XorgServer* server_ = nullptr;
//   };
//   ...
//   InputFeeder& tablet = server_->feeder(XorgDevice::kTablet);
//   tablet.motion({{0, 32768}, {1, 32768}});
//   tablet.sync();
//
// The devices, in the order the server adds them (after the masters and the
// two XTEST devices): "ostraxi tablet" (absolute, with proximity, 7 buttons
// and pressure on axis 4), "ostraxi keyboard" and "ostraxi mouse" (relative,
// 7 buttons). The screen is 1024x768, depth 24.
//
// Xorg runs as "Xorg -displayfd 3 -config FILE -configdir DIR -noreset
// -nolisten tcp -logfile FILE -novtswitch -sharevts" with everything of its
// own (configuration, an empty configuration directory, log, sockets) in a
// private directory under /tmp that goes away with it. It is ready when the
// display answers and the three sockets exist; it then connects a feeder to
// each. The driver serves one connection per device for the server's life
// (a second one, even after the first has closed, is never answered), so
// the feeders are the server's and tests borrow them. What a test presses
// it releases: the next test finds the devices as it left them.
//
// Where it cannot start (not installed, a driver missing, refused to run)
// the tests skip with the reason; with OSTRAXI_REQUIRE_XORG=1 in the
// environment (as in CI) they fail instead. OSTRAXI_KEEP_XORG_DIR (set to
// anything) keeps the private directory, log included, for a look after
// the run.
#ifndef OSTRAXI_TESTS_SUPPORT_XORG_H
#define OSTRAXI_TESTS_SUPPORT_XORG_H

// gtest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/types.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "support/inputtest.h"

namespace ostraxi::test {

enum class XorgDevice { kTablet, kKeyboard, kMouse };

struct XorgUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class XorgServer {
public:
    // Throws XorgUnavailable, with the reason and the server's complaints,
    // when the server does not come up.
    XorgServer();
    ~XorgServer();
    XorgServer(const XorgServer&) = delete;
    XorgServer& operator=(const XorgServer&) = delete;

    int display_number() const { return display_; }
    const std::string& display_name() const { return name_; }  // ":N"
    pid_t pid() const { return pid_; }

    // XOpenDisplay on this server; nullptr when it fails.
    Display* open_display() const;

    static const char* device_name(XorgDevice device);
    std::string socket_path(XorgDevice device) const;
    // The device's input, connected while the server runs.
    InputFeeder& feeder(XorgDevice device);
    const std::string& directory() const { return dir_; }
    // The server's log so far.
    std::string log() const;

    // Stops the server and removes its directory; later calls do nothing.
    void stop();

private:
    void remove_directory();

    pid_t pid_ = -1;
    int display_ = -1;
    std::string name_;
    std::string dir_;
    std::unique_ptr<InputFeeder> feeders_[3];
};

// The test program's shared server: started on first use, stopped at exit.
// A failed start is not tried again: every later caller gets the same
// XorgUnavailable.
XorgServer& shared_xorg();

// The shared server, or nullptr with the reason in *why.
XorgServer* shared_xorg_or_null(std::string* why);

// Whether OSTRAXI_REQUIRE_XORG=1 asks for a failure in place of a skip.
bool xorg_required();

// The text every skip for a missing server starts with; ctest matches it.
inline constexpr const char* kXorgUnavailableTag = "Xorg peer unavailable: ";

}  // namespace ostraxi::test

// Sets server (an XorgServer*) to the shared server, or skips (or fails,
// where required) the test with the reason.
#define OSTRAXI_NEED_XORG(server)                                                    \
    do {                                                                             \
        std::string ostraxi_why_;                                                    \
        (server) = ::ostraxi::test::shared_xorg_or_null(&ostraxi_why_);              \
        if (!(server)) {                                                             \
            if (::ostraxi::test::xorg_required())                                    \
                FAIL() << "Xorg is required here but " << ostraxi_why_;              \
            GTEST_SKIP() << ::ostraxi::test::kXorgUnavailableTag << ostraxi_why_;   \
        }                                                                            \
    } while (0)

#endif
