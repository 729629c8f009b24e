// SPDX-License-Identifier: MIT
// ListInputDevices: the server's input devices with their classes and
// names, in one block the caller releases with XFreeDeviceList.
#include "core/xlib.h"

#include "core/request.h"
#include "devices/parse.h"

extern "C" XDeviceInfo* XListInputDevices(Display* dpy, int* ndevices)
{
    using namespace ostraxi;
    // Whatever the cause, no list comes with a count of 0: callers loop
    // over the count.
    *ndevices = 0;
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return nullptr;
    request.start(minor::ListInputDevices, 1);

    Reply reply;
    if (!request.await_reply(reply, false))
        return nullptr;
    const unsigned count = reply.u8(8);
    if (count == 0) {
        request.discard(size_t{reply.length()} * 4);
        return nullptr;
    }
    ReplyData data = request.read_data(reply);
    if (!data.complete())
        return nullptr;
    Parsed<XDeviceInfo> list = devices::parse_device_list(count, data.view());
    if (list.block)
        *ndevices = static_cast<int>(count);
    return list.block;
}

extern "C" void XFreeDeviceList(XDeviceInfo* list)
{
    if (list)
        XFree(list);
}
