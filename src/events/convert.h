// SPDX-License-Identifier: MIT
// Conversion between the extension's 32-byte wire events and the client
// event records, as pure functions over a saved event and wire bytes. The
// hooks Xlib calls (declared at the end) are thin wrappers around them;
// tests and fuzz targets call them directly.
#ifndef OSTRAXI_EVENTS_CONVERT_H
#define OSTRAXI_EVENTS_CONVERT_H

#include <cstddef>
#include <cstdint>

#include "core/xlib.h"

namespace ostraxi::events {

inline constexpr size_t kWireEventSize = 32;

// Bit 7 of a wire event's device id byte: more wire events of the same
// client event follow.
inline constexpr uint8_t kMoreEvents = 0x80;
// Bit 7 of a wire event's type byte: the event was sent by a client.
inline constexpr uint8_t kSentBit = 0x80;

// Event codes relative to the display's first extension event.
enum RelativeCode : int {
    kDeviceValuator = 0,
    kDeviceKeyPress = 1,
    kDeviceKeyRelease = 2,
    kDeviceButtonPress = 3,
    kDeviceButtonRelease = 4,
    kDeviceMotionNotify = 5,
    kDeviceFocusIn = 6,
    kDeviceFocusOut = 7,
    kProximityIn = 8,
    kProximityOut = 9,
    kDeviceStateNotify = 10,
    kDeviceMappingNotify = 11,
    kChangeDeviceNotify = 12,
    kDeviceKeystateNotify = 13,
    kDeviceButtonstateNotify = 14,
    // Of servers of 1.4 and later only (see kLaterEventCount).
    kDevicePresenceNotify = 15,
    kDevicePropertyNotify = 16,
};

// A wire event's number relative to first_event, from its type without
// the sent bit. The difference is taken in unsigned arithmetic, so that a
// saved event's type of any value cannot overflow; a type outside the
// extension's fifteen gives a number outside 0 to 14.
inline int relative_number(int first_event, int type)
{
    return static_cast<int>(static_cast<unsigned>(type) - static_cast<unsigned>(first_event));
}

// The device id as a wire event's id byte carries it: 7 bits, bit 7 being
// kMoreEvents; so an id of 128 or more cannot fake more events coming.
inline uint8_t wire_device_id(unsigned long id) { return static_cast<uint8_t>(id & 0x7F); }

// The number of 1 bits in value.
int CountBits(unsigned int value);

// ---- Wire to event ----

// What a wire event did to the saved event.
enum class WireOutcome {
    kHold,     // nothing for the caller yet (or the piece was dropped)
    kDeliver,  // a complete client event stands in the caller's record
    kUnknown,  // not one of the extension's fifteen events
};

// True when the wire event starts a new client event (or is unknown), so
// that the saved event is reset and the event takes a serial.
bool resets_saved_event(int first_event, const uint8_t* wire);

// Converts one wire event (32 bytes) with the display's saved event.
// Events that start a client event fill saved anew, with serial, dpy and
// the sent flag in its header (a key, button, motion or proximity event
// that waits for its valuators keeps its wire event there, for the
// DeviceValuator to write the record from); continuation events add to it.
// On kDeliver, re holds the complete event; otherwise re is not written.
// Nothing outside saved, re and the 32 wire bytes is read or written,
// whatever saved holds.
WireOutcome wire_to_event(int first_event, unsigned long serial, Display* dpy, XEvent& saved,
                          const uint8_t* wire, XEvent& re);

// ---- Event to wire ----

// The most wire events one client event becomes: a state event with one
// continuation per status record that fits its 64 bytes of data.
inline constexpr int kMaxWireEvents = 33;

// The number of wire events re becomes (1 to kMaxWireEvents), or 0 when it
// is not one of the events the extension sends.
int wire_event_count(int first_event, const XEvent& re);

// Writes re as count wire events (count from wire_event_count) into out,
// count * 32 bytes, zeroed first.
void event_to_wire(int first_event, const XEvent& re, uint8_t* out, int count);

}  // namespace ostraxi::events

// ---- The hooks ----

// The event hooks the library registers with Xlib for the extension's
// fifteen event codes.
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
