// SPDX-License-Identifier: MIT
// The device requests: the server's input devices with their classes and
// names (ListInputDevices), the handle of an open device with the event
// base of each of its classes (OpenDevice, CloseDevice), and the keys,
// buttons and valuators of an open device (QueryDeviceState), and the
// properties through which a device's driver is configured (listed,
// changed, deleted and read). Their reply data is read by devices/parse.
#include "core/xlib.h"

#include <algorithm>
#include <cstdint>

#include "core/request.h"
#include "devices/parse.h"

using namespace ostraxi;
using namespace ostraxi::requests;

namespace {

// The list a reply's data holds, count elements long by its head, parsed;
// *returned is set to the count once the list is built. An empty list has
// no data: whatever a server sends with one is read past, so that the
// connection stays in step.
template <class T, class Parse>
T* read_list(Request& request, const Reply& reply, unsigned count, int* returned, Parse parse)
{
    if (count == 0) {
        request.discard(size_t{reply.length()} * 4);
        return nullptr;
    }
    ReplyData data = request.read_data(reply);
    if (!data.complete())
        return nullptr;
    Parsed<T> list = parse(data.view());
    if (list.block)
        *returned = static_cast<int>(count);
    return list.block;
}

}  // namespace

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
    return read_list<XDeviceInfo>(request, reply, count, ndevices,
                                  [count](ByteView data) { return devices::parse_device_list(count, data); });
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

extern "C" Atom* XListDeviceProperties(Display* dpy, XDevice* dev, int* nprops_return)
{
    // Whatever the cause, no list comes with a count of 0.
    *nprops_return = 0;
    Request request(dpy, kListDeviceProperties.level);
    if (!request.passed())
        return refused_result<Atom>();
    Reply reply;
    if (!request.ask<kListDeviceProperties>({dev->device_id}, reply))
        return nullptr;
    const unsigned count = reply.u16(8);
    return read_list<Atom>(request, reply, count, nprops_return,
                           [count](ByteView data) { return devices::parse_property_list(count, data); });
}

extern "C" int XChangeDeviceProperty(Display* dpy, XDevice* dev, Atom property, Atom type, int format, int mode,
                                     const unsigned char* data, int nelements)
{
    Request request(dpy, kChangeDeviceProperty8.level);
    if (!request.passed())
        return NoSuchExtension;
    if ((format != 8 && format != 16 && format != 32) ||
        (mode != PropModeReplace && mode != PropModePrepend && mode != PropModeAppend))
        return BadValue;
    // The items must fit the 16-bit length field; big requests are not
    // used for them (a device property is small).
    const Values<kChangeDeviceProperty8> fields = {property, type, dev->device_id, format, mode};
    const Body items = {.list = data, .count = nelements};
    if (format == 8)
        return request.write<kChangeDeviceProperty8>(fields, items);
    if (format == 16)
        return request.write<kChangeDeviceProperty16>(fields, items);
    return request.write<kChangeDeviceProperty32>(fields, items);
}

extern "C" int XDeleteDeviceProperty(Display* dpy, XDevice* dev, Atom property)
{
    return send_request<kDeleteDeviceProperty>(dpy, {property, dev->device_id});
}

extern "C" Status XGetDeviceProperty(Display* dpy, XDevice* dev, Atom property, long offset, long length,
                                     Bool delete_property, Atom req_type, Atom* actual_type_return,
                                     int* actual_format_return, unsigned long* nitems_return,
                                     unsigned long* bytes_after_return, unsigned char** prop_return)
{
    // Whatever the cause, no value comes with 0 items.
    *actual_type_return = None;
    *actual_format_return = 0;
    *nitems_return = 0;
    *bytes_after_return = 0;
    *prop_return = nullptr;
    Request request(dpy, kGetDeviceProperty.level);
    if (!request.passed())
        return NoSuchExtension;
    // The wire's unit counts are 32-bit. An offset the field cannot carry
    // would read another part of the value; a length past it only asks for
    // all there is.
    constexpr uint64_t max_units = 0xFFFFFFFFu;
    if (offset < 0 || length < 0 || static_cast<uint64_t>(offset) > max_units)
        return BadValue;
    const uint64_t units = std::min<uint64_t>(static_cast<uint64_t>(length), max_units);
    Reply reply;
    if (!request.ask<kGetDeviceProperty>(
            {property, req_type, offset, units, dev->device_id, delete_property ? 1 : 0}, reply))
        return 1;
    // The whole reply is read whatever its counts say, so that the
    // connection stays in step; the parser reads only what it holds.
    ReplyData data = request.read_data(reply);
    if (!data.complete())
        return BadAlloc;
    devices::PropertyValue value;
    Parsed<unsigned char> items = devices::parse_property_value(reply.view(), data.view(), req_type, value);
    switch (items.status) {
    case ParseStatus::kMalformed:
        return BadImplementation;
    case ParseStatus::kNoMemory:
        return BadAlloc;
    default:
        break;
    }
    *actual_type_return = value.type;
    *actual_format_return = value.format;
    *nitems_return = value.nitems;
    *bytes_after_return = value.bytes_after;
    *prop_return = items.block;
    return Success;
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
