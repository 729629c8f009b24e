// SPDX-License-Identifier: MIT
// Replies that answer with a status byte: GrabDevice, the mapping changes,
// the device controls and the core-device, mode and valuator requests. One
// reader awaits them all; what a function gives when its request failed
// is its own.
#ifndef OSTRAXI_CORE_STATUS_H
#define OSTRAXI_CORE_STATUS_H

#include <climits>

#include "core/request.h"

namespace ostraxi {

// The status byte at offset 8 of a reply head, zero-extended; 0 for a head
// too short to hold it.
int parse_status(ByteView head);

// For await_status: a failed request gives the code of the error Xlib
// reported, so that a failure never reads as a status (the reply record's
// offset 8 holds the error's minor opcode then), or BadImplementation when
// the reply failed without an error.
inline constexpr int kErrorCodeOnFailure = INT_MIN;

// Awaits a reply whose answer is its status byte, Xlib dropping any data
// behind the head, and gives the status; on_failure when the request
// failed (Xlib has reported the error).
int await_status(RequestWriter& request, int on_failure);

}  // namespace ostraxi

#endif
