// SPDX-License-Identifier: MIT
// Event-to-wire conversion: a client event record of the extension becomes
// its wire events, the event itself first, then the continuation events
// that carry what does not fit in it (valuators, key and button bits).
// XSendExtensionEvent, the conversion's one request, sends them to a
// window.
#include <algorithm>

#include "core/display.h"
#include "core/request.h"
#include "core/wire.h"
#include "events/convert.h"
#include "events/records.h"
#include "platform/platform.h"

namespace ostraxi::events {
namespace {

constexpr int kBitBytes = 32;
constexpr int kBitsInStateEvent = 32;

// Offsets of the device id byte, whose bit 7 says that more wire events
// follow.
constexpr size_t kPointerDeviceIdOffset = 31;
constexpr size_t kDeviceIdOffset = 1;

// The wire events of one client event, written into a zeroed block of at
// most capacity events. Each appended event marks the one before it with
// MORE_EVENTS; an event that would not fit is not written, and the one
// before it stays the last.
class WireBlock {
public:
    WireBlock(uint8_t* out, int capacity, size_t first_device_id_offset)
        : out_(out), capacity_(capacity), more_offset_(first_device_id_offset)
    {
        std::memset(out_, 0, kWireEventSize * static_cast<size_t>(capacity_));
    }

    uint8_t* first() { return out_; }

