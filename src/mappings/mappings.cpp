// SPDX-License-Identifier: MIT
// The mapping requests of an extension device: the keysyms bound to its
// keycodes (GetDeviceKeyMapping, ChangeDeviceKeyMapping), the keycodes
// that act as its eight modifiers (GetDeviceModifierMapping,
// SetDeviceModifierMapping) and the map from its physical to its logical
// buttons (GetDeviceButtonMapping, SetDeviceButtonMapping); then the
// parsers that read their replies (declared in mappings/mappings.h).
#include "core/xlib.h"

#include <algorithm>

#include "core/request.h"
#include "mappings/mappings.h"
#include "platform/platform.h"

using namespace ostraxi;
using namespace ostraxi::requests;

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
    Request request(dpy, kGetDeviceKeyMapping.level);
    if (!request.passed())
        return refused_result<KeySym>();
    // The caller indexes keycount rows of the result; a count the request's
    // byte cannot carry would ask the server for fewer.
    if (!fits_byte(keycount))
        return nullptr;
    Reply reply;
    if (!request.ask<kGetDeviceKeyMapping>({dev->device_id, first, keycount}, reply))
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
    Request request(dpy, kChangeDeviceKeyMapping.level);
    if (!request.passed())
        return NoSuchExtension;
    // The request says how many keysyms follow only through these two
    // bytes; values they cannot hold would make it disagree with its data.
    // At most 255 rows of 255 fit the length field.
    if (!fits_byte(syms_per_code) || !fits_byte(count))
        return BadValue;
    return request.send<kChangeDeviceKeyMapping>({dev->device_id, first, syms_per_code, count},
                                                 {.list = keysyms, .count = int64_t{count} * syms_per_code});
}

extern "C" XModifierKeymap* XGetDeviceModifierMapping(Display* dpy, XDevice* dev)
{
    Request request(dpy, kGetDeviceModifierMapping.level);
    if (!request.passed())
        return refused_result<XModifierKeymap>();
    Reply reply;
    if (!request.ask<kGetDeviceModifierMapping>({dev->device_id}, reply))
        return nullptr;
    ReplyData data = request.read_data(reply);
    return mappings::parse_modifier_mapping(reply.view(), data.view(), data.complete()).block;
}

extern "C" int XSetDeviceModifierMapping(Display* dpy, XDevice* dev, XModifierKeymap* modmap)
{
    Request request(dpy, kSetDeviceModifierMapping.level);
    if (!request.passed())
        return NoSuchExtension;
    if (!modmap)
        return MappingFailed;
    // The keys-per-modifier byte is the only count of the table that
    // follows; a value it cannot hold is not sent. A failed reply leaves
    // the mapping unchanged as far as the caller can tell: it is reported
    // as a failure, never as MappingSuccess.
    const int keys_per_modifier = modmap->max_keypermod;
    if (!fits_byte(keys_per_modifier))
        return MappingFailed;
    return request.send<kSetDeviceModifierMapping>(
        {dev->device_id, keys_per_modifier}, {.list = modmap->modifiermap, .count = 8 * int64_t{keys_per_modifier}});
}

extern "C" int XGetDeviceButtonMapping(Display* dpy, XDevice* dev, unsigned char map[], unsigned int nmap)
{
    Request request(dpy, kGetDeviceButtonMapping.level);
    if (!request.passed())
        return NoSuchExtension;
    // No room to copy into: the failure result, with nothing sent.
    if (nmap > 0 && !map)
        return 0;
    Reply reply;
    if (!request.ask<kGetDeviceButtonMapping>({dev->device_id}, reply))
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
    // The map-length byte is the only count of the map that follows; a
    // length it cannot hold is not sent, nor a map that is not there.
    return send_request<kSetDeviceButtonMapping>(dpy, {dev->device_id}, {.list = map, .count = nmap});
}

// ---- The parsers of the three replies ----

namespace ostraxi::mappings {
namespace {

// The count byte of the three replies' heads.
constexpr size_t kCountByteOffset = 8;

}  // namespace

int parse_syms_per_code(ByteView head) { return head.byte_at(kCountByteOffset); }

Parsed<KeySym> parse_key_mapping(ByteView head, ByteView data, unsigned int keycount)
{
    const size_t carried = data.size() / 4;
    if (carried == 0)
        return {nullptr, ParseStatus::kEmpty};
    SizeSum indexed;
    indexed.add(keycount, static_cast<size_t>(parse_syms_per_code(head)));
    const size_t count = indexed.ok() ? std::max(carried, indexed.total()) : carried;
    SizeSum size;
    size.add(count, sizeof(KeySym));
    if (!size.ok())
        return {nullptr, ParseStatus::kMalformed};
    auto* keysyms = static_cast<KeySym*>(platform::allocate(size.total()));
    if (!keysyms)
        return {nullptr, ParseStatus::kNoMemory};
    WireReader reader(data);
    for (size_t i = 0; i < carried; ++i)
        keysyms[i] = reader.u32();
    for (size_t i = carried; i < count; ++i)
        keysyms[i] = NoSymbol;
    return {keysyms, ParseStatus::kBuilt};
}

Parsed<XModifierKeymap> parse_modifier_mapping(ByteView head, ByteView data, bool data_kept)
{
    auto* keymap = static_cast<XModifierKeymap*>(platform::allocate(sizeof(XModifierKeymap)));
    if (!keymap)
        return {nullptr, ParseStatus::kNoMemory};
    keymap->max_keypermod = head.byte_at(kCountByteOffset);
    keymap->modifiermap = nullptr;
    if (!data_kept)
        return {keymap, ParseStatus::kBuilt};

    // Eight modifiers of max_keypermod keycodes each, however little data
    // the reply carried; never an empty block, so that a null table always
    // means that memory ran short.
    const size_t indexed = 8 * static_cast<size_t>(keymap->max_keypermod);
    const size_t size = std::max({data.size(), indexed, size_t{1}});
    auto* table = static_cast<KeyCode*>(platform::allocate(size));
    if (!table)
        return {keymap, ParseStatus::kBuilt};
    if (!data.empty())
        std::memcpy(table, data.data(), data.size());
    std::memset(table + data.size(), 0, size - data.size());
    keymap->modifiermap = table;
    return {keymap, ParseStatus::kBuilt};
}

int parse_button_mapping(ByteView head, ByteView data, unsigned char* map, unsigned int nmap)
{
    const size_t buttons = std::min<size_t>(head.byte_at(kCountByteOffset), data.size());
    const size_t copied = std::min<size_t>(buttons, nmap);
    if (copied > 0)
        std::memcpy(map, data.data(), copied);
    return static_cast<int>(buttons);
}

}  // namespace ostraxi::mappings
