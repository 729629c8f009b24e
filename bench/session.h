// SPDX-License-Identifier: MIT
// What the workloads on the real server share: a display of the benchmark's
// own Xvfb with the server's XTEST pointer and keyboard opened.
#ifndef OSTRAXI_BENCH_SESSION_H
#define OSTRAXI_BENCH_SESSION_H

#include <memory>
#include <vector>

#include "core/xlib.h"

namespace ostraxi::bench {

// How a session's display is set up. A fresh display holds nothing but
// what the library adds. A program's display holds what a real program's
// does by the time it reads events: a record of another extension in the
// display's list of extension data before the library's first call, and a
// core font, XKB and another record added after it (each of them in front
// of whatever the library keeps there), with four other displays of the
// same server open and known to the library.
enum class DisplayState { kFresh, kProgram };

// The state the sessions opened now get: kProgram while a twin's
// operation is prepared.
DisplayState& session_state();

struct XvfbSession {
    Display* dpy = nullptr;
    Window window = 0;       // mapped, 100 x 100
    XDevice* pointer = nullptr;   // "Virtual core XTEST pointer"
    XDevice* keyboard = nullptr;  // "Virtual core XTEST keyboard"
    int first_event = 0;     // the extension's first event code
    // For a program's display: its font and the other displays.
    XFontStruct* font = nullptr;
    std::vector<Display*> others;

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
