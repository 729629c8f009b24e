// SPDX-License-Identifier: MIT
// Wire-to-event conversion: the extension's fifteen wire events become
// client event records. Events that travel as several wire events are
// assembled in the display's saved event: the first wire event fills it,
// DeviceValuator, DeviceKeystateNotify and DeviceButtonstateNotify add to
// it, and the MORE_EVENTS bit says whether pieces follow.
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

// The four records a deviceKeyButtonPointer wire event becomes lie alike:
// the header (type, serial, send_event, display), five fields of the size
// of a long from window to time, five of the size of an int from x to
// state, the detail (none in a proximity record), same_screen and the
// axes; so the fields fill the record from window to device_state without
// a gap, the detail's padding apart.
template <class Record>
constexpr bool fields_fill()
{
    return offsetof(Record, serial) > offsetof(Record, type) &&
           offsetof(Record, send_event) > offsetof(Record, serial) &&
           offsetof(Record, display) > offsetof(Record, send_event) &&
           offsetof(Record, window) == offsetof(Record, display) + sizeof(Display*) &&
           offsetof(Record, x) == offsetof(Record, window) + 5 * sizeof(long) &&
           offsetof(Record, state) == offsetof(Record, x) + 4 * sizeof(int) &&
           offsetof(Record, same_screen) + sizeof(Bool) == offsetof(Record, device_state) &&
           offsetof(Record, first_axis) == offsetof(Record, axes_count) + 1;
}
static_assert(fields_fill<XDeviceKeyEvent>() && fields_fill<XDeviceButtonEvent>() &&
              fields_fill<XDeviceMotionEvent>() && fields_fill<XProximityNotifyEvent>());

// The header of a key, button, motion or proximity record, the serial
// apart, padding included.
template <class Record>
inline void put_pointer_header(char* at, uint8_t type_byte, Display* dpy)
{
    OSTRAXI_PUT_PADDED(at, Record, type, serial, type_byte & 0x7F);
    // The sent bit shifted down as a 32-bit value: g++ shifts a byte and
    // widens it again otherwise (1 instruction an event, measured).
    const unsigned type = type_byte;
    OSTRAXI_PUT_PADDED(at, Record, send_event, display, (type & kSentBit) >> 7);
    OSTRAXI_PUT_FIELD(at, Record, display, dpy);
}

// The fields of the wire event from window to state, each with its own
// type so that the value lands in the field whatever the platform's sizes
// and byte order. id is the device id.
template <class Record>
inline void put_pointer_fields(char* at, const uint8_t* w, uint8_t id)
{
    OSTRAXI_PUT_FIELD(at, Record, window, wire::get32(w + 12));
    OSTRAXI_PUT_FIELD(at, Record, deviceid, id);
    OSTRAXI_PUT_FIELD(at, Record, root, wire::get32(w + 8));
    OSTRAXI_PUT_FIELD(at, Record, subwindow, wire::get32(w + 16));
    OSTRAXI_PUT_FIELD(at, Record, time, wire::get32(w + 4));
    OSTRAXI_PUT_FIELD(at, Record, x, wire::get_s16(w + 24));
    OSTRAXI_PUT_FIELD(at, Record, y, wire::get_s16(w + 26));
    OSTRAXI_PUT_FIELD(at, Record, x_root, wire::get_s16(w + 20));
    OSTRAXI_PUT_FIELD(at, Record, y_root, wire::get_s16(w + 22));
    OSTRAXI_PUT_FIELD(at, Record, state, wire::get16(w + 28));
}

// The detail byte: the key code, the button number, the hint flag (with
// its padding); a proximity event has no use for it.
template <class Record>
void put_detail(char* at, uint8_t detail)
{
    if constexpr (std::is_same_v<Record, XDeviceKeyEvent>)
        OSTRAXI_PUT_FIELD(at, Record, keycode, detail);
    else if constexpr (std::is_same_v<Record, XDeviceButtonEvent>)
        OSTRAXI_PUT_FIELD(at, Record, button, detail);
    else if constexpr (std::is_same_v<Record, XDeviceMotionEvent>)
        OSTRAXI_PUT_PADDED(at, Record, is_hint, same_screen, detail);
}

// The bytes of the detail and its padding: from the state field's end to
// same_screen.
template <class Record>
inline constexpr size_t kDetailAt = offsetof(Record, state) + sizeof(unsigned int);
template <class Record>
inline constexpr size_t kDetailSize = offsetof(Record, same_screen) - kDetailAt<Record>;

