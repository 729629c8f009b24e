// SPDX-License-Identifier: MIT
// Reading and moving the input focus of an extension device.
#include "core/xlib.h"

#include "core/request.h"
#include "grabs/parse.h"

using namespace ostraxi;

extern "C" int XGetDeviceFocus(Display* dpy, XDevice* dev, Window* focus, int* revert_to, Time* time)
{
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    request.start_device(minor::GetDeviceFocus, 2, dev->device_id);

    // Without a reply there is no focus to report: the caller's variables
    // get the values of "no focus" rather than keeping whatever they held,
    // since callers read them after every return of Success.
    grabs::DeviceFocus result = {None, RevertToNone, CurrentTime};
    Reply reply;
    if (request.await_reply(reply, true))
        result = grabs::parse_device_focus(reply.view());
    *focus = result.focus;
    *revert_to = result.revert_to;
    *time = result.time;
    return Success;
}

extern "C" int XSetDeviceFocus(Display* dpy, XDevice* dev, Window focus, int revert_to, Time time)
{
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    request.start(minor::SetDeviceFocus, 4);
    request.put32(4, static_cast<uint32_t>(focus));
    request.put32(8, static_cast<uint32_t>(time));
    request.put8(12, static_cast<uint8_t>(revert_to));
    request.put8(13, device_id_byte(dev->device_id));
    return Success;
}
