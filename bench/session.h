// SPDX-License-Identifier: MIT
// What the workloads on the real server share: a display of the benchmark's
// own Xvfb with the server's XTEST pointer and keyboard opened.
#ifndef OSTRAXI_BENCH_SESSION_H
#define OSTRAXI_BENCH_SESSION_H

#include <memory>

#include "core/xlib.h"

namespace ostraxi::bench {

struct XvfbSession {
    Display* dpy = nullptr;
    Window window = 0;       // mapped, 100 x 100
    XDevice* pointer = nullptr;   // "Virtual core XTEST pointer"
    XDevice* keyboard = nullptr;  // "Virtual core XTEST keyboard"
    int first_event = 0;     // the extension's first event code

    XvfbSession();
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;
};

// A new session on the benchmark program's one Xvfb (started on first use):
// a connection of its own, so that what one workload selects never reaches
// another's.
std::shared_ptr<XvfbSession> open_session();

}  // namespace ostraxi::bench

#endif