// A key, button or proximity event delivered at once, written whole into
// the caller's record, every byte once: no DeviceValuator brought axes.
// The serial comes last: Xlib is asked for it once every other byte is
// written, so that only at is kept across the call.
template <class Record, class SerialOf>
inline void put_pointer_record(char* at, const uint8_t* w, Display* dpy, uint8_t id, SerialOf serial_of)
{
    put_pointer_header<Record>(at, w[0], dpy);
    put_pointer_fields<Record>(at, w, id);
    put_detail<Record>(at, w[1]);
    // same_screen with device_state (0) as its padding (a key delivered at
    // once: 1 instruction fewer, measured).
    OSTRAXI_PUT_PADDED(at, Record, same_screen, axes_count, w[30]);
    std::memset(at + offsetof(Record, axes_count), 0, sizeof(Record) - offsetof(Record, axes_count));
    OSTRAXI_PUT_FIELD(at, Record, serial, serial_of());
}

// A key, button, motion or proximity event that waits for its valuators
// is kept in the saved event as its header (in the record's place), its
// wire event (where the record's fields from window on would lie) and the
// axis values DeviceValuators have brought (in the record's place, zero at
// first). A DeviceValuator writes the caller's record from these and its
// own bytes, every byte once, instead of copying a record built in the
// saved event (a motion with its valuator: 106 instructions against 133
// that way, measured).
//
// Where the byte order is little-endian, the detail written as a 32-bit
// word (a key's code, a button's number) has the bytes of a motion's hint
// flag and its padding too, so the DeviceValuator writes it from the held
// wire event (2 instructions fewer, measured); elsewhere the held event
// keeps the record's detail in its place.
inline constexpr bool kDetailFromWire = std::endian::native == std::endian::little;
static_assert(kDetailSize<XDeviceMotionEvent> == sizeof(XDeviceKeyEvent::keycode));

template <class Record>
inline constexpr size_t kHeldWireAt = offsetof(Record, window);
template <class Record>
constexpr bool holds_wire_event()
{
    return kHeldWireAt<Record> + kWireEventSize <= kDetailAt<Record> && sizeof(Record) <= sizeof(XEvent);
}
static_assert(holds_wire_event<XDeviceKeyEvent>() && holds_wire_event<XDeviceButtonEvent>() &&
              holds_wire_event<XDeviceMotionEvent>() && holds_wire_event<XProximityNotifyEvent>());

template <class Record, class SerialOf>
inline void start_pointer_event(XEvent& saved, const uint8_t* w, Display* dpy, SerialOf serial_of)
{
    char* held = bytes_of(saved);
    put_pointer_header<Record>(held, w[0], dpy);
    std::memcpy(held + kHeldWireAt<Record>, w, kWireEventSize);
    if constexpr (!kDetailFromWire)
        put_detail<Record>(held, w[1]);
    std::memset(held + offsetof(Record, axis_data), 0, sizeof(Record) - offsetof(Record, axis_data));
    OSTRAXI_PUT_FIELD(held, Record, serial, serial_of());
}

// A DeviceValuator's values added to the held axis values. Entries past the
// ones carried keep what they held.
template <class Record>
inline void add_axis_values(char* held, const uint8_t* w)
{
    char* axes = held + offsetof(Record, axis_data);
    // Values copied two at a time (one at a time, a motion's valuator
    // costs 13 instructions more, measured).
    auto two = [axes, w](int i) { std::memcpy(axes + 4 * i, w + 8 + 4 * i, 8); };
    auto one = [axes, w](int i) { std::memcpy(axes + 4 * i, w + 8 + 4 * i, 4); };
    // One jump to the count instead of a loop (a loop costs a motion's
    // valuator 21 instructions more, measured).
    static_assert(kAxisSlots == 6);
    // Most pointers send two values, x and y: a short path for them (a
    // motion's valuator: 4 instructions fewer, measured; other counts pay
    // a compare more).
    if (w[6] == 2) {
        two(0);
        return;
    }
    switch (std::min<int>(w[6], kAxisSlots)) {
    case 6:
        two(4);
        [[fallthrough]];
    case 4:
        two(2);
        [[fallthrough]];
    case 2:
        two(0);
        break;
    case 5:
        one(4);
        two(2);
        two(0);
        break;
    case 3:
        one(2);
        two(0);
        break;
    case 1:
        one(0);
        break;
    default:
        break;
    }
}