    // The next continuation event (its device id byte at offset 1), or
    // nullptr when the block is full.
    uint8_t* append()
    {
        if (written_ >= capacity_)
            return nullptr;
        uint8_t* previous = out_ + kWireEventSize * static_cast<size_t>(written_ - 1);
        previous[more_offset_] |= kMoreEvents;
        more_offset_ = kDeviceIdOffset;
        return out_ + kWireEventSize * static_cast<size_t>(written_++);
    }

private:
    uint8_t* out_;
    int capacity_;
    int written_ = 1;
    size_t more_offset_;
};

uint8_t detail_of(const XDeviceKeyEvent& r) { return static_cast<uint8_t>(r.keycode); }
uint8_t detail_of(const XDeviceButtonEvent& r) { return static_cast<uint8_t>(r.button); }
uint8_t detail_of(const XDeviceMotionEvent& r) { return static_cast<uint8_t>(r.is_hint); }
uint8_t detail_of(const XProximityNotifyEvent&) { return 0; }

// A key, button, motion or proximity event: the deviceKeyButtonPointer
// event, then always a DeviceValuator with its axes.
template <class Record>
void encode_pointer_event(int first_event, const XEvent& re, uint8_t* out, int capacity)
{
    const auto r = load<Record>(&re);
    WireBlock block(out, capacity, kPointerDeviceIdOffset);
    uint8_t* w = block.first();
    w[0] = static_cast<uint8_t>(r.type);
    w[1] = detail_of(r);
    wire::put32(w + 4, static_cast<uint32_t>(r.time));
    wire::put32(w + 8, static_cast<uint32_t>(r.root));
    wire::put32(w + 12, static_cast<uint32_t>(r.window));
    wire::put32(w + 16, static_cast<uint32_t>(r.subwindow));
    wire::put16(w + 20, static_cast<uint16_t>(r.x_root));
    wire::put16(w + 22, static_cast<uint16_t>(r.y_root));
    wire::put16(w + 24, static_cast<uint16_t>(r.x));
    wire::put16(w + 26, static_cast<uint16_t>(r.y));
    wire::put16(w + 28, static_cast<uint16_t>(r.state));
    w[30] = static_cast<uint8_t>(r.same_screen);
    w[31] = wire_device_id(r.deviceid);

    uint8_t* v = block.append();
    if (!v)
        return;
    v[0] = static_cast<uint8_t>(first_event + kDeviceValuator);
    v[1] = wire_device_id(r.deviceid);
    wire::put16(v + 4, static_cast<uint16_t>(r.device_state));
    v[6] = r.axes_count;
    v[7] = r.first_axis;
    const int n = std::min<int>(r.axes_count, kAxisSlots);
    for (int i = 0; i < n; ++i)
        wire::put32(v + 8 + 4 * i, static_cast<uint32_t>(r.axis_data[i]));
}

// Focus, mapping, change-device, presence and property events are whole
// in one wire event.
void encode_single_event(int rel, const XEvent& re, uint8_t* out, int capacity)
{
    WireBlock block(out, capacity, kDeviceIdOffset);
    uint8_t* w = block.first();
    w[0] = static_cast<uint8_t>(re.type);
    switch (rel) {
    case kDeviceFocusIn:
    case kDeviceFocusOut: {
        const auto r = load<XDeviceFocusChangeEvent>(&re);
        w[1] = static_cast<uint8_t>(r.detail);
        wire::put32(w + 4, static_cast<uint32_t>(r.time));
        wire::put32(w + 8, static_cast<uint32_t>(r.window));
        w[12] = static_cast<uint8_t>(r.mode);
        w[13] = wire_device_id(r.deviceid);
        break;
    }
    case kDeviceMappingNotify: {
        const auto r = load<XDeviceMappingEvent>(&re);
        w[1] = wire_device_id(r.deviceid);
        w[4] = static_cast<uint8_t>(r.request);
        w[5] = static_cast<uint8_t>(r.first_keycode);
        w[6] = static_cast<uint8_t>(r.count);
        wire::put32(w + 8, static_cast<uint32_t>(r.time));
        break;
    }
    case kChangeDeviceNotify: {
        const auto r = load<XChangeDeviceNotifyEvent>(&re);
        w[1] = wire_device_id(r.deviceid);
        wire::put32(w + 4, static_cast<uint32_t>(r.time));
        w[8] = static_cast<uint8_t>(r.request);
        break;
    }
    // The presence and property events carry no more-events bit: their
    // device id is the whole byte.
    case kDevicePresenceNotify: {
        const auto r = load<XDevicePresenceNotifyEvent>(&re);
        wire::put32(w + 4, static_cast<uint32_t>(r.time));
        w[8] = static_cast<uint8_t>(r.devchange);
        w[9] = static_cast<uint8_t>(r.deviceid);
        wire::put16(w + 10, static_cast<uint16_t>(r.control));
        break;
    }
    default: {  // kDevicePropertyNotify
        const auto r = load<XDevicePropertyNotifyEvent>(&re);
        w[1] = static_cast<uint8_t>(r.state);
        wire::put32(w + 4, static_cast<uint32_t>(r.time));
        wire::put32(w + 8, static_cast<uint32_t>(r.atom));
        w[31] = static_cast<uint8_t>(r.deviceid);
        break;
    }
    }
}

// Whether a status record needs a continuation event of its own: more
// than 32 keys or buttons, more than three valuators.
bool needs_continuation(const char* record, uint8_t record_class)
{
    switch (record_class) {
    case KeyClass: {
        const auto key = load<XKeyStatus>(record);
        return key.num_keys > kBitsInStateEvent;
    }
    case ButtonClass: {
        const auto button = load<XButtonStatus>(record);
        return button.num_buttons > kBitsInStateEvent;
    }
    case ValuatorClass: {
        const auto valuator = load<XValuatorStatus>(record);
        return valuator.num_valuators > kStateValuators;
    }
    default:
        return false;
    }
}

int state_event_count(const XDeviceStateNotifyEvent& r)
{
    int count = 1;
    StatusRecordWalk walk(r.data, r.num_classes);
    size_t offset;
    uint8_t cls;
    while (walk.next(offset, cls)) {
        if (needs_continuation(r.data + offset, cls))
            ++count;
    }
    return count;
}

// Key or button bits: the first four bytes ride in the state event, the
// rest (when there are more than 32) in a DeviceKeystateNotify or
// DeviceButtonstateNotify.
void encode_bits(WireBlock& block, uint8_t* state, int first_event, int rel, uint8_t id, short count,
                 const char* bits, size_t count_offset, size_t bits_offset)
{
    state[count_offset] = static_cast<uint8_t>(count);
    std::memcpy(state + bits_offset, bits, 4);
    if (count <= kBitsInStateEvent)
        return;
    if (uint8_t* c = block.append()) {
        c[0] = static_cast<uint8_t>(first_event + rel);
        c[1] = id;
        std::memcpy(c + 4, bits + 4, kBitBytes - 4);
    }
}

void encode_state_event(int first_event, const XEvent& re, uint8_t* out, int capacity)
{
    const auto r = load<XDeviceStateNotifyEvent>(&re);
    const uint8_t id = wire_device_id(r.deviceid);
    WireBlock block(out, capacity, kDeviceIdOffset);
    uint8_t* w = block.first();
    w[0] = static_cast<uint8_t>(r.type);
    w[1] = id;
    wire::put32(w + 4, static_cast<uint32_t>(r.time));

    uint8_t reported = 0;
    StatusRecordWalk walk(r.data, r.num_classes);
    size_t offset;
    uint8_t cls;
    while (walk.next(offset, cls)) {
        const char* record = r.data + offset;
        switch (cls) {
        case KeyClass: {
            const auto key = load<XKeyStatus>(record);
            reported |= 1u << KeyClass;
            encode_bits(block, w, first_event, kDeviceKeystateNotify, id, key.num_keys, key.keys, 8, 16);
            break;
        }
        case ButtonClass: {
            const auto button = load<XButtonStatus>(record);
            reported |= 1u << ButtonClass;
            encode_bits(block, w, first_event, kDeviceButtonstateNotify, id, button.num_buttons,
                        button.buttons, 9, 12);
            break;
        }
        case ValuatorClass: {
            const auto valuator = load<XValuatorStatus>(record);
            reported |= 1u << ValuatorClass;
            // The valuator mode is not sent: bits 6 and 7 stay clear.
            const int n = valuator.num_valuators;
            const int here = std::min(n, kStateValuators);
            w[10] = static_cast<uint8_t>(here);
            for (int i = 0; i < here; ++i)
                wire::put32(w + 20 + 4 * i, static_cast<uint32_t>(valuator.valuators[i]));
            if (n <= kStateValuators)
                break;
            if (uint8_t* c = block.append()) {
                c[0] = static_cast<uint8_t>(first_event + kDeviceValuator);
                c[1] = id;
                c[6] = static_cast<uint8_t>(n - kStateValuators);
                c[7] = kStateValuators;
                const int carried = std::min(n, kValuatorStatusSlots) - kStateValuators;
                for (int i = 0; i < carried; ++i)
                    wire::put32(c + 8 + 4 * i, static_cast<uint32_t>(valuator.valuators[kStateValuators + i]));
            }
            break;
        }
        default:
            break;
        }
    }
    w[11] = reported;
}

}  // namespace

int wire_event_count(int first_event, const XEvent& re)
{
    switch (relative_number(first_event, re.type & 0x7F)) {
    case kDeviceKeyPress:
    case kDeviceKeyRelease:
    case kDeviceButtonPress:
    case kDeviceButtonRelease:
    case kDeviceMotionNotify:
    case kProximityIn:
    case kProximityOut:
        return 2;
    case kDeviceFocusIn:
    case kDeviceFocusOut:
    case kDeviceMappingNotify:
    case kChangeDeviceNotify:
    case kDevicePresenceNotify:
    case kDevicePropertyNotify:
        return 1;
    case kDeviceStateNotify:
        return state_event_count(load<XDeviceStateNotifyEvent>(&re));
    default:
        return 0;
    }
}

void event_to_wire(int first_event, const XEvent& re, uint8_t* out, int count)
{
    if (count <= 0)
        return;
    const int rel = relative_number(first_event, re.type & 0x7F);
    switch (rel) {
    case kDeviceKeyPress:
    case kDeviceKeyRelease:
        encode_pointer_event<XDeviceKeyEvent>(first_event, re, out, count);
        break;
    case kDeviceButtonPress:
    case kDeviceButtonRelease:
        encode_pointer_event<XDeviceButtonEvent>(first_event, re, out, count);
        break;
    case kDeviceMotionNotify:
        encode_pointer_event<XDeviceMotionEvent>(first_event, re, out, count);
        break;
    case kProximityIn:
    case kProximityOut:
        encode_pointer_event<XProximityNotifyEvent>(first_event, re, out, count);
        break;
    case kDeviceStateNotify:
        encode_state_event(first_event, re, out, count);
        break;
    case kDeviceFocusIn:
    case kDeviceFocusOut:
    case kDeviceMappingNotify:
    case kChangeDeviceNotify:
    case kDevicePresenceNotify:
    case kDevicePropertyNotify:
        encode_single_event(rel, re, out, count);
        break;
    default:
        std::memset(out, 0, kWireEventSize * static_cast<size_t>(count));
        break;
    }
}

}  // namespace ostraxi::events

