// SPDX-License-Identifier: MIT
// Wire-to-event conversion: the extension's fifteen wire events become
// client event records. Events that travel as several wire events are
// assembled in the display's saved event: the first wire event resets and
// fills it, DeviceValuator, DeviceKeystateNotify and DeviceButtonstateNotify
// add to it, and the MORE_EVENTS bit says whether pieces follow.
#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "core/display.h"
#include "core/wire.h"
#include "events/convert.h"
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
static_assert(sizeof(XDevicePresenceNotifyEvent) <= sizeof(XEvent));
static_assert(sizeof(XDevicePropertyNotifyEvent) <= sizeof(XEvent));

bool more_events(uint8_t byte) { return (byte & kMoreEvents) != 0; }

// Whether a wire event of this number starts a client event (continuations
// add to the saved one).
bool starts_event(int rel)
{
    return rel != kDeviceValuator && rel != kDeviceKeystateNotify && rel != kDeviceButtonstateNotify;
}

// The header of the client event a wire event starts.
struct Header {
    int type;
    bool sent;
    unsigned long serial;
    Display* dpy;
};

char* bytes_of(XEvent& e) { return reinterpret_cast<char*>(&e); }

// The saved event holds only the header (for events that keep nothing for
// their continuations).
void reset(XEvent& saved, const Header& h)
{
    zero_bytes<sizeof saved>(&saved);
    saved.xany.type = h.type;
    saved.xany.serial = h.serial;
    saved.xany.send_event = h.sent ? True : False;
    saved.xany.display = h.dpy;
}

// A record of the given kind, zeroed, with the header filled in.
template <class Record>
Record with_header(const Header& h)
{
    Record r;
    std::memset(&r, 0, sizeof r);
    r.type = h.type;
    r.serial = h.serial;
    r.send_event = h.sent ? True : False;
    r.display = h.dpy;
    return r;
}

// Zeroes the saved event's bytes past a record of the given kind, so that
// the saved event is the record and zeros.
template <class Record>
inline void zero_past(XEvent& saved)
{
    zero_bytes<sizeof(XEvent) - sizeof(Record)>(bytes_of(saved) + sizeof(Record));
}

// The saved event, when its record is complete. The caller's event
// receives the record's bytes; its bytes past the record are the caller's
// (as Xlib's own converters leave them).
template <class Record>
inline WireOutcome deliver(const XEvent& saved, XEvent& re)
{
    std::memcpy(&re, &saved, sizeof(Record));
    return WireOutcome::kDeliver;
}

template <class Record>
WireOutcome hold_unless_last(bool more, const XEvent& saved, XEvent& re)
{
    return more ? WireOutcome::kHold : deliver<Record>(saved, re);
}

// The detail byte: the key code, the button number, the hint flag; a
// proximity event has no use for it.
template <class Record>
void put_detail(char* at, uint8_t detail)
{
    if constexpr (std::is_same_v<Record, XDeviceKeyEvent>)
        OSTRAXI_PUT_FIELD(at, Record, keycode, detail);
    else if constexpr (std::is_same_v<Record, XDeviceButtonEvent>)
        OSTRAXI_PUT_FIELD(at, Record, button, detail);
    else if constexpr (std::is_same_v<Record, XDeviceMotionEvent>)
        OSTRAXI_PUT_FIELD(at, Record, is_hint, detail);
}

// add_axes copies the wire's num_valuators and first_valuator, which lie
// side by side, in one go.
template <class Record>
constexpr bool has_axis_head()
{
    return offsetof(Record, first_axis) == offsetof(Record, axes_count) + 1;
}
static_assert(has_axis_head<XDeviceKeyEvent>() && has_axis_head<XDeviceButtonEvent>() &&
              has_axis_head<XDeviceMotionEvent>() && has_axis_head<XProximityNotifyEvent>());

