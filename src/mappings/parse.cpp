// SPDX-License-Identifier: MIT
#include "mappings/parse.h"

#include <algorithm>

#include "platform/platform.h"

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
