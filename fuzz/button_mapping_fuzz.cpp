// SPDX-License-Identifier: MIT
// The GetDeviceButtonMapping reply: the input's first two bytes are the
// size of the caller's map (the block the map is copied into is exactly
// that long), then the reply head with the map's length in byte 8, then
// the map.
#include "fuzz_support.h"
#include "mappings/mappings.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 2)
        return 0;
    const unsigned nmap = bytes[0] | (unsigned{bytes[1]} << 8);
    const fuzz::ReplyInput input(bytes + 2, size - 2);
    auto* map = static_cast<unsigned char*>(std::malloc(nmap + 1));
    std::memset(map, 0xA5, nmap + 1);
    const int buttons = mappings::parse_button_mapping(input.head.view(), input.data, map, nmap);
    fuzz::check(buttons >= 0 && buttons <= input.head.u8(8) && size_t(buttons) <= input.data.size(),
                "no more buttons than the reply counts and carries");
    const size_t copied = std::min<size_t>(size_t(buttons), nmap);
    if (copied > 0)
        fuzz::check(std::memcmp(map, input.data.data(), copied) == 0, "the map is the reply's");
    for (size_t i = copied; i <= nmap; ++i)
        fuzz::check(map[i] == 0xA5, "nothing past the copied buttons is written");
    std::free(map);
    return 0;
}
