// SPDX-License-Identifier: MIT
// The GetDeviceMotionEvents reply: the event count (32 bits at offset 8)
// and the axis count (byte 12) in the head, the entries in the data.
#include "config/parse.h"
#include "fuzz_support.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const fuzz::ReplyInput input(bytes, size);
    const uint32_t events = input.head.u32(8);
    const unsigned axes = input.head.u8(12);
    XDeviceTimeCoord* history = config::parse_motion_history(input.data, events, axes).block;
    if (!history)
        return 0;
    fuzz::check(size_t{events} * 4 * (1 + axes) <= input.data.size(), "only entries the data holds");
    test::walk_history(fuzz::kChecks, history, static_cast<int>(events), static_cast<int>(axes));
    XFreeDeviceMotionEvents(history);
    return 0;
}
