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

// Registers the hooks of the two event codes a server of 1.4 or later
// adds (presence, property), both ways, once the version says so. The
// display lock is held (Xlib's XESetWireToEvent would take it again).
void take_later_event_codes(Display* dpy, int first_event);

// The number of wire events re becomes on the display, as
// events::wire_event_count gives it; 0 for a presence or property event
// while the display's server is not known to be of 1.4 or later, whose
// codes are then another extension's.
int wire_event_count_on(Display* dpy, int first_event, const XEvent& re);

// The library's converter from a client event to its wire events: a new
// block of *count wire events in *event, released with XFree. 1 on
// success, 0 when the event is not one the library converts.
Status event_to_wire_block(Display* dpy, XEvent* re, xEvent** event, int* count);

// Xlib's event_to_wire hook, in the three-argument form Xlib calls:
// converts re into the one wire event event points to.
Status event_to_wire_hook(Display* dpy, XEvent* re, xEvent* event);

}  // namespace ostraxi

#endif
