// SPDX-License-Identifier: MIT
// The device requests: the server's input devices with their classes and
// names (ListInputDevices), the handle of an open device with the event
// base of each of its classes (OpenDevice, CloseDevice), and the keys,
// buttons and valuators of an open device (QueryDeviceState). Their reply
// data is read by devices/parse.
#include "core/xlib.h"

#include "core/request.h"
#include "devices/parse.h"

using namespace ostraxi;
using namespace ostraxi::requests;

extern "C" XDeviceInfo* XListInputDevices(Display* dpy, int* ndevices)
{
    // Whatever the cause, no list comes with a count of 0: callers loop
    // over the count.
    *ndevices = 0;
    Request request(dpy, kListInputDevices.level);
    if (!request.passed())
        return nullptr;
    Reply reply;
    if (!request.ask<kListInputDevices>({}, reply))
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

extern "C" XDevice* XOpenDevice(Display* dpy, XID id)
{
    Request request(dpy, kOpenDevice.level);
    if (!request.passed())
        return refused_result<XDevice>();
    Reply reply;
    if (!request.ask<kOpenDevice>({id}, reply))
        return nullptr;
    const ReplyData data = request.read_data(reply);
    if (!data.complete())
        return nullptr;
    // The handle carries the id the request named: the caller's, cut to
    // the one byte the wire has room for.
    return devices::parse_open_device(device_id_byte(id), reply.u8(8), data.view()).block;
}

extern "C" int XCloseDevice(Display* dpy, XDevice* device)
{
    const int result = send_request<kCloseDevice>(dpy, {device->device_id});
    if (result == Success)
        XFree(device);
    return result;
}

extern "C" XDeviceState* XQueryDeviceState(Display* dpy, XDevice* device)
{
    Request request(dpy, kQueryDeviceState.level);
    if (!request.passed())
        return refused_result<XDeviceState>();
    Reply reply;
    if (!request.ask<kQueryDeviceState>({device->device_id}, reply))
        return nullptr;
    // The state of a device with keys, buttons and a few valuators fits on
    // the stack: only the result takes a block.
    uint8_t small[256];
    const ReplyData data = request.read_data(reply, small, sizeof small);
    if (!data.complete())
        return nullptr;
    return devices::parse_device_state(device->device_id, reply.u8(8), data.view()).block;
}

// The release routine shared by the state, control, feedback and motion
// results: one routine under four exported names, passing its argument on
// to XFree unchanged.
extern "C" {

void XFreeDeviceState(XDeviceState* state) { XFree(state); }

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattribute-alias"
#endif
void XFreeDeviceControl(XDeviceControl* control) __attribute__((alias("XFreeDeviceState")));
void XFreeFeedbackList(XFeedbackState* list) __attribute__((alias("XFreeDeviceState")));
void XFreeDeviceMotionEvents(XDeviceTimeCoord* events) __attribute__((alias("XFreeDeviceState")));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}
