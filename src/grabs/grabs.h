// SPDX-License-Identifier: MIT
// The reply parser of the focus request (grabs/grabs.cpp): a pure function
// over the 32-byte reply head, with no I/O, so that tests and fuzz targets
// can drive it without a connection. (A grab's reply is its status byte,
// read by parse_status.)
#ifndef OSTRAXI_GRABS_GRABS_H
#define OSTRAXI_GRABS_GRABS_H

#include "core/xlib.h"
#include "core/wire.h"

namespace ostraxi::grabs {

// The three values of a GetDeviceFocus reply head.
struct DeviceFocus {
    Window focus;
    int revert_to;
    Time time;
};
inline DeviceFocus parse_device_focus(ByteView head)
{
    DeviceFocus result;
    result.focus = head.card32_at(8);
    result.time = head.card32_at(12);
    result.revert_to = head.byte_at(16);
    return result;
}

}  // namespace ostraxi::grabs

#endif
