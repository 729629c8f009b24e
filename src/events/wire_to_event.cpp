// Wire-to-event conversion: the extension's fifteen wire events become
// client event records. Events that travel as several wire events are
// assembled in the display's saved event: the first wire event resets and
// fills it, DeviceValuator, DeviceKeystateNotify and DeviceButtonstateNotify
// add to it, and the MORE_EVENTS bit says whether pieces follow.
#include <algorithm>
#include <cstddef>

#include "core/display.h"
#include "core/wire.h"
#include "events/convert.h"
#include "events/hooks.h"
#include "events/records.h"
#include "platform/platform.h"

namespace ostraxi::events {

int CountBits(unsigned int value)
{
    // HAKMEM item 169: sums of bits in groups of three, then in groups of
    // six, folded by the remainder modulo 63.
    const uint32_t v = value;
    const uint32_t t = v - ((v >> 1) & 033333333333u) - ((v >> 2) & 011111111111u);
    return static_cast<int>(((t + (t >> 3)) & 030707070707u) % 63);
}

namespace {

static_assert(sizeof(XDeviceKeyEvent) <= sizeof(XEvent));
static_assert(sizeof(XDeviceButtonEvent) <= sizeof(XEvent));
static_assert(sizeof(XDeviceMotionEvent) <= sizeof(XEvent));
static_assert(sizeof(XProximityNotifyEvent) <= sizeof(XEvent));
static_assert(sizeof(XDeviceFocusChangeEvent) <= sizeof(XEvent));
static_assert(sizeof(XDeviceStateNotifyEvent) <= sizeof(XEvent));
static_assert(sizeof(XDeviceMappingEvent) <= sizeof(XEvent));
static_assert(sizeof(XChangeDeviceNotifyEvent) <= sizeof(XEvent));

uint8_t device_id(uint8_t byte) { return byte & 0x7F; }
bool more_events(uint8_t byte) { return (byte & kMoreEvents) != 0; }

int relative_number(int first_event, int type) { return type - first_event; }

void reset(XEvent& saved, int type, bool sent, unsigned long serial, Display* dpy)
{
    std::memset(&saved, 0, sizeof saved);
    saved.xany.type = type;
    saved.xany.serial = serial;
    saved.xany.send_event = sent ? True : False;
    saved.xany.display = dpy;
}

// The detail byte: the key code, the button number, the hint flag; a
// proximity event has no use for it.
void set_detail(XDeviceKeyEvent& r, uint8_t detail) { r.keycode = detail; }
void set_detail(XDeviceButtonEvent& r, uint8_t detail) { r.button = detail; }
void set_detail(XDeviceMotionEvent& r, uint8_t detail) { r.is_hint = static_cast<char>(detail); }
void set_detail(XProximityNotifyEvent&, uint8_t) {}

// The deviceKeyButtonPointer fields every key, button, motion and
// proximity record has.
template <class Record>
void start_pointer_event(XEvent& saved, const uint8_t* w)
{
    auto r = load<Record>(&saved);
    r.time = wire::get32(w + 4);
    r.root = wire::get32(w + 8);
    r.window = wire::get32(w + 12);
    r.subwindow = wire::get32(w + 16);
    r.x_root = wire::get_s16(w + 20);
    r.y_root = wire::get_s16(w + 22);
    r.x = wire::get_s16(w + 24);
    r.y = wire::get_s16(w + 26);
    r.state = wire::get16(w + 28);
    r.same_screen = w[30];
    r.deviceid = device_id(w[31]);
    set_detail(r, w[1]);
    store(&saved, r);
}

// A DeviceValuator's values added to a key, button, motion or proximity
// event. Entries past the ones carried keep what they held.
template <class Record>
void add_axes(XEvent& saved, const uint8_t* w)
{
    auto r = load<Record>(&saved);
    r.device_state = wire::get16(w + 4);
    r.axes_count = w[6];
    r.first_axis = w[7];
    const int n = std::min<int>(w[6], kAxisSlots);
    for (int i = 0; i < n; ++i)
        r.axis_data[i] = wire::get_s32(w + 8 + 4 * i);
    store(&saved, r);
}

// The four header fields of a record, from the freshly reset saved event.
template <class Record>
Record with_header(const XEvent& saved)
{
    Record r;
    std::memset(&r, 0, sizeof r);
    r.type = saved.xany.type;
    r.serial = saved.xany.serial;
    r.send_event = saved.xany.send_event;
    r.display = saved.xany.display;
    return r;
}

// Focus, mapping and change-device events are whole in one wire event:
// the caller's event receives exactly the record's bytes; the saved event
// keeps only the header.
void deliver_single(int rel, const XEvent& saved, const uint8_t* w, XEvent& re)
{
    switch (rel) {
    case kDeviceFocusIn:
    case kDeviceFocusOut: {
        auto r = with_header<XDeviceFocusChangeEvent>(saved);
        r.window = wire::get32(w + 8);
        r.deviceid = device_id(w[13]);
        r.mode = w[12];
        r.detail = w[1];
        r.time = wire::get32(w + 4);
        store(&re, r);
        break;
    }
    case kDeviceMappingNotify: {
        auto r = with_header<XDeviceMappingEvent>(saved);
        r.window = 0;
        r.deviceid = device_id(w[1]);
        r.time = wire::get32(w + 8);
        r.request = w[4];
        r.first_keycode = w[5];
        r.count = w[6];
        store(&re, r);
        break;
    }
    default: {  // kChangeDeviceNotify
        auto r = with_header<XChangeDeviceNotifyEvent>(saved);
        r.window = 0;
        r.deviceid = device_id(w[1]);
        r.time = wire::get32(w + 4);
        r.request = w[8];
        store(&re, r);
        break;
    }
    }
}

// XKeyStatus and XButtonStatus share one layout.
static_assert(sizeof(XKeyStatus) == sizeof(XButtonStatus));
static_assert(offsetof(XKeyStatus, num_keys) == offsetof(XButtonStatus, num_buttons));
static_assert(offsetof(XKeyStatus, keys) == offsetof(XButtonStatus, buttons));

// A key or button record as the state event gives it: the count and the
// first four bytes of the bits.
XKeyStatus bit_status(uint8_t record_class, uint8_t count, const uint8_t* first_bytes)
{
    XKeyStatus status;
    std::memset(&status, 0, sizeof status);
    status.c_class = record_class;
    status.length = sizeof(XKeyStatus);
    status.num_keys = count;
    std::memcpy(status.keys, first_bytes, 4);
    return status;
}

// A DeviceStateNotify starts a state event. Its status records are built
// in class order, each only when its bit of classes_reported is set and it
// fits whole in the 64 bytes of data (keys and buttons together do not:
// the button record is then left out). num_classes counts the records
// built, so that a caller walking them never steps past them.
void start_state_event(XEvent& saved, const uint8_t* w)
{
    auto r = load<XDeviceStateNotifyEvent>(&saved);
    r.window = 0;
    r.deviceid = device_id(w[1]);
    r.time = wire::get32(w + 4);
    const uint8_t reported = w[11];
    unsigned int built = 0;
    size_t used = 0;
    auto pack = [&](uint8_t record_class, const void* record, size_t size) {
        if (!(reported & (1u << record_class)) || used + size > kStateDataSize)
            return;
        std::memcpy(r.data + used, record, size);
        used += size;
        built |= 1u << record_class;
    };

    const XKeyStatus key = bit_status(KeyClass, w[8], w + 16);
    pack(KeyClass, &key, sizeof key);
    const XKeyStatus button = bit_status(ButtonClass, w[9], w + 12);
    pack(ButtonClass, &button, sizeof button);

    XValuatorStatus valuator;
    std::memset(&valuator, 0, sizeof valuator);
    valuator.c_class = ValuatorClass;
    valuator.length = sizeof(XValuatorStatus);
    // num_valuators counts the values the record holds.
    const int n = std::min<int>(w[10], kStateValuators);
    valuator.num_valuators = static_cast<unsigned char>(n);
    valuator.mode = static_cast<unsigned char>(reported >> 6);
    for (int i = 0; i < n; ++i)
        valuator.valuators[i] = wire::get_s32(w + 20 + 4 * i);
    pack(ValuatorClass, &valuator, sizeof valuator);

    r.num_classes = CountBits(built);
    store(&saved, r);
}

// DeviceKeystateNotify and DeviceButtonstateNotify: bytes 4 to 31 of the
// key (or button) bits of the saved state event's record, which now
// covers all 256 keys (or buttons).
void add_bits(XDeviceStateNotifyEvent& r, uint8_t record_class, const uint8_t* w)
{
    const long offset = find_status_record(r.data, r.num_classes, record_class);
    if (offset < 0)
        return;
    auto status = load<XKeyStatus>(r.data + offset);
    status.num_keys = 256;
    std::memcpy(status.keys + 4, w + 4, 28);
    store(r.data + offset, status);
}

// A DeviceValuator that continues a state event: its values go after the
// ones the valuator record holds, as far as the record's six slots reach.
void add_state_valuators(XDeviceStateNotifyEvent& r, const uint8_t* w)
{
    const long offset = find_status_record(r.data, r.num_classes, ValuatorClass);
    if (offset < 0)
        return;
    auto status = load<XValuatorStatus>(r.data + offset);
    const int held = status.num_valuators;
    const int n = std::min<int>(w[6], kStateValuators);
    int added = 0;
    for (int i = 0; i < n && held + i < kValuatorStatusSlots; ++i, ++added)
        status.valuators[held + i] = wire::get_s32(w + 8 + 4 * i);
    status.num_valuators = static_cast<unsigned char>(held + added);
    store(r.data + offset, status);
}

WireOutcome deliver(const XEvent& saved, XEvent& re)
{
    std::memcpy(&re, &saved, sizeof(XEvent));
    return WireOutcome::kDeliver;
}

WireOutcome hold_unless_last(bool more, const XEvent& saved, XEvent& re)
{
    return more ? WireOutcome::kHold : deliver(saved, re);
}

// A DeviceValuator continues the saved key, button, motion, proximity or
// state event. With any other saved event (or none yet) it has nothing to
// continue and is dropped.
WireOutcome continue_with_valuators(int first_event, XEvent& saved, const uint8_t* w, XEvent& re)
{
    if (saved.xany.type == 0)
        return WireOutcome::kHold;
    switch (relative_number(first_event, saved.xany.type)) {
    case kDeviceKeyPress:
    case kDeviceKeyRelease:
        add_axes<XDeviceKeyEvent>(saved, w);
        break;
    case kDeviceButtonPress:
    case kDeviceButtonRelease:
        add_axes<XDeviceButtonEvent>(saved, w);
        break;
    case kDeviceMotionNotify:
        add_axes<XDeviceMotionEvent>(saved, w);
        break;
    case kProximityIn:
    case kProximityOut:
        add_axes<XProximityNotifyEvent>(saved, w);
        break;
    case kDeviceStateNotify: {
        auto r = load<XDeviceStateNotifyEvent>(&saved);
        add_state_valuators(r, w);
        store(&saved, r);
        break;
    }
    default:
        return WireOutcome::kHold;
    }
    return deliver(saved, re);
}

// DeviceKeystateNotify and DeviceButtonstateNotify continue a saved state
// event only; with any other saved event (or none yet) they are dropped.
WireOutcome continue_state(int first_event, int rel, XEvent& saved, const uint8_t* w, XEvent& re)
{
    if (saved.xany.type == 0 || relative_number(first_event, saved.xany.type) != kDeviceStateNotify)
        return WireOutcome::kHold;
    auto r = load<XDeviceStateNotifyEvent>(&saved);
    add_bits(r, rel == kDeviceKeystateNotify ? KeyClass : ButtonClass, w);
    store(&saved, r);
    return hold_unless_last(more_events(w[1]), saved, re);
}

}  // namespace

bool resets_saved_event(int first_event, const uint8_t* wire)
{
    const int rel = relative_number(first_event, wire[0] & 0x7F);
    return rel != kDeviceValuator && rel != kDeviceKeystateNotify && rel != kDeviceButtonstateNotify;
}

WireOutcome wire_to_event(int first_event, unsigned long serial, Display* dpy, XEvent& saved,
                          const uint8_t* w, XEvent& re)
{
    const int type = w[0] & 0x7F;
    const int rel = relative_number(first_event, type);
    if (resets_saved_event(first_event, w))
        reset(saved, type, (w[0] & kSentBit) != 0, serial, dpy);

    switch (rel) {
    case kDeviceKeyPress:
    case kDeviceKeyRelease:
        start_pointer_event<XDeviceKeyEvent>(saved, w);
        return hold_unless_last(more_events(w[31]), saved, re);
    case kDeviceButtonPress:
    case kDeviceButtonRelease:
        start_pointer_event<XDeviceButtonEvent>(saved, w);
        return hold_unless_last(more_events(w[31]), saved, re);
    case kDeviceMotionNotify:
        // A motion event reaches the caller only with the DeviceValuator
        // that follows it.
        start_pointer_event<XDeviceMotionEvent>(saved, w);
        return WireOutcome::kHold;
    case kProximityIn:
    case kProximityOut:
        start_pointer_event<XProximityNotifyEvent>(saved, w);
        return hold_unless_last(more_events(w[31]), saved, re);
    case kDeviceFocusIn:
    case kDeviceFocusOut:
    case kDeviceMappingNotify:
    case kChangeDeviceNotify:
        deliver_single(rel, saved, w, re);
        return WireOutcome::kDeliver;
    case kDeviceStateNotify:
        start_state_event(saved, w);
        return hold_unless_last(more_events(w[1]), saved, re);
    case kDeviceValuator:
        return continue_with_valuators(first_event, saved, w, re);
    case kDeviceKeystateNotify:
    case kDeviceButtonstateNotify:
        return continue_state(first_event, rel, saved, w, re);
    default:
        return WireOutcome::kUnknown;
    }
}

}  // namespace ostraxi::events

