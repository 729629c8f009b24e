// SPDX-License-Identifier: MIT
// OpenDevice and CloseDevice: the handle of an open device, with the event
// base the server assigned to each of its input classes.
#include "core/xlib.h"

#include "core/request.h"
#include "devices/device_request.h"
#include "devices/parse.h"

extern "C" XDevice* XOpenDevice(Display* dpy, XID id)
{
    using namespace ostraxi;
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return refused_result<XDevice>();
    Reply reply;
    ReplyData data;
    if (!devices::exchange_device_request(request, minor::OpenDevice, id, reply, data))
        return nullptr;
    // The handle carries the id the request named: the caller's, cut to
    // the one byte the wire has room for.
    return devices::parse_open_device(device_id_byte(id), reply.u8(8), data.view()).block;
}

extern "C" int XCloseDevice(Display* dpy, XDevice* device)
{
    using namespace ostraxi;
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    request.start_device(minor::CloseDevice, 2, device->device_id);
    XFree(device);
    return Success;
}
