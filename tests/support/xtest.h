// SPDX-License-Identifier: MIT
// Fake input through the XTEST extension, written as raw requests through
// Xlib (the XTEST client library is not used).
//
//   int major = 0;
//   ASSERT_TRUE(xtest_available(dpy, &major));
//   xtest_fake_input(dpy, MotionNotify, 0, 0, 100, 200);   // absolute motion
//   xtest_fake_input(dpy, ButtonPress, 1, 0, 0, 0);
//   xtest_fake_input(dpy, ButtonRelease, 1, 0, 0, 0);
//
// Core event types (2 to 6) move the server's XTEST core devices and ignore
// device_id. Input extension event types (the server's first extension event
// plus the type's offset) name the device in device_id, and a motion
// carries its valuators in the 32-byte events appended after the request.
// Every call flushes, so the server has the request when it returns; a round
// trip afterwards (XSync, XQueryPointer) is ordered after the fake input.
#ifndef OSTRAXI_TESTS_SUPPORT_XTEST_H
#define OSTRAXI_TESTS_SUPPORT_XTEST_H

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "support/wire_builder.h"

namespace ostraxi::test {

// True when the server offers XTEST; its major opcode goes to *major_opcode
// when that is not null.
bool xtest_available(Display* dpy, int* major_opcode);

// One FakeInput request (time: now, root: the current one). False, and
// nothing written, when the server lacks XTEST.
bool xtest_fake_input(Display* dpy, uint8_t type, uint8_t detail, uint8_t device_id, int16_t root_x, int16_t root_y,
                      const std::vector<Bytes>& valuator_events = {});

// GrabControl: whether this client's requests go on during another
// client's server grab.
bool xtest_grab_control(Display* dpy, bool impervious);

}  // namespace ostraxi::test

#endif
