// SPDX-License-Identifier: MIT
// The QueryDeviceState reply: the record count in byte 8 of the head and
// the state records in the data. A built state is walked as a caller
// walks it, by num_classes and length.
#include "devices/parse.h"
#include "fuzz_support.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const fuzz::ReplyInput input(bytes, size);
    const unsigned num_classes = input.head.u8(8);
    const XID id = input.head.u32(12);
    const Parsed<XDeviceState> parsed = devices::parse_device_state(id, num_classes, input.data);
    fuzz::check((parsed.block != nullptr) == (parsed.status == ParseStatus::kBuilt),
                "a block exactly when built");
    if (!parsed.block)
        return 0;
    const XDeviceState& state = *parsed.block;
    fuzz::check(state.device_id == id, "the state names the device asked for");
    fuzz::check(state.num_classes >= 0 && state.num_classes <= static_cast<int>(num_classes),
                "no more records than the reply counts");
    test::walk_device_state(fuzz::kChecks, &state);
    XFreeDeviceState(parsed.block);
    return 0;
}
