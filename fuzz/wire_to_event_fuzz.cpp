// SPDX-License-Identifier: MIT
// Sequences of wire events through the wire-to-event conversion, as Xlib
// feeds them from one connection: the input's first byte picks the
// extension's first event code, the second says whether the saved event
// starts zeroed (as a display's record does) or as the next 192 bytes of
// the input, and the rest is cut into 32-byte wire events. Every delivered
// event from a zeroed start is checked and sent round through
// event-to-wire; from an arbitrary saved event only memory safety is
// expected.
#include "fuzz_support.h"
#include "support/event_checks.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    fuzz::InputReader reader(bytes, size);
    const int first_event = fuzz::first_event_from(reader.u8());
    const bool arbitrary_saved = (reader.u8() & 1) != 0;
    XEvent saved;
    std::memset(&saved, 0, sizeof saved);
    const uint8_t* rest = reader.rest();
    size_t left = reader.remaining();
    if (arbitrary_saved) {
        const size_t n = std::min(left, sizeof saved);
        std::memcpy(&saved, rest, n);
        rest += n;
        left -= n;
    }
    // Whole wire events only, each in a block of its own, so that a read
    // past its 32 bytes is caught.
    const size_t count = left / events::kWireEventSize;
    std::vector<XEvent> delivered;
    for (size_t i = 0; i < count; ++i) {
        auto* wire = static_cast<uint8_t*>(std::malloc(events::kWireEventSize));
        std::memcpy(wire, rest + events::kWireEventSize * i, events::kWireEventSize);
        std::vector<XEvent> out = test::convert_all(fuzz::kChecks, first_event, wire, 1, saved);
        std::free(wire);
        delivered.insert(delivered.end(), out.begin(), out.end());
    }
    if (arbitrary_saved)
        return 0;
    for (const XEvent& e : delivered) {
        test::check_delivered(fuzz::kChecks, first_event, e);
        test::check_round_trip(fuzz::kChecks, first_event, e);
    }
    return 0;
}
