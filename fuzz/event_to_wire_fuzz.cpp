// SPDX-License-Identifier: MIT
// Client events through the event-to-wire conversion, as a caller hands
// them to XSendExtensionEvent or XSendEvent: the input's first byte picks
// the extension's first event code, the second the event's type (one of
// the fifteen codes, or one past them), the rest is the XEvent's bytes. The
// wire events must fit the count the conversion announces, carry the
// extension's codes and MORE_EVENTS bits in order, and convert back into
// well-formed events; the one-event form Xlib's hook uses must stand alone.
#include "fuzz_support.h"
#include "support/event_checks.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    fuzz::InputReader reader(bytes, size);
    const int first_event = fuzz::first_event_from(reader.u8());
    const int type = first_event + reader.u8() % 16;
    XEvent e;
    std::memset(&e, 0, sizeof e);
    std::memcpy(&e, reader.rest(), std::min(reader.remaining(), sizeof e));
    e.type = type;

    int count = 0;
    const std::vector<uint8_t> wire = test::encode(fuzz::kChecks, first_event, e, count);
    const int rel = type - first_event;
    fuzz::check((count > 0) == (rel >= events::kDeviceKeyPress && rel <= events::kChangeDeviceNotify),
                "exactly the deliverable events are converted");
    if (count == 0)
        return 0;
    fuzz::check((wire[0] & 0x7F) == type, "the first wire event has the event's type");

    XEvent saved;
    std::memset(&saved, 0, sizeof saved);
    for (const XEvent& back : test::convert_all(fuzz::kChecks, first_event, wire.data(), static_cast<size_t>(count), saved))
        test::check_delivered(fuzz::kChecks, first_event, back);

    // The hook's form: one wire event, marked as the last.
    auto* one = static_cast<uint8_t*>(std::malloc(events::kWireEventSize));
    events::event_to_wire(first_event, e, one, 1);
    const bool pointer = rel <= events::kDeviceMotionNotify || rel == events::kProximityIn ||
                         rel == events::kProximityOut;
    fuzz::check((one[pointer ? 31 : 1] & events::kMoreEvents) == 0 || rel == events::kDeviceFocusIn ||
                    rel == events::kDeviceFocusOut,
                "the one-event form is marked as the last");
    std::free(one);
    return 0;
}
