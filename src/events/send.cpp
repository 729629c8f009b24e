// SPDX-License-Identifier: MIT
// Sending an extension event to a window: the client event is converted to
// its wire events, which travel in a SendExtensionEvent request with the
// event classes of the selection it is meant for.
#include "core/request.h"
#include "events/convert.h"

namespace ostraxi {
namespace {

static_assert(sizeof(xEvent) == events::kWireEventSize);

// Words of one wire event.
constexpr size_t kWireEventWords = events::kWireEventSize / 4;

}  // namespace
}  // namespace ostraxi

extern "C" Status XSendExtensionEvent(Display* dpy, XDevice* device, Window destination, Bool propagate,
                                      int event_count, XEventClass* event_list, XEvent* event)
{
    using namespace ostraxi;
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    // Nothing can be sent without an event, a device, or a usable list of
    // classes: 0, as for an event that cannot be converted.
    if (!event || !device || event_count < 0 || (event_count > 0 && !event_list))
        return 0;

    // The library's own conversion serves the extension's events; any other
    // type is refused, and no converter of another form is called. The wire
    // events are written on the stack: sending allocates nothing.
    const int first_event = request.codes()->first_event;
    const int count = events::wire_event_count(first_event, *event);
    if (count == 0)
        return _XUnknownNativeEvent(dpy, event, nullptr);
    uint8_t wire[events::kMaxWireEvents * events::kWireEventSize];
    events::event_to_wire(first_event, *event, wire, count);

    const size_t event_words = kWireEventWords * static_cast<size_t>(count);
    if (!request.start(minor::SendExtensionEvent, 4, event_words + static_cast<size_t>(event_count)))
        return 0;
    request.put32(4, static_cast<uint32_t>(destination));
    request.put8(8, device_id_byte(device->device_id));
    request.put8(9, static_cast<uint8_t>(propagate));
    request.put16(10, static_cast<uint16_t>(event_count));
    request.put8(12, static_cast<uint8_t>(count));
    request.append(wire, events::kWireEventSize * static_cast<size_t>(count));
    request.append_card32(event_list, static_cast<size_t>(event_count));
    return 1;
}
