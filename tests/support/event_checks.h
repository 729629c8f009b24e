// SPDX-License-Identifier: MIT
// Checks on the client events the wire-to-event conversion delivers, and
// the round trip of a delivered event through event-to-wire and back, for
// the tests and the fuzz targets (a failed check is reported as
// support/result_checks.h says).
#ifndef OSTRAXI_TESTS_SUPPORT_EVENT_CHECKS_H
#define OSTRAXI_TESTS_SUPPORT_EVENT_CHECKS_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "events/convert.h"
#include "events/records.h"
#include "support/result_checks.h"

namespace ostraxi::test {

using events::WireOutcome;

template <class Record>
Record as(const XEvent& e)
{
    return events::load<Record>(&e);
}

// The status records of a delivered state event, found by a walk of its
// own: each of a known class, of its record's size, inside the 64 bytes,
// at most one per class, and exactly num_classes of them.
inline void check_state_records(const Checks& c, const XDeviceStateNotifyEvent& r)
{
    if (!c(r.num_classes >= 0 && r.num_classes <= 3, "a state event holds at most three records"))
        return;
    size_t offset = 0;
    unsigned seen = 0;
    for (int k = 0; k < r.num_classes; ++k) {
        if (!c(offset + 2 <= sizeof r.data, "record head inside the data"))
            return;
        const auto cls = static_cast<uint8_t>(r.data[offset]);
        const auto length = static_cast<uint8_t>(r.data[offset + 1]);
        if (!c(cls <= ValuatorClass && !(seen & (1u << cls)), "one record per known class"))
            return;
        seen |= 1u << cls;
        if (!c(length == events::status_record_size(cls) && offset + length <= sizeof r.data,
               "record of its size inside the data"))
            return;
        if (cls == ValuatorClass)
            c(events::load<XValuatorStatus>(r.data + offset).num_valuators <= 6, "at most six values held");
        else
            c(events::load<XKeyStatus>(r.data + offset).num_keys <= 256, "at most 256 keys or buttons");
        offset += length;
    }
}

// A delivered event: one of the twelve the conversion delivers, with a
// seven-bit device id and, for a state event, walkable records.
inline void check_delivered(const Checks& c, int first_event, const XEvent& e)
{
    const int rel = e.type - first_event;
    XID deviceid = 0;
    switch (rel) {
    case events::kDeviceKeyPress:
    case events::kDeviceKeyRelease:
        deviceid = as<XDeviceKeyEvent>(e).deviceid;
        break;
    case events::kDeviceButtonPress:
    case events::kDeviceButtonRelease:
        deviceid = as<XDeviceButtonEvent>(e).deviceid;
        break;
    case events::kDeviceMotionNotify:
        deviceid = as<XDeviceMotionEvent>(e).deviceid;
        break;
    case events::kProximityIn:
    case events::kProximityOut:
        deviceid = as<XProximityNotifyEvent>(e).deviceid;
        break;
    case events::kDeviceFocusIn:
    case events::kDeviceFocusOut:
        deviceid = as<XDeviceFocusChangeEvent>(e).deviceid;
        break;
    case events::kDeviceStateNotify: {
        const auto r = as<XDeviceStateNotifyEvent>(e);
        deviceid = r.deviceid;
        check_state_records(c, r);
        break;
    }
    case events::kDeviceMappingNotify:
        deviceid = as<XDeviceMappingEvent>(e).deviceid;
        break;
    case events::kChangeDeviceNotify:
        deviceid = as<XChangeDeviceNotifyEvent>(e).deviceid;
        break;
    default:
        c.report("a deliverable event type");
        return;
    }
    c(deviceid <= 0x7F, "a seven-bit device id");
}

// Feeds count wire events to a fresh saved event; returns the events it
// delivered and checks that a held or unknown event leaves re untouched.
inline std::vector<XEvent> convert_all(const Checks& c, int first_event, const uint8_t* wire, size_t count, XEvent& saved)
{
    std::vector<XEvent> delivered;
    for (size_t i = 0; i < count; ++i) {
        XEvent re;
        std::memset(&re, 0xA5, sizeof re);
        XEvent untouched;
        std::memset(&untouched, 0xA5, sizeof untouched);
        const WireOutcome outcome =
            events::wire_to_event(first_event, 1000 + i, nullptr, saved, wire + events::kWireEventSize * i, re);
        if (outcome == WireOutcome::kDeliver)
            delivered.push_back(re);
        else
            c(std::memcmp(&re, &untouched, sizeof re) == 0, "an event not delivered leaves re untouched");
    }
    return delivered;
}

// Wire events of e, written into a block of exactly their size, with the
// MORE_EVENTS bits checked: set on every event but the last.
inline std::vector<uint8_t> encode(const Checks& c, int first_event, const XEvent& e, int& count)
{
    count = events::wire_event_count(first_event, e);
    if (!c(count >= 0 && count <= events::kMaxWireEvents, "wire event count in range") || count == 0)
        return {};
    const size_t size = events::kWireEventSize * static_cast<size_t>(count);
    auto* block = static_cast<uint8_t*>(std::malloc(size));
    events::event_to_wire(first_event, e, block, count);
    std::vector<uint8_t> out(block, block + size);
    std::free(block);
    const int rel = (e.type & 0x7F) - first_event;
    const bool pointer_event = rel != events::kDeviceFocusIn && rel != events::kDeviceFocusOut &&
                               rel != events::kDeviceStateNotify && rel != events::kDeviceMappingNotify &&
                               rel != events::kChangeDeviceNotify;
    for (int i = 0; i < count; ++i) {
        const uint8_t* w = out.data() + events::kWireEventSize * static_cast<size_t>(i);
        const int type = w[0] & 0x7F;
        c(type >= first_event && type < first_event + 15, "every wire event is the extension's");
        if (rel == events::kDeviceFocusIn || rel == events::kDeviceFocusOut)
            continue;  // whole in one wire event, with no MORE_EVENTS bit
        const size_t id_offset = (i == 0 && pointer_event) ? 31 : 1;
        const bool more = (w[id_offset] & events::kMoreEvents) != 0;
        c(more == (i + 1 < count), "MORE_EVENTS on every wire event but the last");
    }
    return out;
}

// The fields a key, button, motion or proximity event carries on the wire.
template <class Record>
void compare_pointer(const Checks& c, const Record& a, const Record& b)
{
    c(a.window == b.window && a.root == b.root && a.subwindow == b.subwindow && a.time == b.time,
          "round trip keeps the windows and time");
    c(a.x == b.x && a.y == b.y && a.x_root == b.x_root && a.y_root == b.y_root, "round trip keeps positions");
    c(a.state == b.state && a.same_screen == b.same_screen && a.deviceid == b.deviceid,
          "round trip keeps state, screen and device");
    c(a.device_state == b.device_state && a.axes_count == b.axes_count && a.first_axis == b.first_axis,
          "round trip keeps the valuator head");
    const int n = std::min<int>(a.axes_count, 6);
    for (int i = 0; i < n; ++i)
        c(a.axis_data[i] == b.axis_data[i], "round trip keeps the carried axes");
}

inline void compare_state(const Checks& c, const XDeviceStateNotifyEvent& a, const XDeviceStateNotifyEvent& b)
{
    c(a.deviceid == b.deviceid && a.time == b.time && a.num_classes == b.num_classes,
          "round trip keeps the state event's head");
    for (uint8_t cls = KeyClass; cls <= ValuatorClass; ++cls) {
        const long x = events::find_status_record(a.data, a.num_classes, cls);
        const long y = events::find_status_record(b.data, b.num_classes, cls);
        c((x < 0) == (y < 0), "round trip keeps the set of records");
        if (x < 0)
            continue;
        if (cls == ValuatorClass) {
            const auto u = events::load<XValuatorStatus>(a.data + x);
            const auto v = events::load<XValuatorStatus>(b.data + y);
            c(u.num_valuators == v.num_valuators, "round trip keeps the valuator count");
            for (int i = 0; i < u.num_valuators; ++i)
                c(u.valuators[i] == v.valuators[i], "round trip keeps the valuators");
        } else {
            const auto u = events::load<XKeyStatus>(a.data + x);
            const auto v = events::load<XKeyStatus>(b.data + y);
            // More than 32 keys or buttons travel as all 256.
            c(u.num_keys <= 32 ? v.num_keys == u.num_keys : v.num_keys == 256, "round trip keeps the count");
            c(std::memcmp(u.keys, v.keys, sizeof u.keys) == 0, "round trip keeps the bits");
        }
    }
}

// A delivered event, sent back through event-to-wire and received again,
// arrives once, as the last of its wire events, with what the wire holds.
inline void check_round_trip(const Checks& c, int first_event, const XEvent& e)
{
    int count = 0;
    const std::vector<uint8_t> wire = encode(c, first_event, e, count);
    if (!c(count > 0, "a delivered event can be sent"))
        return;
    XEvent saved;
    std::memset(&saved, 0, sizeof saved);
    const std::vector<XEvent> back = convert_all(c, first_event, wire.data(), static_cast<size_t>(count), saved);
    if (!c(back.size() == 1, "the wire events of one event deliver it once"))
        return;
    const XEvent& r = back[0];
    c(r.type == e.type, "round trip keeps the type");
    switch (e.type - first_event) {
    case events::kDeviceKeyPress:
    case events::kDeviceKeyRelease: {
        const auto a = as<XDeviceKeyEvent>(e), b = as<XDeviceKeyEvent>(r);
        compare_pointer(c, a, b);
        c(a.keycode == b.keycode, "round trip keeps the key code");
        break;
    }
    case events::kDeviceButtonPress:
    case events::kDeviceButtonRelease: {
        const auto a = as<XDeviceButtonEvent>(e), b = as<XDeviceButtonEvent>(r);
        compare_pointer(c, a, b);
        c(a.button == b.button, "round trip keeps the button");
        break;
    }
    case events::kDeviceMotionNotify: {
        const auto a = as<XDeviceMotionEvent>(e), b = as<XDeviceMotionEvent>(r);
        compare_pointer(c, a, b);
        c(a.is_hint == b.is_hint, "round trip keeps the hint flag");
        break;
    }
    case events::kProximityIn:
    case events::kProximityOut:
        compare_pointer(c, as<XProximityNotifyEvent>(e), as<XProximityNotifyEvent>(r));
        break;
    case events::kDeviceFocusIn:
    case events::kDeviceFocusOut: {
        const auto a = as<XDeviceFocusChangeEvent>(e), b = as<XDeviceFocusChangeEvent>(r);
        c(a.window == b.window && a.deviceid == b.deviceid && a.mode == b.mode && a.detail == b.detail &&
                  a.time == b.time,
              "round trip keeps the focus event");
        break;
    }
    case events::kDeviceMappingNotify: {
        const auto a = as<XDeviceMappingEvent>(e), b = as<XDeviceMappingEvent>(r);
        c(a.deviceid == b.deviceid && a.time == b.time && a.request == b.request &&
                  a.first_keycode == b.first_keycode && a.count == b.count,
              "round trip keeps the mapping event");
        break;
    }
    case events::kChangeDeviceNotify: {
        const auto a = as<XChangeDeviceNotifyEvent>(e), b = as<XChangeDeviceNotifyEvent>(r);
        c(a.deviceid == b.deviceid && a.time == b.time && a.request == b.request,
              "round trip keeps the change event");
        break;
    }
    case events::kDeviceStateNotify:
        compare_state(c, as<XDeviceStateNotifyEvent>(e), as<XDeviceStateNotifyEvent>(r));
        break;
    default:
        c.report("round trip of an event the conversion does not deliver");
    }
}

}  // namespace ostraxi::test

#endif
