// SPDX-License-Identifier: MIT
// The core pointer and keyboard state of a real server and its clock, read
// with plain Xlib requests, for checking what fake or driver input did.
#ifndef OSTRAXI_TESTS_SUPPORT_CORE_STATE_H
#define OSTRAXI_TESTS_SUPPORT_CORE_STATE_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ostraxi::test {

struct Pointer {
    int x = -1;
    int y = -1;
    unsigned int mask = 0;
};

inline Pointer query_pointer(Display* dpy)
{
    Pointer p;
    Window root = 0, child = 0;
    int window_x = 0, window_y = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &p.x, &p.y, &window_x, &window_y, &p.mask);
    return p;
}

inline bool key_down(Display* dpy, int keycode)
{
    char keys[32];
    XQueryKeymap(dpy, keys);
    return (keys[keycode / 8] >> (keycode % 8)) & 1;
}

// A server timestamp: the time of a PropertyNotify caused now on a window
// that selected PropertyChangeMask.
inline Time server_time(Display* dpy, Window window)
{
    XChangeProperty(dpy, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(dpy, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

}  // namespace ostraxi::test

#endif
