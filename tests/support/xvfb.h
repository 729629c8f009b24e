// SPDX-License-Identifier: MIT
// A real X server for tests: Xvfb on a display number it picks itself.
//
//   Display* dpy = shared_xvfb().open_display();   // one server per program
//   ASSERT_NE(dpy, nullptr);
//   ...
//   XCloseDisplay(dpy);
//
//   XvfbServer own;                                 // a private one, stopped
//   DisplayPtr other(own.open_display());           // when it goes away
//
// Xvfb runs as "Xvfb -displayfd FD -noreset -nolisten tcp -screen 0
// 1024x768x24", found on PATH or at /usr/bin/Xvfb, with no other descriptor
// of the test program inherited. The constructor waits until it is ready (at
// most 20 seconds) and throws std::runtime_error with its output otherwise;
// gtest reports that as the failure of the test that asked for it.
#ifndef OSTRAXI_TESTS_SUPPORT_XVFB_H
#define OSTRAXI_TESTS_SUPPORT_XVFB_H

#include <X11/Xlib.h>
#include <sys/types.h>

#include <bit>
#include <string>

namespace ostraxi::test {

class XvfbServer {
public:
    XvfbServer();
    // Stops the server: SIGTERM, then SIGKILL if it has not ended after a
    // few seconds; the process is always reaped.
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    int display_number() const { return display_; }
    const std::string& display_name() const { return name_; }  // ":N"
    pid_t pid() const { return pid_; }

    // XOpenDisplay on this server; nullptr when it fails.
    Display* open_display() const;

    // Stops the server now; later calls do nothing.
    void stop();

private:
    pid_t pid_ = -1;
    int display_ = -1;
    std::string name_;
};

// The test program's shared server: started on first use, stopped at exit.
XvfbServer& shared_xvfb();

// Whether the connection's byte order is not the server's own, as for a
// big-endian client of this machine's Xvfb. Such a server stores the items
// of a device property the client changes as they came, unswapped, and
// ends when it has a device property event to send it: the tests that
// change device properties skip there.
inline bool byte_order_differs(Display* dpy)
{
    const int native = std::endian::native == std::endian::big ? MSBFirst : LSBFirst;
    return ImageByteOrder(dpy) != native;
}

}  // namespace ostraxi::test

#endif