// A key, button, motion or proximity record, written whole at the bytes
// at: zeroed (padding and axes included), then the header and the
// deviceKeyButtonPointer fields, each with its own type so that the value
// lands in the field whatever the platform's sizes and byte order. The
// serial comes last: Xlib is asked for it once every other byte is
// written, so that only at is kept across the call.
template <class Record, class SerialOf>
inline void put_pointer_record(char* at, const uint8_t* w, Display* dpy, SerialOf serial_of)
{
    zero_bytes<sizeof(Record)>(at);
    OSTRAXI_PUT_FIELD(at, Record, type, w[0] & 0x7F);
    OSTRAXI_PUT_FIELD(at, Record, send_event, (w[0] & kSentBit) != 0 ? True : False);
    OSTRAXI_PUT_FIELD(at, Record, display, dpy);
    OSTRAXI_PUT_FIELD(at, Record, time, wire::get32(w + 4));
    OSTRAXI_PUT_FIELD(at, Record, root, wire::get32(w + 8));
    OSTRAXI_PUT_FIELD(at, Record, window, wire::get32(w + 12));
    OSTRAXI_PUT_FIELD(at, Record, subwindow, wire::get32(w + 16));
    OSTRAXI_PUT_FIELD(at, Record, x_root, wire::get_s16(w + 20));
    OSTRAXI_PUT_FIELD(at, Record, y_root, wire::get_s16(w + 22));
    OSTRAXI_PUT_FIELD(at, Record, x, wire::get_s16(w + 24));
    OSTRAXI_PUT_FIELD(at, Record, y, wire::get_s16(w + 26));
    OSTRAXI_PUT_FIELD(at, Record, state, wire::get16(w + 28));
    OSTRAXI_PUT_FIELD(at, Record, deviceid, wire_device_id(w[31]));
    put_detail<Record>(at, w[1]);
    OSTRAXI_PUT_FIELD(at, Record, same_screen, w[30]);
    OSTRAXI_PUT_FIELD(at, Record, serial, serial_of());
}

// A key, button, motion or proximity event starts and becomes the saved
// event, to be continued.
template <class Record, class SerialOf>
inline void start_pointer_event(XEvent& saved, const uint8_t* w, Display* dpy,
                                                       SerialOf serial_of)
{
    zero_past<Record>(saved);
    put_pointer_record<Record>(bytes_of(saved), w, dpy, serial_of);
}

// A DeviceValuator's values added to a key, button, motion or proximity
// event, in place in the saved event. Entries past the ones carried keep
// what they held.
template <class Record>
inline void add_axes(XEvent& saved, const uint8_t* w)
{
    char* at = bytes_of(saved);
    OSTRAXI_PUT_FIELD(at, Record, device_state, wire::get16(w + 4));
    // axes_count and first_axis lie side by side (has_axis_head), as the
    // wire's num_valuators and first_valuator do.
    std::memcpy(at + offsetof(Record, axes_count), w + 6, 2);
    char* axes = at + offsetof(Record, axis_data);
    auto copy = [axes, w](int i) { std::memcpy(axes + 4 * i, w + 8 + 4 * i, 4); };
    // One jump to the count instead of a loop: most carry two values (a
    // loop costs a motion's valuator 6 instructions more, measured).
    static_assert(kAxisSlots == 6);
    switch (std::min<int>(w[6], kAxisSlots)) {
    case 6:
        copy(5);
        [[fallthrough]];
    case 5:
        copy(4);
        [[fallthrough]];
    case 4:
        copy(3);
        [[fallthrough]];
    case 3:
        copy(2);
        [[fallthrough]];
    case 2:
        copy(1);
        [[fallthrough]];
    case 1:
        copy(0);
        break;
    default:
        break;
    }
}

