// SPDX-License-Identifier: MIT
// Reading and changing the keysyms bound to an extension device's keycodes.
#include "core/xlib.h"

#include "core/request.h"
#include "mappings/parse.h"

using namespace ostraxi;

extern "C" KeySym* XGetDeviceKeyMapping(Display* dpy, XDevice* dev,
#if NeedWidePrototypes
                                        unsigned int first,
#else
                                        KeyCode first,
#endif
                                        int keycount, int* syms_per_code)
{
    // Whatever the cause, no list comes with a row length of 0: callers
    // loop over it.
    *syms_per_code = 0;
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return refused_result<KeySym>();
    // The caller indexes keycount rows of the result; a count the request's
    // byte cannot carry would ask the server for fewer.
    if (!fits_byte(keycount))
        return nullptr;
    request.start_device(minor::GetDeviceKeyMapping, 2, dev->device_id);
    request.put8(5, static_cast<uint8_t>(first));
    request.put8(6, static_cast<uint8_t>(keycount));

    Reply reply;
    if (!request.await_reply(reply, false))
        return nullptr;
    if (reply.length() == 0)
        return nullptr;
    ReplyData data = request.read_data(reply);
    if (!data.complete())
        return nullptr;
    KeySym* keysyms = mappings::parse_key_mapping(reply.view(), data.view(), static_cast<unsigned int>(keycount)).block;
    if (keysyms)
        *syms_per_code = mappings::parse_syms_per_code(reply.view());
    return keysyms;
}

extern "C" int XChangeDeviceKeyMapping(Display* dpy, XDevice* dev, int first, int syms_per_code, KeySym* keysyms,
                                       int count)
{
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    // The request says how many keysyms follow only through these two
    // bytes; values they cannot hold would make it disagree with its data.
    if (!fits_byte(syms_per_code) || !fits_byte(count))
        return BadValue;
    const size_t nsyms = static_cast<size_t>(count) * static_cast<size_t>(syms_per_code);
    if (nsyms > 0 && !keysyms)
        return BadValue;
    request.start_device(minor::ChangeDeviceKeyMapping, 2, dev->device_id, nsyms);
    request.put8(5, static_cast<uint8_t>(first));
    request.put8(6, static_cast<uint8_t>(syms_per_code));
    request.put8(7, static_cast<uint8_t>(count));
    request.append_card32(keysyms, nsyms);
    return Success;
}
