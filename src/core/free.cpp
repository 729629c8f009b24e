// SPDX-License-Identifier: MIT
// The release routine shared by the state, control, feedback and motion
// results: one routine under four exported names, passing its argument on
// to XFree unchanged.
#include "core/xlib.h"

extern "C" {

void XFreeDeviceState(XDeviceState* state) { XFree(state); }

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattribute-alias"
#endif
void XFreeDeviceControl(XDeviceControl* control) __attribute__((alias("XFreeDeviceState")));
void XFreeFeedbackList(XFeedbackState* list) __attribute__((alias("XFreeDeviceState")));
void XFreeDeviceMotionEvents(XDeviceTimeCoord* events) __attribute__((alias("XFreeDeviceState")));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}