// Focus, mapping, change-device, presence and property events are whole
// in one wire event:
// the caller's event receives exactly the record's bytes; the saved event
// keeps only the header.
void deliver_single(int rel, const Header& h, const uint8_t* w, XEvent& re)
{
    switch (rel) {
    case kDeviceFocusIn:
    case kDeviceFocusOut: {
        auto r = with_header<XDeviceFocusChangeEvent>(h);
        r.window = wire::get32(w + 8);
        r.deviceid = wire_device_id(w[13]);
        r.mode = w[12];
        r.detail = w[1];
        r.time = wire::get32(w + 4);
        store(&re, r);
        break;
    }
    case kDeviceMappingNotify: {
        auto r = with_header<XDeviceMappingEvent>(h);
        r.window = 0;
        r.deviceid = wire_device_id(w[1]);
        r.time = wire::get32(w + 8);
        r.request = w[4];
        r.first_keycode = w[5];
        r.count = w[6];
        store(&re, r);
        break;
    }
    // The presence and property events carry no more-events bit: their
    // device id is the whole byte.
    case kDevicePresenceNotify: {
        auto r = with_header<XDevicePresenceNotifyEvent>(h);
        r.window = 0;
        r.time = wire::get32(w + 4);
        r.devchange = w[8];
        r.deviceid = w[9];
        r.control = wire::get16(w + 10);
        store(&re, r);
        break;
    }
    case kDevicePropertyNotify: {
        auto r = with_header<XDevicePropertyNotifyEvent>(h);
        r.window = 0;
        r.time = wire::get32(w + 4);
        r.deviceid = w[31];
        r.atom = wire::get32(w + 8);
        r.state = w[1];
        store(&re, r);
        break;
    }
    default: {  // kChangeDeviceNotify
        auto r = with_header<XChangeDeviceNotifyEvent>(h);
        r.window = 0;
        r.deviceid = wire_device_id(w[1]);
        r.time = wire::get32(w + 4);
        r.request = w[8];
        store(&re, r);
        break;
    }
    }
}

// Focus, mapping and change-device events: the saved event keeps only the
// header, the caller's event receives the record.
[[gnu::noinline]] WireOutcome start_single(int rel, XEvent& saved, const Header& h, const uint8_t* w, XEvent& re)
{
    reset(saved, h);
    deliver_single(rel, h, w, re);
    return WireOutcome::kDeliver;
}

// A wire event of none of the fifteen kinds: the saved event is reset, so a
// held event is lost.
[[gnu::noinline]] WireOutcome start_unknown(XEvent& saved, const Header& h)
{
    reset(saved, h);
    return WireOutcome::kUnknown;
}

// XKeyStatus and XButtonStatus share one layout.
static_assert(sizeof(XKeyStatus) == sizeof(XButtonStatus));
static_assert(offsetof(XKeyStatus, num_keys) == offsetof(XButtonStatus, num_buttons));
static_assert(offsetof(XKeyStatus, keys) == offsetof(XButtonStatus, buttons));

// A DeviceStateNotify starts a state event. Its status records are built
// in class order, each only when its bit of classes_reported is set and it
// fits whole in the 64 bytes of data (keys and buttons together do not:
// the button record is then left out). num_classes counts the records
// built, so that a caller walking them never steps past them. Everything
// is written in place in the zeroed saved event.
[[gnu::noinline]] WireOutcome start_state_event(XEvent& saved, const Header& h, const uint8_t* w, XEvent& re)
{
    using State = XDeviceStateNotifyEvent;
    reset(saved, h);
    char* at = bytes_of(saved);
    OSTRAXI_PUT_FIELD(at, State, deviceid, wire_device_id(w[1]));
    OSTRAXI_PUT_FIELD(at, State, time, wire::get32(w + 4));

    char* data = at + offsetof(State, data);
    const uint8_t reported = w[11];
    unsigned int built = 0;  // a bit per class whose record was built
    size_t used = 0;
    // Room for the record of a reported class: where it goes, or nullptr.
    auto place = [&](uint8_t record_class, size_t size) -> char* {
        if (!(reported & (1u << record_class)) || used + size > kStateDataSize)
            return nullptr;
        char* record = data + used;
        used += size;
        built |= 1u << record_class;
        OSTRAXI_PUT_FIELD(record, XInputClass, c_class, record_class);
        OSTRAXI_PUT_FIELD(record, XInputClass, length, size);
        return record;
    };
    // A key or button record: the count and the first four bytes of the
    // bits.
    auto bits = [&](uint8_t record_class, uint8_t count, const uint8_t* first_bytes) {
        if (char* record = place(record_class, sizeof(XKeyStatus))) {
            OSTRAXI_PUT_FIELD(record, XKeyStatus, num_keys, count);
            std::memcpy(record + offsetof(XKeyStatus, keys), first_bytes, 4);
        }
    };
    bits(KeyClass, w[8], w + 16);
    bits(ButtonClass, w[9], w + 12);
    if (char* record = place(ValuatorClass, sizeof(XValuatorStatus))) {
        // num_valuators counts the values the record holds.
        const int n = std::min<int>(w[10], kStateValuators);
        OSTRAXI_PUT_FIELD(record, XValuatorStatus, num_valuators, n);
        OSTRAXI_PUT_FIELD(record, XValuatorStatus, mode, reported >> 6);
        std::memcpy(record + offsetof(XValuatorStatus, valuators), w + 20, 4 * static_cast<size_t>(n));
    }
    OSTRAXI_PUT_FIELD(at, State, num_classes, CountBits(built));
    return hold_unless_last<State>(more_events(w[1]), saved, re);
}