namespace ostraxi {
namespace {

// The extension's first event code on the display, or -1 when the display
// has no entry with codes. Only looks the display up: the converters run
// with the display locked.
int first_event_of(Display* dpy)
{
    XExtDisplayInfo* entry = lookup_display(dpy);
    return entry && entry->codes ? entry->codes->first_event : -1;
}

}  // namespace

int wire_event_count_on(Display* dpy, int first_event, const XEvent& re)
{
    if (events::relative_number(first_event, re.type & 0x7F) >= kEventCount) {
        const DisplayData* data = data_of(lookup_display(dpy));
        if (!data || !(data->passing_levels() & (1u << kLevel1_4)))
            return 0;
    }
    return events::wire_event_count(first_event, re);
}

Status event_to_wire_block(Display* dpy, XEvent* re, xEvent** event, int* count)
{
    const int first_event = first_event_of(dpy);
    const int n = first_event < 0 ? 0 : wire_event_count_on(dpy, first_event, *re);
    if (n == 0)
        return _XUnknownNativeEvent(dpy, re, nullptr);
    *count = n;
    auto* block = static_cast<uint8_t*>(platform::allocate(events::kWireEventSize * static_cast<size_t>(n)));
    if (!block)
        return _XUnknownNativeEvent(dpy, re, nullptr);
    events::event_to_wire(first_event, *re, block, n);
    *event = reinterpret_cast<xEvent*>(block);
    return 1;
}

Status event_to_wire_hook(Display* dpy, XEvent* re, xEvent* event)
{
    // Xlib's XSendEvent has room for one wire event: the event itself,
    // marked as the last, without the continuations that would carry its
    // valuators or its remaining key and button bits.
    const int first_event = first_event_of(dpy);
    if (first_event < 0 || wire_event_count_on(dpy, first_event, *re) == 0)
        return _XUnknownNativeEvent(dpy, re, event);
    events::event_to_wire(first_event, *re, reinterpret_cast<uint8_t*>(event), 1);
    return 1;
}

}  // namespace ostraxi

// ---- Sending an extension event to a window ----

// The client event is converted to its wire events, which travel in a
// SendExtensionEvent request with the event classes of the selection it is
// meant for.
static_assert(sizeof(xEvent) == ostraxi::events::kWireEventSize);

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
