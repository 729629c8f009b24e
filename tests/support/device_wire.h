// SPDX-License-Identifier: MIT
// Wire records of the device replies, for the parser, request and hostile
// tests, the fuzz seeds and the benchmarks, and the table of malformed
// replies the parser and request tests both run.
#ifndef OSTRAXI_TESTS_SUPPORT_DEVICE_WIRE_H
#define OSTRAXI_TESTS_SUPPORT_DEVICE_WIRE_H

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <OstraXi.h>

#include "support/wire_builder.h"

namespace ostraxi::test {

// Classes the parsers keep no record for.
inline constexpr uint8_t kFocusClass = 5;
inline constexpr uint8_t kOtherClass = 6;

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Pads to whole words, as the server sends reply data.
inline Bytes padded(Bytes data)
{
    data.resize((data.size() + 3) / 4 * 4, 0);
    return data;
}

// ListInputDevices: an 8-byte device record, class records, counted names.
inline Bytes device_record(uint32_t type, uint8_t id, uint8_t num_classes, uint8_t use)
{
    return WireBuilder(0).append_u32(type).append_u8(id).append_u8(num_classes).append_u8(use).append_u8(0).build();
}
inline Bytes key_info(uint8_t min_keycode, uint8_t max_keycode, uint16_t num_keys)
{
    return WireBuilder(0)
        .append_u8(0)
        .append_u8(8)
        .append_u8(min_keycode)
        .append_u8(max_keycode)
        .append_u16(num_keys)
        .append_u16(0)
        .build();
}
inline Bytes button_info(uint16_t num_buttons)
{
    return WireBuilder(0).append_u8(1).append_u8(4).append_u16(num_buttons).build();
}
struct Axis {
    int32_t resolution, min_value, max_value;
};
inline Bytes valuator_info(uint8_t mode, uint32_t motion_buffer, const std::vector<Axis>& axes)
{
    WireBuilder b(0);
    b.append_u8(2).append_u8(static_cast<uint8_t>(8 + 12 * axes.size()));
    b.append_u8(static_cast<uint8_t>(axes.size())).append_u8(mode).append_u32(motion_buffer);
    for (const Axis& a : axes)
        b.append_u32(static_cast<uint32_t>(a.resolution))
            .append_u32(static_cast<uint32_t>(a.min_value))
            .append_u32(static_cast<uint32_t>(a.max_value));
    return b.build();
}
// A record of any class with the given length byte and zero fields.
inline Bytes class_record(uint8_t cls, uint8_t length, size_t size)
{
    return WireBuilder(size).u8(0, cls).u8(1, length).build();
}
inline Bytes counted_name(const std::string& name)
{
    Bytes out(1 + name.size());
    out[0] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), out.begin() + 1);
    return out;
}

// QueryDeviceState: key and button records carry a count and 32 bytes of
// bits, valuator records their values.
inline Bytes bits_state(uint8_t cls, uint8_t count, uint8_t first_bits, uint8_t last_bits)
{
    return WireBuilder(36).u8(0, cls).u8(1, 36).u8(2, count).u8(4, first_bits).u8(35, last_bits).build();
}
inline Bytes valuator_state(uint8_t mode, const std::vector<int32_t>& values)
{
    WireBuilder b(0);
    b.append_u8(2).append_u8(static_cast<uint8_t>(4 + 4 * values.size()));
    b.append_u8(static_cast<uint8_t>(values.size())).append_u8(mode);
    for (int32_t v : values)
        b.append_u32(static_cast<uint32_t>(v));
    return b.build();
}

// A reply to one of the device requests: the count in byte 8 of its head
// and the data behind it.
struct DeviceReply {
    enum Request { kList, kOpen, kState };
    const char* what;
    Request request;
    uint8_t count;  // ndevices or num_classes, byte 8 of the reply
    Bytes data;
};