// The status records of the saved state event, in place: their data and
// how many there are.
char* state_data(XEvent& saved)
{
    return reinterpret_cast<char*>(&saved) + offsetof(XDeviceStateNotifyEvent, data);
}
int state_classes(const XEvent& saved)
{
    return load<int>(reinterpret_cast<const char*>(&saved) + offsetof(XDeviceStateNotifyEvent, num_classes));
}

// DeviceKeystateNotify and DeviceButtonstateNotify: bytes 4 to 31 of the
// key (or button) bits of the saved state event's record, which now
// covers all 256 keys (or buttons).
void add_bits(XEvent& saved, uint8_t record_class, const uint8_t* w)
{
    char* data = state_data(saved);
    const long offset = find_status_record(data, state_classes(saved), record_class);
    if (offset < 0)
        return;
    auto status = load<XKeyStatus>(data + offset);
    status.num_keys = 256;
    std::memcpy(status.keys + 4, w + 4, 28);
    store(data + offset, status);
}

// A DeviceValuator that continues a state event: its values go after the
// ones the valuator record holds, as far as the record's six slots reach.
void add_state_valuators(XEvent& saved, const uint8_t* w)
{
    char* data = state_data(saved);
    const long offset = find_status_record(data, state_classes(saved), ValuatorClass);
    if (offset < 0)
        return;
    auto status = load<XValuatorStatus>(data + offset);
    const int held = status.num_valuators;
    const int n = std::min<int>(w[6], kStateValuators);
    int added = 0;
    for (int i = 0; i < n && held + i < kValuatorStatusSlots; ++i, ++added)
        status.valuators[held + i] = wire::get_s32(w + 8 + 4 * i);
    status.num_valuators = static_cast<unsigned char>(held + added);
    store(data + offset, status);
}

[[gnu::noinline]] WireOutcome continue_state_with_valuators(XEvent& saved, const uint8_t* w, XEvent& re)
{
    add_state_valuators(saved, w);
    return deliver<XDeviceStateNotifyEvent>(saved, re);
}

template <class Record>
inline WireOutcome continue_with_axes(XEvent& saved, const uint8_t* w, XEvent& re)
{
    add_axes<Record>(saved, w);
    return deliver<Record>(saved, re);
}

// Key, button and motion records lie alike from the header to the end of
// their axes, so a DeviceValuator continues the three alike.
template <class Record>
constexpr bool has_key_layout()
{
    return sizeof(Record) == sizeof(XDeviceKeyEvent) &&
           offsetof(Record, device_state) == offsetof(XDeviceKeyEvent, device_state) &&
           offsetof(Record, axes_count) == offsetof(XDeviceKeyEvent, axes_count) &&
           offsetof(Record, first_axis) == offsetof(XDeviceKeyEvent, first_axis) &&
           offsetof(Record, axis_data) == offsetof(XDeviceKeyEvent, axis_data);
}
static_assert(has_key_layout<XDeviceButtonEvent>() && has_key_layout<XDeviceMotionEvent>());

