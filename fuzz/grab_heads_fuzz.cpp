// SPDX-License-Identifier: MIT
// The replies whose answer lies in the head alone, of any length the
// caller hands over: the status of GrabDevice and the mapping requests,
// the focus of GetDeviceFocus and the keysyms per keycode of
// GetDeviceKeyMapping. A field the head does not hold reads as 0.
#include "fuzz_support.h"
#include "core/request.h"
#include "grabs/grabs.h"
#include "mappings/mappings.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // The head in a block of its own size, so that a read past it is caught.
    auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(copy, bytes, size);
    const ByteView head(copy, size);
    auto field8 = [&](size_t offset) -> unsigned { return head.contains(offset, 1) ? copy[offset] : 0; };
    auto field32 = [&](size_t offset) -> unsigned long {
        return head.contains(offset, 4) ? wire::get32(copy + offset) : 0;
    };
    fuzz::check(parse_status(head) == static_cast<int>(field8(8)), "status is byte 8");
    fuzz::check(mappings::parse_syms_per_code(head) == static_cast<int>(field8(8)), "keysyms per keycode is byte 8");
    const grabs::DeviceFocus focus = grabs::parse_device_focus(head);
    fuzz::check(focus.focus == field32(8) && focus.time == field32(12) &&
                    focus.revert_to == static_cast<int>(field8(16)),
                "focus, time and revert-to are the head's");
    std::free(copy);
    return 0;
}
