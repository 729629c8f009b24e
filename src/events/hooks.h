// SPDX-License-Identifier: MIT
// The event hooks the library registers with Xlib for the extension's
// fifteen event codes.
#ifndef OSTRAXI_EVENTS_HOOKS_H
#define OSTRAXI_EVENTS_HOOKS_H

#include "core/xlib.h"

namespace ostraxi {

// Xlib's wire_to_event hook: turns one wire event into a client event in
// re. True when a complete client event stands in re; False when the wire
// event was held (more pieces follow) or dropped.
Bool wire_to_event_hook(Display* dpy, XEvent* re, xEvent* event);

// Registers, for the display, a hook of its own for each of the fifteen
// event numbers, each knowing its kind, in place of wire_to_event_hook.
void set_event_hooks(Display* dpy, int first_event);

// The library's converter from a client event to its wire events: a new
// block of *count wire events in *event, released with XFree. 1 on
// success, 0 when the event is not one the library converts.
Status event_to_wire_block(Display* dpy, XEvent* re, xEvent** event, int* count);

// Xlib's event_to_wire hook, in the three-argument form Xlib calls:
// converts re into the one wire event event points to.
Status event_to_wire_hook(Display* dpy, XEvent* re, xEvent* event);

}  // namespace ostraxi

#endif
