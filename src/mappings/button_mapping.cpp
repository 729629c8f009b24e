// SPDX-License-Identifier: MIT
// Reading and setting the map from an extension device's physical to its
// logical buttons.
#include "core/xlib.h"

#include <algorithm>

#include "core/request.h"
#include "core/status.h"
#include "mappings/parse.h"

using namespace ostraxi;

extern "C" int XGetDeviceButtonMapping(Display* dpy, XDevice* dev, unsigned char map[], unsigned int nmap)
{
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    // No room to copy into: the failure result, with nothing sent.
    if (nmap > 0 && !map)
        return 0;
    request.start_device(minor::GetDeviceButtonMapping, 2, dev->device_id);

    Reply reply;
    if (!request.await_reply(reply, false))
        return 0;
    // Any map of the protocol's form fits the scratch area; whatever a
    // longer reply carries past it is read and dropped, so the connection
    // stays in step.
    uint8_t scratch[mappings::kButtonMapScratch];
    const size_t carried = size_t{reply.length()} * 4;
    const size_t kept = std::min(carried, sizeof scratch);
    if (kept > 0)
        _XRead(dpy, reinterpret_cast<char*>(scratch), static_cast<long>(kept));
    request.discard(carried - kept);
    return mappings::parse_button_mapping(reply.view(), ByteView(scratch, kept), map, nmap);
}

extern "C" int XSetDeviceButtonMapping(Display* dpy, XDevice* dev, unsigned char map[], int nmap)
{
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    // The map-length byte is the only count of the map that follows; a
    // length it cannot hold is not sent, nor a map that is not there.
    if (!fits_byte(nmap) || (nmap > 0 && !map))
        return MappingFailed;
    const size_t nbytes = static_cast<size_t>(nmap);
    request.start_device(minor::SetDeviceButtonMapping, 2, dev->device_id, wire::words(nbytes));
    request.put8(5, static_cast<uint8_t>(nmap));
    if (nbytes > 0)
        request.append(map, nbytes);

    return await_status(request, MappingFailed);
}