// A DeviceValuator continues the saved key, button, motion, proximity or
// state event. With any other saved event (or none yet: type 0, which is
// no extension event's number) it has nothing to continue and is dropped.
// Key, button and motion are told apart from the rest with one range
// compare (a motion's valuator: 5 instructions fewer than the jump table,
// measured).
[[gnu::always_inline]] inline WireOutcome continue_with_valuators(int first_event, XEvent& saved, const uint8_t* w, XEvent& re)
{
    const int kind = relative_number(first_event, saved.xany.type);
    static_assert(kDeviceKeyPress + 4 == kDeviceMotionNotify);
    if (static_cast<unsigned>(kind - kDeviceKeyPress) <= 4u)
        return continue_with_axes<XDeviceKeyEvent>(saved, w, re);
    switch (kind) {
    case kProximityIn:
    case kProximityOut:
        return continue_with_axes<XProximityNotifyEvent>(saved, w, re);
    case kDeviceStateNotify:
        return continue_state_with_valuators(saved, w, re);
    default:
        return WireOutcome::kHold;
    }
}

// DeviceKeystateNotify and DeviceButtonstateNotify continue a saved state
// event only; with any other saved event (or none yet) they are dropped.
[[gnu::noinline]] WireOutcome continue_state(int first_event, int rel, XEvent& saved, const uint8_t* w, XEvent& re)
{
    if (saved.xany.type == 0 || relative_number(first_event, saved.xany.type) != kDeviceStateNotify)
        return WireOutcome::kHold;
    add_bits(saved, rel == kDeviceKeystateNotify ? KeyClass : ButtonClass, w);
    return hold_unless_last<XDeviceStateNotifyEvent>(more_events(w[1]), saved, re);
}

// A key, button or proximity event: delivered at once unless pieces
// follow. Delivered at once, its record is written into the caller's event
// only, and the saved event holds nothing to continue: the event said that
// no piece follows, so a DeviceValuator after it (which no server sends)
// is dropped. Always inline (else a button with its valuators costs 2
// instructions more per wire event, measured).
template <class Record, class SerialOf>
[[gnu::always_inline]] inline WireOutcome start_and_deliver(XEvent& saved, const uint8_t* w, Display* dpy,
                                                            SerialOf serial_of, XEvent& re)
{
    if (more_events(w[31])) {
        start_pointer_event<Record>(saved, w, dpy, serial_of);
        return WireOutcome::kHold;
    }
    saved.xany.type = 0;
    put_pointer_record<Record>(bytes_of(re), w, dpy, serial_of);
    return WireOutcome::kDeliver;
}

}  // namespace

bool resets_saved_event(int first_event, const uint8_t* wire)
{
    return starts_event(relative_number(first_event, wire[0] & 0x7F));
}

