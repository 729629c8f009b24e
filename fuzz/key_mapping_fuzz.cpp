// SPDX-License-Identifier: MIT
// The GetDeviceKeyMapping reply: the input's first byte is the caller's
// key count (the request carries it in one byte), then the reply head with
// the keysyms per keycode in byte 8, then the keysyms. The caller indexes
// keycount rows of keysyms-per-keycode entries; every one must be there.
#include "fuzz_support.h"
#include "mappings/mappings.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned keycount = bytes[0];
    const fuzz::ReplyInput input(bytes + 1, size - 1);
    KeySym* keysyms = mappings::parse_key_mapping(input.head.view(), input.data, keycount).block;
    if (!keysyms) {
        fuzz::check(input.data.size() < 4, "refused only without a keysym");
        return 0;
    }
    const size_t carried = input.data.size() / 4;
    const size_t indexed = size_t{keycount} * static_cast<size_t>(mappings::parse_syms_per_code(input.head.view()));
    // Every entry is read, so a block shorter than the rows is caught.
    for (size_t i = 0; i < std::max(carried, indexed); ++i) {
        const KeySym expected = i < carried ? wire::get32(input.data.data() + 4 * i) : NoSymbol;
        fuzz::check(keysyms[i] == expected, "keysyms are the reply's, then NoSymbol");
    }
    XFree(keysyms);
    return 0;
}