// A DeviceValuator continues the held key, button, motion or proximity
// event: the caller's record from the held event and the valuator.
template <class Record>
inline WireOutcome continue_with_axes(XEvent& saved, const uint8_t* w, XEvent& re)
{
    char* held = bytes_of(saved);
    add_axis_values<Record>(held, w);
    char* at = bytes_of(re);
    std::memcpy(at, held, kHeldWireAt<Record>);
    const auto* start = reinterpret_cast<const uint8_t*>(held + kHeldWireAt<Record>);
    put_pointer_fields<Record>(at, start, wire_device_id(start[31]));
    if constexpr (kDetailFromWire)
        put_detail<Record>(at, start[1]);
    else
        std::memcpy(at + kDetailAt<Record>, held + kDetailAt<Record>, kDetailSize<Record>);
    OSTRAXI_PUT_FIELD(at, Record, same_screen, start[30]);
    OSTRAXI_PUT_FIELD(at, Record, device_state, wire::get16(w + 4));
    // axes_count and first_axis lie side by side (fields_fill), as the
    // wire's num_valuators and first_valuator do: the two bytes in one go,
    // with the padding behind them.
    put_padded<uint16_t, offsetof(Record, axis_data) - offsetof(Record, axes_count) - 2>(
        at + offsetof(Record, axes_count), wire::get16(w + 6));
    std::memcpy(at + offsetof(Record, axis_data), held + offsetof(Record, axis_data),
                sizeof(Record) - offsetof(Record, axis_data));
    return WireOutcome::kDeliver;
}

// A record whole in one wire event, delivered: zeroed, the header, then
// what fill writes.
template <class Record, class Fill>
void deliver_record(const Header& h, XEvent& re, Fill fill)
{
    auto r = with_header<Record>(h);
    fill(r);
    store(&re, r);
}

// Focus, mapping, change-device, presence and property events are whole
// in one wire event: the caller's event receives exactly the record's
// bytes; the saved event keeps only the header.
void deliver_single(int rel, const Header& h, const uint8_t* w, XEvent& re)
{
    switch (rel) {
    case kDeviceFocusIn:
    case kDeviceFocusOut:
        return deliver_record<XDeviceFocusChangeEvent>(h, re, [w](auto& r) {
            r.window = wire::get32(w + 8);
            r.deviceid = wire_device_id(w[13]);
            r.mode = w[12];
            r.detail = w[1];
            r.time = wire::get32(w + 4);
        });
    case kDeviceMappingNotify:
        return deliver_record<XDeviceMappingEvent>(h, re, [w](auto& r) {
            r.deviceid = wire_device_id(w[1]);
            r.time = wire::get32(w + 8);
            r.request = w[4];
            r.first_keycode = w[5];
            r.count = w[6];
        });
    // The presence and property events carry no more-events bit: their
    // device id is the whole byte.
    case kDevicePresenceNotify:
        return deliver_record<XDevicePresenceNotifyEvent>(h, re, [w](auto& r) {
            r.time = wire::get32(w + 4);
            r.devchange = w[8];
            r.deviceid = w[9];
            r.control = wire::get16(w + 10);
        });
    case kDevicePropertyNotify:
        return deliver_record<XDevicePropertyNotifyEvent>(h, re, [w](auto& r) {
            r.time = wire::get32(w + 4);
            r.deviceid = w[31];
            r.atom = wire::get32(w + 8);
            r.state = w[1];
        });
    default:  // kChangeDeviceNotify
        return deliver_record<XChangeDeviceNotifyEvent>(h, re, [w](auto& r) {
            r.deviceid = wire_device_id(w[1]);
            r.time = wire::get32(w + 4);
            r.request = w[8];
        });
    }
}

// Focus, mapping and change-device events: the saved event keeps only the
// header, the caller's event receives the record.
inline WireOutcome start_single(int rel, XEvent& saved, const Header& h, const uint8_t* w, XEvent& re)
{
    reset(saved, h);
    deliver_single(rel, h, w, re);
    return WireOutcome::kDeliver;
}

// A wire event of none of the fifteen kinds: the saved event is reset, so a
// held event is lost.
inline WireOutcome start_unknown(XEvent& saved, const Header& h)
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
inline WireOutcome start_state_event(XEvent& saved, const Header& h, const uint8_t* w, XEvent& re)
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

inline WireOutcome continue_state_with_valuators(XEvent& saved, const uint8_t* w, XEvent& re)
{
    add_state_valuators(saved, w);
    return deliver<XDeviceStateNotifyEvent>(saved, re);
}

// Key, button and motion records lie alike, field by field (the detail
// with its padding), so a DeviceValuator continues the three alike.
template <class Record>
constexpr bool has_key_layout()
{
    using Key = XDeviceKeyEvent;
    return sizeof(Record) == sizeof(Key) && offsetof(Record, display) == offsetof(Key, display) &&
           offsetof(Record, window) == offsetof(Key, window) && offsetof(Record, x) == offsetof(Key, x) &&
           kDetailAt<Record> == kDetailAt<Key> && offsetof(Record, same_screen) == offsetof(Key, same_screen) &&
           offsetof(Record, axes_count) == offsetof(Key, axes_count) &&
           offsetof(Record, axis_data) == offsetof(Key, axis_data);
}
static_assert(has_key_layout<XDeviceButtonEvent>() && has_key_layout<XDeviceMotionEvent>());

