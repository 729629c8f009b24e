// SPDX-License-Identifier: MIT
// The GetDeviceControl reply data, for the control the caller asked for:
// the input's first four bytes are that control number, the rest is the
// reply data.
#include "config/parse.h"
#include "fuzz_support.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    fuzz::InputReader reader(bytes, size);
    const int control = static_cast<int>(reader.u32());
    const ByteView data(reader.rest(), reader.remaining());
    XDeviceControl* state = config::parse_device_control(data, control).block;
    if (!state)
        return 0;
    test::walk_control(fuzz::kChecks, state, control);
    if (control == DEVICE_RESOLUTION) {
        const auto* r = reinterpret_cast<const XDeviceResolutionState*>(state);
        fuzz::check(size_t(r->num_valuators) * 12 <= data.size(), "only values the data holds");
    } else {
        fuzz::check(state->length >= static_cast<int>(config::kDeviceControlHeadBytes), "length covers the head");
    }
    XFreeDeviceControl(state);
    return 0;
}