namespace ostraxi {

Bool XInputWireToEvent(Display* dpy, XEvent* re, xEvent* event)
{
    // Xlib calls this with the display locked: look the display up only.
    XExtDisplayInfo* entry = XInputLookupDisplay(dpy);
    if (!entry || !entry->codes)
        return False;
    const int first_event = entry->codes->first_event;
    const auto* wire = reinterpret_cast<const uint8_t*>(event);

    // Without the display's record there is no saved event: a scratch one
    // serves this wire event alone, so events whole in one wire event still
    // arrive and pieces of longer ones are dropped.
    XEvent scratch;
    XEvent* saved;
    if (XInputDisplayData* data = XInputDataOf(entry)) {
        saved = &data->saved_event;
    } else {
        std::memset(&scratch, 0, sizeof scratch);
        saved = &scratch;
    }

    unsigned long serial = 0;
    if (events::resets_saved_event(first_event, wire))
        serial = _XSetLastRequestRead(dpy, reinterpret_cast<xGenericReply*>(event));

    switch (events::wire_to_event(first_event, serial, dpy, *saved, wire, *re)) {
    case events::WireOutcome::kDeliver:
        return True;
    case events::WireOutcome::kUnknown:
        platform::diagnostic("XInputWireToEvent: UNKNOWN WIRE EVENT! type=%d\n", wire[0] & 0x7F);
        return False;
    case events::WireOutcome::kHold:
        break;
    }
    return False;
}

}  // namespace ostraxi