// Whether the saved event is a key, button or motion waiting for its
// valuators.
inline bool holds_alike(int first_event, const XEvent& saved)
{
    static_assert(kDeviceKeyPress + 4 == kDeviceMotionNotify);
    // In unsigned arithmetic, so that a number of any value cannot overflow.
    return static_cast<unsigned>(relative_number(first_event, saved.xany.type)) - kDeviceKeyPress <= 4u;
}

// A DeviceValuator continues the saved key, button, motion, proximity or
// state event, of the relative number held. With any other saved event (or
// none yet: type 0, which is no extension event's number) it has nothing
// to continue and is dropped. continue_others_with_valuators takes every
// saved event but a key, button or motion (always inline: called, a state
// event costs 6 instructions more, measured).
[[gnu::always_inline]] inline WireOutcome continue_others_with_valuators(int held, XEvent& saved, const uint8_t* w, XEvent& re)
{
    if (held == kDeviceStateNotify)
        return continue_state_with_valuators(saved, w, re);
    if (held == kProximityIn || held == kProximityOut)
        return continue_with_axes<XProximityNotifyEvent>(saved, w, re);
    return WireOutcome::kHold;
}

// Always inline: called, a motion with its valuator costs 22 instructions
// more, measured.
[[gnu::always_inline]] inline WireOutcome continue_with_valuators(int first_event, XEvent& saved, const uint8_t* w, XEvent& re)
{
    if (holds_alike(first_event, saved))
        return continue_with_axes<XDeviceKeyEvent>(saved, w, re);
    return continue_others_with_valuators(relative_number(first_event, saved.xany.type), saved, w, re);
}

// DeviceKeystateNotify and DeviceButtonstateNotify continue a saved state
// event only; with any other saved event (or none yet) they are dropped.
inline WireOutcome continue_state(int first_event, int rel, XEvent& saved, const uint8_t* w, XEvent& re)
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
// is dropped. Always inline (else a button with its valuator costs 4
// instructions more, measured).
template <class Record, class SerialOf>
[[gnu::always_inline]] inline WireOutcome start_and_deliver(XEvent& saved, const uint8_t* w, Display* dpy,
                                                            SerialOf serial_of, XEvent& re)
{
    const uint8_t id = w[31];
    if (more_events(id)) {
        start_pointer_event<Record>(saved, w, dpy, serial_of);
        return WireOutcome::kHold;
    }
    saved.xany.type = 0;
    // MORE_EVENTS is clear: the byte is the device id.
    put_pointer_record<Record>(bytes_of(re), w, dpy, id, serial_of);
    return WireOutcome::kDeliver;
}

}  // namespace

bool resets_saved_event(int first_event, const uint8_t* wire)
{
    return starts_event(relative_number(first_event, wire[0] & 0x7F));
}

namespace {

// The conversion itself, inlined into the hook Xlib calls for every wire
// event as well as giving wire_to_event() (called, it costs a motion with
// its valuator 47 instructions more, measured). serial_of() gives the
// serial of an event-starting wire event (the hook asks Xlib, which tracks
// it); it is called only for those. Each hook knows its kind, so it holds
// only its own kind's conversion (the rare kinds out of line cost a state
// event 8 instructions more and saved nothing, measured).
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
// unknown one (always inline: called, a motion with its valuator costs 37
// instructions more, measured).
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
// the display itself. first_event is the wire event's type less Rel
// (always inline: called, a button with its valuator costs 4 instructions
// more, measured).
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
// across Xlib's call (a key delivered at once: 73 instructions, 77
// inline, measured).
template <int Rel>
[[gnu::noinline]] Bool start_waiting(Display* dpy, DisplayData* data, XEvent* re, xEvent* event)
{
    if (!(reinterpret_cast<const uint8_t*>(event)[31] & events::kMoreEvents))
        __builtin_unreachable();
    return convert_kind<Rel>(dpy, data, re, event);
}

// A DeviceValuator that continues anything but a key, button or motion,
// out of line and reached with a tail call, so that the hook's own path
// keeps no register (a motion's valuator: 6 instructions fewer, measured).
[[gnu::noinline]] Bool continue_others(DisplayData* data, XEvent* re, xEvent* event)
{
    const auto* wire = reinterpret_cast<const uint8_t*>(event);
    const int held = events::relative_number(event->u.u.type & 0x7F, data->saved_event.xany.type);
    return events::continue_others_with_valuators(held, data->saved_event, wire, *re) == events::WireOutcome::kDeliver
               ? True
               : False;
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
    if constexpr (Rel == events::kDeviceValuator) {
        if (!events::holds_alike(event->u.u.type & 0x7F, data->saved_event))
            return continue_others(data, re, event);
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
