// QueryDeviceState: the keys and buttons that are down on an open device
// and what its valuators read, in one block the caller releases with
// XFreeDeviceState.
#include "core/xlib.h"

#include "core/request.h"
#include "devices/device_request.h"
#include "devices/parse.h"

extern "C" XDeviceState* XQueryDeviceState(Display* dpy, XDevice* device)
{
    using namespace ostraxi;
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return refused_result<XDeviceState>();
    Reply reply;
    ReplyData data;
    if (!devices::exchange_device_request(request, minor::QueryDeviceState, device->device_id, reply, data))
        return nullptr;
    return devices::parse_device_state(device->device_id, reply.u8(8), data.view()).block;
}
