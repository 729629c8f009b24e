// SPDX-License-Identifier: MIT
// The ListDeviceProperties reply: the 16-bit count in the head, the atoms
// in the data.
#include "devices/parse.h"
#include "fuzz_support.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const fuzz::ReplyInput input(bytes, size);
    const unsigned count = input.head.u16(8);
    const Parsed<Atom> atoms = devices::parse_property_list(count, input.data);
    if (atoms.status != ParseStatus::kBuilt) {
        fuzz::check(!atoms.block, "a list only when built");
        fuzz::check(atoms.status != ParseStatus::kEmpty || count == 0, "empty only for a count of 0");
        fuzz::check(atoms.status != ParseStatus::kMalformed || size_t{count} * 4 > input.data.size(),
                    "malformed only when the data holds fewer atoms");
        return 0;
    }
    fuzz::check(count > 0 && size_t{count} * 4 <= input.data.size(), "only atoms the data holds");
    fuzz::touch(atoms.block, size_t{count} * sizeof(Atom));
    for (unsigned i = 0; i < count; ++i)
        fuzz::check(atoms.block[i] == wire::get32(input.data.data() + 4 * size_t{i}), "atoms are the reply's, widened");
    XFree(atoms.block);
    return 0;
}