// Replies whose data does not hold what their counts and length bytes
// promise. Each must give the request's failure result with nothing
// allocated, and leave the connection in step.
inline std::vector<DeviceReply> malformed_replies()
{
    using M = DeviceReply;
    const Bytes one_class = device_record(1, 2, 1, 2);
    const Bytes name = counted_name("a");
    Bytes cut_valuator = concat({one_class, valuator_info(0, 0, {{1, 2, 3}, {4, 5, 6}})});
    cut_valuator.resize(cut_valuator.size() - 4);
    return {
        {"list: no data at all", M::kList, 1, {}},
        {"list: device records past the data", M::kList, 2, concat({device_record(1, 2, 0, 0), name})},
        {"list: 255 devices announced, one sent", M::kList, 255, concat({device_record(1, 2, 0, 0), name})},
        {"list: class record head past the data", M::kList, 1, one_class},
        {"list: class record with only its class byte", M::kList, 1, concat({one_class, {0}})},
        {"list: class length byte runs past the data", M::kList, 1, concat({one_class, class_record(6, 40, 6)})},
        {"list: zero class length byte", M::kList, 1, concat({one_class, class_record(6, 0, 2), name})},
        {"list: class length byte of 1", M::kList, 1, concat({one_class, class_record(6, 1, 2), name})},
        {"list: key record too short for its fields", M::kList, 1, concat({one_class, class_record(0, 4, 4), name})},
        {"list: button record too short for its fields", M::kList, 1,
         concat({one_class, class_record(1, 3, 3), name})},
        {"list: valuator axes beyond the record's length", M::kList, 1,
         concat({one_class, WireBuilder(20).u8(0, 2).u8(1, 20).u8(2, 2).build(), name})},
        {"list: valuator record cut short by the end of the data", M::kList, 1, cut_valuator},
        {"list: valuator record of only its head, at the end of the data", M::kList, 1,
         concat({one_class, class_record(2, 2, 2)})},
        {"list: more class records counted than sent", M::kList, 1,
         concat({device_record(1, 2, 3, 0), button_info(1), button_info(2)})},
        // Exactly one word of names, so that no pad byte stands in for the
        // second length byte.
        {"list: name length byte missing", M::kList, 2,
         concat({device_record(1, 2, 0, 0), device_record(1, 3, 0, 0), counted_name("abc")})},
        {"list: name runs past the data", M::kList, 1, concat({device_record(1, 2, 0, 0), {10, 's', 'h', 'o', 'r', 't'}})},
        {"open: class list shorter than its count", M::kOpen, 3, Bytes(4, 0)},
        {"open: 255 classes announced, 4 sent", M::kOpen, 255, Bytes(8, 0)},
        {"state: more records counted than sent", M::kState, 2, bits_state(0, 8, 0, 0)},
        {"state: record cut to its class byte", M::kState, 2, concat({bits_state(0, 8, 0, 0), {0}})},
        {"state: zero length byte", M::kState, 2, concat({class_record(6, 0, 4), bits_state(0, 8, 0, 0)})},
        {"state: length byte runs past the data", M::kState, 1, class_record(6, 9, 4)},
        {"state: key record too short for its bits", M::kState, 1, class_record(0, 8, 8)},
        {"state: button record too short for its bits", M::kState, 1, class_record(1, 35, 36)},
        {"state: valuator values beyond the record's length", M::kState, 1,
         WireBuilder(16).u8(0, 2).u8(1, 8).u8(2, 3).build()},
        {"state: valuator values past the data", M::kState, 1, WireBuilder(12).u8(0, 2).u8(1, 16).u8(2, 3).build()},
        {"state: valuator record of only its head, at the end of the data", M::kState, 1, class_record(2, 2, 2)},
        // The fewest values that fit the wire record's length byte but not
        // the client record's, which covers the record (rounded to an XID's
        // alignment) and its values.
        {"state: more values than a client record's length can cover", M::kState, 1,
         valuator_state(Relative, std::vector<int32_t>((256 - (sizeof(XValuatorState) + alignof(XID) - 1) / alignof(XID) * alignof(XID) + 3) / 4, 1))},
    };
}

}  // namespace ostraxi::test

#endif
