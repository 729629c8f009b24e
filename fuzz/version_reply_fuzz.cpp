// SPDX-License-Identifier: MIT
// The GetExtensionVersion reply head: present always, the version numbers
// only when the extension is there.
#include "core/request.h"
#include "fuzz_support.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const fuzz::ReplyInput input(bytes, size);
    XExtensionVersion version;
    version.present = -1;
    version.major_version = -1;
    version.minor_version = -1;
    parse_extension_version(input.head, version);
    fuzz::check(version.present == input.head.u8(12), "present is the reply's byte");
    if (!version.present)
        fuzz::check(version.major_version == -1 && version.minor_version == -1,
                    "an absent extension leaves the version untouched");
    else
        fuzz::check(static_cast<uint16_t>(version.major_version) == input.head.u16(8) &&
                        static_cast<uint16_t>(version.minor_version) == input.head.u16(10),
                    "the version numbers are the reply's");
    return 0;
}
