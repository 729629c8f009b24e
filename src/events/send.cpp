// Sending an extension event to a window: the client event is converted to
// its wire events, which travel in a SendExtensionEvent request with the
// event classes of the selection it is meant for.
#include "core/request.h"
#include "events/convert.h"
#include "events/hooks.h"
#include "platform/platform.h"

namespace ostraxi {
namespace {

static_assert(sizeof(xEvent) == events::kWireEventSize);

// Words of one wire event.
constexpr size_t kWireEventWords = events::kWireEventSize / 4;

// The block of wire events the converter hands over, released on leaving.
struct WireEvents {
    xEvent* block = nullptr;
    int count = 0;
    ~WireEvents() { platform::release(block); }
};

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

    // The library's own converter serves the extension's events; any other
    // type is refused by it, and no converter of another form is called.
    WireEvents wire;
    const Status status = XInputEventToWire(dpy, event, &wire.block, &wire.count);
    if (status == 0)
        return 0;

    const size_t event_words = kWireEventWords * static_cast<size_t>(wire.count);
    if (!request.start(minor::SendExtensionEvent, 4, event_words + static_cast<size_t>(event_count)))
        return 0;
    request.put32(4, static_cast<uint32_t>(destination));
    request.put8(8, device_id_byte(device->device_id));
    request.put8(9, static_cast<uint8_t>(propagate));
    request.put16(10, static_cast<uint16_t>(event_count));
    request.put8(12, static_cast<uint8_t>(wire.count));
    request.append(wire.block, events::kWireEventSize * static_cast<size_t>(wire.count));
    request.append_card32(event_list, static_cast<size_t>(event_count));
    return status;
}
