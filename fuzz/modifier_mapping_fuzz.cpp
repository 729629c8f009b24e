// SPDX-License-Identifier: MIT
// The GetDeviceModifierMapping reply: bit 0 of the input's first byte says
// whether the reply data could be stored, then the reply head with the
// keys per modifier in byte 8, then the table. A caller indexes 8 rows of
// max_keypermod keycodes; every one must be there.
#include "fuzz_support.h"
#include "mappings/mappings.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    const bool kept = (bytes[0] & 1) != 0;
    const fuzz::ReplyInput input(bytes + 1, size - 1);
    XModifierKeymap* keymap = mappings::parse_modifier_mapping(input.head.view(), input.data, kept).block;
    fuzz::check(keymap != nullptr, "a record whenever memory suffices");
    fuzz::check(keymap->max_keypermod == input.head.u8(8), "keys per modifier are the reply's");
    if (!kept) {
        fuzz::check(keymap->modifiermap == nullptr, "no table without the data");
    } else {
        fuzz::check(keymap->modifiermap != nullptr, "a table whenever the data was kept");
        const size_t indexed = 8 * static_cast<size_t>(keymap->max_keypermod);
        fuzz::touch(keymap->modifiermap, std::max(indexed, input.data.size()));
        if (!input.data.empty())
            fuzz::check(std::memcmp(keymap->modifiermap, input.data.data(), input.data.size()) == 0,
                        "the table is the reply's");
        for (size_t i = input.data.size(); i < indexed; ++i)
            fuzz::check(keymap->modifiermap[i] == 0, "keycodes the reply did not carry are 0");
    }
    XFreeModifiermap(keymap);
    return 0;
}
