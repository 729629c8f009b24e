// SPDX-License-Identifier: MIT
// The ListInputDevices reply: the device count in byte 8 of the head, the
// device records, class records and names in the data. Every record of a
// built list is walked as a caller walks it, by num_classes and length
// (tests/support/result_checks.h).
#include "devices/parse.h"
#include "fuzz_support.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const fuzz::ReplyInput input(bytes, size);
    const unsigned count = input.head.u8(8);
    const Parsed<XDeviceInfo> parsed = devices::parse_device_list(count, input.data);
    fuzz::check((parsed.block != nullptr) == (parsed.status == ParseStatus::kBuilt),
                "a block exactly when built");
    if (!parsed.block)
        return 0;
    test::walk_device_list(fuzz::kChecks, parsed.block, static_cast<int>(count));
    XFreeDeviceList(parsed.block);
    return 0;
}
