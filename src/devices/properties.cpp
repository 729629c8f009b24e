// SPDX-License-Identifier: MIT
// Device properties: listing, changing, deleting and reading the
// properties through which a device's driver is configured.
#include "core/xlib.h"

#include <algorithm>
#include <cstdint>

#include "core/request.h"
#include "devices/parse.h"

using namespace ostraxi;

namespace {

// The fixed part of ChangeDeviceProperty, in words.
constexpr size_t kChangeWords = 5;
// The wire's unit counts of GetDeviceProperty are 32-bit.
constexpr uint64_t kMaxUnits = 0xFFFFFFFFu;

}  // namespace

extern "C" Atom* XListDeviceProperties(Display* dpy, XDevice* dev, int* nprops_return)
{
    // Whatever the cause, no list comes with a count of 0.
    *nprops_return = 0;
    Request request(dpy, kLevel1_5);
    if (!request.passed())
        return refused_result<Atom>();
    request.start(minor::ListDeviceProperties, 2);
    request.put8(4, device_id_byte(dev->device_id));

    Reply reply;
    if (!request.await_reply(reply, false))
        return nullptr;
    const unsigned count = reply.u16(8);
    if (count == 0) {
        request.discard(size_t{reply.length()} * 4);
        return nullptr;
    }
    ReplyData data = request.read_data(reply);
    if (!data.complete())
        return nullptr;
    Parsed<Atom> atoms = devices::parse_property_list(count, data.view());
    if (atoms.block)
        *nprops_return = static_cast<int>(count);
    return atoms.block;
}

extern "C" int XChangeDeviceProperty(Display* dpy, XDevice* dev, Atom property, Atom type, int format, int mode,
                                     const unsigned char* data, int nelements)
{
    Request request(dpy, kLevel1_5);
    if (!request.passed())
        return NoSuchExtension;
    if ((format != 8 && format != 16 && format != 32) ||
        (mode != PropModeReplace && mode != PropModePrepend && mode != PropModeAppend) || nelements < 0 ||
        (nelements > 0 && !data))
        return BadValue;
    // The items must fit the 16-bit length field; big requests are not
    // used for them (a device property is small). A count past what the
    // field could ever hold is refused before it is multiplied.
    const size_t count = static_cast<size_t>(nelements);
    if (count > 4 * kMaxRequestWords)
        return BadLength;
    const size_t wire_bytes = count * static_cast<size_t>(format / 8);
    if (!request.start(minor::ChangeDeviceProperty, kChangeWords, wire::words(wire_bytes)))
        return BadLength;
    request.put32(4, static_cast<uint32_t>(property));
    request.put32(8, static_cast<uint32_t>(type));
    request.put8(12, device_id_byte(dev->device_id));
    request.put8(13, static_cast<uint8_t>(format));
    request.put8(14, static_cast<uint8_t>(mode));
    request.put32(16, static_cast<uint32_t>(count));
    // Items of 8 and 16 bits lie in memory as the wire carries them (in the
    // client's byte order); those of 32 are longs, each cut to 32 bits.
    if (format == 32)
        request.append_card32(reinterpret_cast<const unsigned long*>(data), count);
    else
        request.append(data, wire_bytes);
    return Success;
}

extern "C" int XDeleteDeviceProperty(Display* dpy, XDevice* dev, Atom property)
{
    Request request(dpy, kLevel1_5);
    if (!request.passed())
        return NoSuchExtension;
    request.start(minor::DeleteDeviceProperty, 3);
    request.put32(4, static_cast<uint32_t>(property));
    request.put8(8, device_id_byte(dev->device_id));
    return Success;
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
    Request request(dpy, kLevel1_5);
    if (!request.passed())
        return NoSuchExtension;
    // An offset the 32-bit field cannot carry would read another part of
    // the value; a length past it only asks for all there is.
    if (offset < 0 || length < 0 || static_cast<uint64_t>(offset) > kMaxUnits)
        return BadValue;
    request.start(minor::GetDeviceProperty, 6);
    request.put32(4, static_cast<uint32_t>(property));
    request.put32(8, static_cast<uint32_t>(req_type));
    request.put32(12, static_cast<uint32_t>(offset));
    request.put32(16, static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(length), kMaxUnits)));
    request.put8(20, device_id_byte(dev->device_id));
    request.put8(21, delete_property ? 1 : 0);

    Reply reply;
    if (!request.await_reply(reply, false))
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
