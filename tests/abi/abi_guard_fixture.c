/* SPDX-License-Identifier: MIT */
/* The ABI guard's own fixture: a small library built on the public header,
 * with a function that reaches XDeviceInfo, an event record reached only
 * through a cast, and an inner type that is not part of the interface. */
#include <OstraXi.h>

#ifndef FIXTURE_INNER_TYPE
#define FIXTURE_INNER_TYPE int
#endif

struct fixture_inner {
    FIXTURE_INNER_TYPE count;
};

XDeviceInfo *fixture_devices(XDeviceInfo *devices) { return devices; }

int fixture_keycode(XEvent *event)
{
    struct fixture_inner inner = {0};
    return (int) ((XDeviceKeyEvent *) event)->keycode + (int) inner.count;
}

#ifdef FIXTURE_EXTRA_FUNCTION
int fixture_extra(void) { return 0; }
#endif

#ifdef FIXTURE_XLIB_INNER_TYPES
/* Code that reads Xlib's inner records, as the library's does: the
 * declaration-only types they bring along belong to no interface. */
#include <X11/Xlibint.h>
__attribute__((visibility("hidden"))) int fixture_display_fd(Display *dpy) { return dpy->fd; }
#endif
