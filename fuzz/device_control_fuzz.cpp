// The GetDeviceControl reply data, for the control the caller asked for:
// the input's first four bytes are that control number, the rest is the
// reply data.
#include <algorithm>

#include "config/parse.h"
#include "fuzz_support.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    fuzz::InputReader reader(bytes, size);
    const int control = static_cast<int>(reader.u32());
    const ByteView data(reader.rest(), reader.remaining());
    XDeviceControl* state = config::parse_device_control(data, control);
    if (!state)
        return 0;
    fuzz::check(static_cast<int>(state->control) == control, "the state is of the control asked for");
    if (control == DEVICE_RESOLUTION) {
        const auto* r = reinterpret_cast<const XDeviceResolutionState*>(state);
        fuzz::touch(r, sizeof *r);
        fuzz::check(r->length == sizeof(XDeviceResolutionState), "length is the record's size");
        fuzz::check(r->num_valuators >= 0 && size_t(r->num_valuators) * 12 <= data.size(),
                    "only values the data holds");
        const size_t n = static_cast<size_t>(r->num_valuators) * sizeof(int);
        fuzz::touch(r->resolutions, n);
        fuzz::touch(r->min_resolutions, n);
        fuzz::touch(r->max_resolutions, n);
    } else {
        fuzz::check(state->length >= static_cast<int>(config::kDeviceControlHeadBytes), "length covers the head");
        fuzz::touch(state, std::max(sizeof(XDeviceControl), static_cast<size_t>(state->length)));
    }
    XFreeDeviceControl(state);
    return 0;
}
