// SPDX-License-Identifier: MIT
// Helpers of the event tests: wire events written by offset, client
// records built field by field and compared byte for byte, so that a stray
// write anywhere in an event shows.
#ifndef OSTRAXI_TESTS_EVENTS_EVENT_RECORDS_H
#define OSTRAXI_TESTS_EVENTS_EVENT_RECORDS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/wire.h"
#include "core/xlib.h"
#include "events/convert.h"

namespace ostraxi::test {

// The extension's first event code in the tests without a server.
inline constexpr int kFirstEvent = 80;
inline constexpr unsigned long kSerial = 4321;
inline Display* const kDisplay = reinterpret_cast<Display*>(uintptr_t{0x5000});

// One 32-byte wire event, zeroed, written by offset.
struct Wire {
    std::array<uint8_t, 32> bytes{};

    explicit Wire(int rel, uint8_t sent = 0) { bytes[0] = static_cast<uint8_t>((kFirstEvent + rel) | sent); }
    Wire& u8(size_t offset, uint8_t v)
    {
        bytes[offset] = v;
        return *this;
    }
    Wire& u16(size_t offset, uint16_t v)
    {
        wire::put16(bytes.data() + offset, v);
        return *this;
    }
    Wire& u32(size_t offset, uint32_t v)
    {
        wire::put32(bytes.data() + offset, v);
        return *this;
    }
    // Bytes that travel as they are (key and button bits).
    Wire& raw(size_t offset, std::initializer_list<uint8_t> values)
    {
        std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return *this;
    }
    const uint8_t* data() const { return bytes.data(); }
};

// A DeviceValuator carrying values from first on.
inline Wire valuator_wire(uint8_t id, uint16_t device_state, uint8_t count, uint8_t first,
                          std::vector<int32_t> values)
{
    Wire w(events::kDeviceValuator);
    w.u8(1, id).u16(4, device_state).u8(6, count).u8(7, first);
    for (size_t i = 0; i < values.size() && i < 6; ++i)
        w.u32(8 + 4 * i, static_cast<uint32_t>(values[i]));
    return w;
}

// A DeviceKeystateNotify or DeviceButtonstateNotify whose bytes 4 to 31
// hold 5 to 32, the bits that key_status(n, 1) or button_status(n, 1) have
// there.
inline Wire bits_wire(int rel, uint8_t id_byte)
{
    Wire w(rel);
    w.u8(1, id_byte);
    for (uint8_t i = 4; i < 32; ++i)
        w.u8(i, i + 1);
    return w;
}

// A record of type kFirstEvent + rel with the header the tests' conversions
// give it (serial kSerial, display kDisplay), everything else zero.
template <class Record>
Record record(int rel, Bool sent = False)
{
    Record r;
    std::memset(&r, 0, sizeof r);
    r.type = kFirstEvent + rel;
    r.serial = kSerial;
    r.send_event = sent;
    r.display = kDisplay;
    return r;
}

// The record as a whole XEvent: its bytes, then fill up to sizeof(XEvent).
template <class Record>
XEvent as_event(const Record& r, uint8_t fill = 0)
{
    static_assert(sizeof(Record) <= sizeof(XEvent));
    XEvent e;
    std::memset(&e, fill, sizeof e);
    std::memcpy(&e, &r, sizeof r);
    return e;
}

template <class Record>
Record as_record(const XEvent& e)
{
    Record r;
    std::memcpy(&r, &e, sizeof r);
    return r;
}

// Places status records one after another into a state event's data.
inline void pack_records(XDeviceStateNotifyEvent& e, std::initializer_list<std::pair<const void*, size_t>> records)
{
    size_t used = 0;
    for (const auto& [record, size] : records) {
        std::memcpy(e.data + used, record, size);
        used += size;
    }
}

// A key (or button) record whose bit bytes count up from first_byte.
inline XKeyStatus key_status(short num_keys, uint8_t first_byte, uint8_t record_class = KeyClass)
{
    XKeyStatus s;
    std::memset(&s, 0, sizeof s);
    s.c_class = record_class;
    s.length = sizeof s;
    s.num_keys = num_keys;
    for (size_t i = 0; i < sizeof s.keys; ++i)
        s.keys[i] = static_cast<char>(first_byte + i);
    return s;
}

// XButtonStatus has the layout of XKeyStatus.
inline XButtonStatus button_status(short num_buttons, uint8_t first_byte)
{
    const XKeyStatus k = key_status(num_buttons, first_byte, ButtonClass);
    XButtonStatus s;
    static_assert(sizeof s == sizeof k);
    std::memcpy(&s, &k, sizeof s);
    return s;
}

inline XValuatorStatus valuator_status(unsigned char n, unsigned char mode, int first_value)
{
    XValuatorStatus s;
    std::memset(&s, 0, sizeof s);
    s.c_class = ValuatorClass;
    s.length = sizeof s;
    s.num_valuators = n;
    s.mode = mode;
    for (int i = 0; i < n && i < 6; ++i)
        s.valuators[i] = first_value + i;
    return s;
}

// Offsets at which two blocks differ, for a readable failure.
inline std::string differences(const void* a, const void* b, size_t size)
{
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        if (x[i] != y[i])
            out += " [" + std::to_string(i) + "] " + std::to_string(x[i]) + "!=" + std::to_string(y[i]);
    }
    return out;
}

#define EXPECT_SAME_BYTES(actual, expected, size) \
    EXPECT_EQ(::ostraxi::test::differences(actual, expected, size), "") << "actual != expected at"
#define ASSERT_SAME_BYTES(actual, expected, size) \
    ASSERT_EQ(::ostraxi::test::differences(actual, expected, size), "") << "actual != expected at"

}  // namespace ostraxi::test

#endif
