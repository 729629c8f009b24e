// SPDX-License-Identifier: MIT
// QueryDeviceState: the keys and buttons that are down on an open device
// and what its valuators read, in one block the caller releases with
// XFreeDeviceState.
#include "core/xlib.h"

#include "core/request.h"
#include "devices/parse.h"

extern "C" XDeviceState* XQueryDeviceState(Display* dpy, XDevice* device)
{
    using namespace ostraxi;
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return refused_result<XDeviceState>();
    request.start_device(minor::QueryDeviceState, 2, device->device_id);
    Reply reply;
    if (!request.await_reply(reply, false))
        return nullptr;
    // The state of a device with keys, buttons and a few valuators fits on
    // the stack: only the result takes a block.
    uint8_t small[256];
    const ReplyData data = request.read_data(reply, small, sizeof small);
    if (!data.complete())
        return nullptr;
    return devices::parse_device_state(device->device_id, reply.u8(8), data.view()).block;
}