namespace {

// The conversion itself, inlined into the hook Xlib calls for every wire
// event as well as giving wire_to_event() (called, it costs a motion 5
// instructions more per wire event, measured). serial_of() gives the serial of
// an event-starting wire event (the hook asks Xlib, which tracks it); it is
// called only for those. The events devices send all the time (keys,
// buttons, motion, proximity and the valuators that follow them) are
// converted inline; the rest is done out of line, so that the hook's frame
// stays small (inlined, they cost a motion and a button with its valuators
// 1 instruction more per wire event, measured).
template <class SerialOf>
[[gnu::always_inline]] inline WireOutcome convert_wire(int first_event, int rel, SerialOf serial_of, Display* dpy,
                                                       XEvent& saved, const uint8_t* w, XEvent& re)
{
    // For the kinds converted out of line Xlib is asked first, so that no
    // byte of the wire event has to be kept across the call.
    auto header = [&] {
        const unsigned long serial = serial_of();
        return Header{w[0] & 0x7F, (w[0] & kSentBit) != 0, serial, dpy};
    };
    switch (rel) {
    case kDeviceKeyPress:
    case kDeviceKeyRelease:
        return start_and_deliver<XDeviceKeyEvent>(saved, w, dpy, serial_of, re);
    case kDeviceButtonPress:
    case kDeviceButtonRelease:
        return start_and_deliver<XDeviceButtonEvent>(saved, w, dpy, serial_of, re);
    case kDeviceMotionNotify:
        // A motion event reaches the caller only with the DeviceValuator
        // that follows it.
        start_pointer_event<XDeviceMotionEvent>(saved, w, dpy, serial_of);
        return WireOutcome::kHold;
    case kProximityIn:
    case kProximityOut:
        return start_and_deliver<XProximityNotifyEvent>(saved, w, dpy, serial_of, re);
    case kDeviceValuator:
        return continue_with_valuators(first_event, saved, w, re);
    case kDeviceStateNotify:
        return start_state_event(saved, header(), w, re);
    case kDeviceKeystateNotify:
    case kDeviceButtonstateNotify:
        return continue_state(first_event, rel, saved, w, re);
    case kDeviceFocusIn:
    case kDeviceFocusOut:
    case kDeviceMappingNotify:
    case kChangeDeviceNotify:
    case kDevicePresenceNotify:
    case kDevicePropertyNotify:
        return start_single(rel, saved, header(), w, re);
    default:
        return start_unknown(saved, header());
    }
}

}  // namespace

WireOutcome wire_to_event(int first_event, unsigned long serial, Display* dpy, XEvent& saved,
                          const uint8_t* w, XEvent& re)
{
    return convert_wire(
        first_event, relative_number(first_event, w[0] & 0x7F), [serial] { return serial; }, dpy, saved, w, re);
}

}  // namespace ostraxi::events

