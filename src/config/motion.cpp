// SPDX-License-Identifier: MIT
// Motion history: the valuator motion of a device between two server
// times (GetDeviceMotionEvents).
#include "core/xlib.h"

#include "config/parse.h"
#include "core/request.h"

using namespace ostraxi;

extern "C" XDeviceTimeCoord* XGetDeviceMotionEvents(Display* dpy, XDevice* device, Time start, Time stop,
                                                    int* nEvents, int* mode, int* axis_count)
{
    // Whatever the cause, no history comes with an event count of 0:
    // callers loop over the count.
    *nEvents = 0;
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return refused_result<XDeviceTimeCoord>();
    request.start(minor::GetDeviceMotionEvents, 4);
    request.put32(4, static_cast<uint32_t>(start));
    request.put32(8, static_cast<uint32_t>(stop));
    request.put8(12, device_id_byte(device->device_id));

    Reply reply;
    if (!request.await_reply(reply, false))
        return nullptr;
    const unsigned axes = reply.u8(12);
    const uint32_t events = reply.u32(8);
    *axis_count = static_cast<int>(axes);
    *mode = reply.u8(13);
    if (events == 0) {
        // An empty history has no data; whatever a server sends with one
        // is read past, so that the connection stays in step.
        request.discard(size_t{reply.length()} * 4);
        return nullptr;
    }
    const ReplyData data = request.read_data(reply);
    if (!data.complete())
        return nullptr;
    XDeviceTimeCoord* history = config::parse_motion_history(data.view(), events, axes).block;
    if (history)
        *nEvents = static_cast<int>(events);
    return history;
}
