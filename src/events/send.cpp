// SPDX-License-Identifier: MIT
// Sending an extension event to a window: the client event is converted to
// its wire events, which travel in a SendExtensionEvent request with the
// event classes of the selection it is meant for.
#include "core/request.h"
#include "events/convert.h"
#include "events/hooks.h"

namespace ostraxi {
namespace {

static_assert(sizeof(xEvent) == events::kWireEventSize);

}  // namespace
}  // namespace ostraxi

extern "C" Status XSendExtensionEvent(Display* dpy, XDevice* device, Window destination, Bool propagate,
                                      int event_count, XEventClass* event_list, XEvent* event)
{
    using namespace ostraxi;
    Request request(dpy, requests::kSendExtensionEvent.level);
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
    const int count = wire_event_count_on(dpy, first_event, *event);
    if (count == 0)
        return _XUnknownNativeEvent(dpy, event, nullptr);
    uint8_t wire[events::kMaxWireEvents * events::kWireEventSize];
    events::event_to_wire(first_event, *event, wire, count);

    return request.write<requests::kSendExtensionEvent>(
        {destination, device->device_id, propagate, count},
        {wire, events::kWireEventSize * static_cast<size_t>(count), event_list, event_count});
}