namespace ostraxi {

namespace {

[[gnu::noinline]] void report_unknown(uint8_t type_byte)
{
    platform::diagnostic("wire_to_event_hook: UNKNOWN WIRE EVENT! type=%d\n", type_byte & 0x7F);
}

// Converts one wire event of the relative number rel with the given saved
// event, taking the serial of an event-starting one from Xlib, and words an
// unknown one.
[[gnu::always_inline]] inline Bool convert_with(Display* dpy, int first_event, int rel, XEvent& saved, XEvent* re,
                                                xEvent* event)
{
    const auto* wire = reinterpret_cast<const uint8_t*>(event);
    auto serial_of = [dpy, event] { return _XSetLastRequestRead(dpy, reinterpret_cast<xGenericReply*>(event)); };
    switch (events::convert_wire(first_event, rel, serial_of, dpy, saved, wire, *re)) {
    case events::WireOutcome::kDeliver:
        return True;
    case events::WireOutcome::kUnknown:
        report_unknown(wire[0]);
        return False;
    case events::WireOutcome::kHold:
        break;
    }
    return False;
}

// Without the display's record there is no saved event: a scratch one
// serves this wire event alone, so events whole in one wire event still
// arrive and pieces of longer ones are dropped.
[[gnu::noinline]] Bool convert_without_record(Display* dpy, int first_event, int rel, XEvent* re,
                                                         xEvent* event)
{
    XEvent scratch;
    std::memset(&scratch, 0, sizeof scratch);
    return convert_with(dpy, first_event, rel, scratch, re, event);
}

// The hook's work with the display looked up in the table, for the kinds
// without a hook of their own and for a display whose record is not published.
[[gnu::noinline]] Bool convert_looked_up(Display* dpy, XEvent* re, xEvent* event)
{
    XExtDisplayInfo* entry = lookup_display(dpy);
    if (!entry || !entry->codes)
        return False;
    const int first_event = entry->codes->first_event;
    const int rel = events::relative_number(first_event, event->u.u.type & 0x7F);
    if (DisplayData* data = data_of(entry))
        return convert_with(dpy, first_event, rel, data->saved_event, re, event);
    return convert_without_record(dpy, first_event, rel, re, event);
}

// The hook of one event number, whose kind (Rel) is known where it is
// registered: no type is decoded and the display's record is found on
// the display itself. first_event is the wire event's type less Rel.
template <int Rel>
[[gnu::always_inline]] inline Bool convert_kind(Display* dpy, DisplayData* data, XEvent* re, xEvent* event)
{
    return convert_with(dpy, (event->u.u.type & 0x7F) - Rel, Rel, data->saved_event, re, event);
}

// kind_hook when the display's record is not published for the fast
// lookup, out of line, so that the hook's own path makes no call it does
// not need and keeps no registers for one.
template <int Rel>
[[gnu::noinline]] Bool kind_hook_unpublished(Display* dpy, XEvent* re, xEvent* event)
{
    if (DisplayData* data = detail::find_record(dpy))
        return convert_kind<Rel>(dpy, data, re, event);
    return convert_looked_up(dpy, re, event);
}

// Key, button and proximity events: delivered at once unless valuators
// follow.
constexpr bool may_wait(int rel)
{
    return (rel >= events::kDeviceKeyPress && rel <= events::kDeviceButtonRelease) || rel == events::kProximityIn ||
           rel == events::kProximityOut;
}

// Such an event that waits for its valuators, out of line and reached
// with a tail call: the hook's own path then keeps only the caller's event
// across Xlib's call (a key delivered at once: 74 instructions, 78
// inline).
template <int Rel>
[[gnu::noinline]] Bool start_waiting(Display* dpy, DisplayData* data, XEvent* re, xEvent* event)
{
    if (!(reinterpret_cast<const uint8_t*>(event)[31] & events::kMoreEvents))
        __builtin_unreachable();
    return convert_kind<Rel>(dpy, data, re, event);
}

template <int Rel>
Bool kind_hook(Display* dpy, XEvent* re, xEvent* event)
{
    DisplayData* data = detail::fast_record(dpy);
    if (!data) [[unlikely]]
        return kind_hook_unpublished<Rel>(dpy, re, event);
    if constexpr (may_wait(Rel)) {
        if (reinterpret_cast<const uint8_t*>(event)[31] & events::kMoreEvents)
            return start_waiting<Rel>(dpy, data, re, event);
    }
    return convert_kind<Rel>(dpy, data, re, event);
}

using Hook = Bool (*)(Display*, XEvent*, xEvent*);

// The hooks of the seventeen kinds, by relative number.
template <int... Rel>
constexpr std::array<Hook, sizeof...(Rel)> kind_hooks(std::integer_sequence<int, Rel...>)
{
    return {kind_hook<Rel>...};
}
constexpr auto kKindHooks = kind_hooks(std::make_integer_sequence<int, kLaterEventCount>{});

}  // namespace

Bool wire_to_event_hook(Display* dpy, XEvent* re, xEvent* event)
{
    // Xlib calls this with the display locked: look the display up only.
    // Each of the fifteen kinds goes through the hook registered for it, so
    // that both ways convert alike.
    XExtDisplayInfo* entry = lookup_display(dpy);
    if (!entry || !entry->codes)
        return False;
    const int rel = events::relative_number(entry->codes->first_event, event->u.u.type & 0x7F);
    if (rel >= 0 && rel < kEventCount)
        return kKindHooks[static_cast<size_t>(rel)](dpy, re, event);
    return convert_looked_up(dpy, re, event);
}

void set_event_hooks(Display* dpy, int first_event)
{
    for (int rel = 0; rel < kEventCount; ++rel)
        XESetWireToEvent(dpy, first_event + rel, kKindHooks[static_cast<size_t>(rel)]);
}

void take_later_event_codes(Display* dpy, int first_event)
{
    // Xlib's tables end at code 127; a server whose extension events
    // start so late has no room for these.
    if (first_event < 0 || first_event + kLaterEventCount > 128)
        return;
    for (int rel = kEventCount; rel < kLaterEventCount; ++rel) {
        dpy->event_vec[first_event + rel] = kKindHooks[static_cast<size_t>(rel)];
        dpy->wire_vec[first_event + rel] = event_to_wire_hook;
    }
}

}  // namespace ostraxi
