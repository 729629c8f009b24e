// SPDX-License-Identifier: MIT
// Reply parsers of the grab and focus requests. They are pure
// functions over the bytes the server sent (the 32-byte reply head and the
// reply data), with no I/O, so that tests and fuzz targets can drive them
// without a connection. Results handed to callers are built with
// platform::allocate.
#ifndef OSTRAXI_GRABS_PARSE_H
#define OSTRAXI_GRABS_PARSE_H

#include "core/xlib.h"
#include "core/wire.h"

namespace ostraxi::grabs {

// The three values of a GetDeviceFocus reply head.
struct DeviceFocus {
    Window focus;
    int revert_to;
    Time time;
};
DeviceFocus parse_device_focus(ByteView head);

}  // namespace ostraxi::grabs

#endif
