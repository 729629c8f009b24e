// SPDX-License-Identifier: MIT
// Reading and setting the keycodes that act as an extension device's eight
// modifiers.
#include "core/xlib.h"

#include "core/request.h"
#include "core/status.h"
#include "mappings/parse.h"

using namespace ostraxi;

extern "C" XModifierKeymap* XGetDeviceModifierMapping(Display* dpy, XDevice* dev)
{
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return refused_result<XModifierKeymap>();
    request.start_device(minor::GetDeviceModifierMapping, 2, dev->device_id);

    Reply reply;
    if (!request.await_reply(reply, false))
        return nullptr;
    ReplyData data = request.read_data(reply);
    return mappings::parse_modifier_mapping(reply.view(), data.view(), data.complete()).block;
}

extern "C" int XSetDeviceModifierMapping(Display* dpy, XDevice* dev, XModifierKeymap* modmap)
{
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    if (!modmap)
        return MappingFailed;
    // The keys-per-modifier byte is the only count of the table that
    // follows; a value it cannot hold is not sent, nor a missing table.
    const int keys_per_modifier = modmap->max_keypermod;
    if (!fits_byte(keys_per_modifier) || (keys_per_modifier > 0 && !modmap->modifiermap))
        return MappingFailed;
    const size_t table_bytes = 8 * static_cast<size_t>(keys_per_modifier);
    uint8_t* table = request.start_in_place(minor::SetDeviceModifierMapping, 2, table_bytes);
    if (!table)
        return MappingFailed;
    request.put_device(dev->device_id);
    request.put8(5, static_cast<uint8_t>(keys_per_modifier));
    if (table_bytes > 0)
        std::memcpy(table, modmap->modifiermap, table_bytes);

    // A failed reply leaves the mapping unchanged as far as the caller can
    // tell: it is reported as a failure, never as MappingSuccess.
    return await_status(request, MappingFailed);
}
