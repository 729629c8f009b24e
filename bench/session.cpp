// SPDX-License-Identifier: MIT
#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/xvfb.h"

namespace ostraxi::bench {

XvfbSession::XvfbSession()
{
    dpy = test::shared_xvfb().open_display();
    if (!dpy) {
        std::fprintf(stderr, "ostraxi_bench: cannot open a display of the benchmark's Xvfb\n");
        std::exit(1);
    }
    window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(dpy, window);
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(dpy, &count);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(devices[i].name, "Virtual core XTEST pointer") == 0)
            pointer = XOpenDevice(dpy, devices[i].id);
        if (std::strcmp(devices[i].name, "Virtual core XTEST keyboard") == 0)
            keyboard = XOpenDevice(dpy, devices[i].id);
    }
    XFreeDeviceList(devices);
    int opcode = 0, error = 0;
    if (!pointer || !keyboard || !XQueryExtension(dpy, "XInputExtension", &opcode, &first_event, &error)) {
        std::fprintf(stderr, "ostraxi_bench: the server's XTEST devices are missing\n");
        std::exit(1);
    }
    XSync(dpy, False);
}

XvfbSession::~XvfbSession()
{
    XCloseDevice(dpy, pointer);
    XCloseDevice(dpy, keyboard);
    XCloseDisplay(dpy);
}

std::shared_ptr<XvfbSession> open_session() { return std::make_shared<XvfbSession>(); }

}  // namespace ostraxi::bench
