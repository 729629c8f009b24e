// ListInputDevices: the server's input devices with their classes and
// names, in one block the caller releases with XFreeDeviceList.
#include "core/xlib.h"

#include "core/request.h"
#include "devices/parse.h"

extern "C" XDeviceInfo* XListInputDevices(Display* dpy, int* ndevices)
{
    using namespace ostraxi;
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return nullptr;
    if (!request.start(minor::ListInputDevices, 1))
        return nullptr;

    Reply reply;
    if (!request.await_reply(reply, false))
        return nullptr;
    const unsigned count = reply.u8(8);
    *ndevices = static_cast<int>(count);
    if (count == 0) {
        request.discard(size_t{reply.length()} * 4);
        return nullptr;
    }
    ReplyData data = request.read_data(reply);
    if (!data.complete())
        return nullptr;
    devices::Parsed<XDeviceInfo> list = devices::parse_device_list(count, data.view());
    // Data that does not describe the devices it counts describes none.
    if (list.status == devices::ParseStatus::kMalformed)
        *ndevices = 0;
    return list.block;
}

extern "C" void XFreeDeviceList(XDeviceInfo* list)
{
    if (list)
        XFree(list);
}
