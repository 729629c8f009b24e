// SPDX-License-Identifier: MIT
// The exchange shared by the device requests that answer with data: a
// two-word request naming one device, its reply and all its reply data.
#ifndef OSTRAXI_DEVICES_DEVICE_REQUEST_H
#define OSTRAXI_DEVICES_DEVICE_REQUEST_H

#include "core/request.h"

namespace ostraxi::devices {

// Sends the request minor_opcode with the device id byte of device_id and
// reads the reply with all its data. False when the request failed (the
// error went through Xlib's error handling) or the data could not be
// stored (it was discarded); the connection is in step either way.
bool exchange_device_request(Request& request, uint8_t minor_opcode, XID device_id, Reply& reply, ReplyData& data);

}  // namespace ostraxi::devices

#endif
