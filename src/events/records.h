// SPDX-License-Identifier: MIT
// Client event records as the converters handle them: copied in and out
// of an XEvent as bytes, so that no XEvent is read through a pointer to
// another type; and the status records packed into the 64 bytes of data of
// a DeviceStateNotify event (XKeyStatus, XButtonStatus, XValuatorStatus),
// each starting with its class and its own length, one after another.
#ifndef OSTRAXI_EVENTS_RECORDS_H
#define OSTRAXI_EVENTS_RECORDS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/xlib.h"

namespace ostraxi::events {

template <class Record>
Record load(const void* from)
{
    Record record;
    std::memcpy(&record, from, sizeof record);
    return record;
}

template <class Record>
void store(void* to, const Record& record)
{
    std::memcpy(to, &record, sizeof record);
}

// Writes one field of a Record that lives at the bytes at, by the field's
// offset and with the field's own type.
template <class Field, class Value>
void put_field(char* at, Value value)
{
    const auto field = static_cast<Field>(value);
    std::memcpy(at, &field, sizeof field);
}
#define OSTRAXI_PUT_FIELD(at, Record, field, value) \
    ::ostraxi::events::put_field<decltype(Record::field)>((at) + offsetof(Record, field), (value))

// Writes a field of a Record and zeroes the Gap bytes of padding behind
// it, in one store where the two make a 4- or 8-byte word (32-bit fields
// with padding behind them, where longs have 8 bytes; a char field with
// three): the record's padding is written, not zeroed first.
template <class Field, size_t Gap, class Value>
void put_padded(char* at, Value value)
{
    static_assert(Gap < 8, "the padding behind one field");
    constexpr size_t kSize = sizeof(Field) + Gap;
    if constexpr (Gap == 0) {
        put_field<Field>(at, value);
    } else if constexpr ((kSize == 4 || kSize == 8) && std::is_integral_v<Field>) {
        static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
        using Word = std::conditional_t<kSize == 8, uint64_t, uint32_t>;
        Word word = static_cast<std::make_unsigned_t<Field>>(static_cast<Field>(value));
        // The field's bytes first, as a store of the field would place them.
        if constexpr (std::endian::native == std::endian::big)
            word <<= 8 * Gap;
        std::memcpy(at, &word, sizeof word);
    } else {
        put_field<Field>(at, value);
        std::memset(at + sizeof(Field), 0, Gap);
    }
}
// The field and the padding up to the field after it.
#define OSTRAXI_PUT_PADDED(at, Record, field, next, value)                                                    \
    ::ostraxi::events::put_padded<decltype(Record::field),                                                    \
                                  offsetof(Record, next) - offsetof(Record, field) - sizeof(Record::field)>( \
        (at) + offsetof(Record, field), (value))

// Zeroes N bytes with 16-byte stores, the last one overlapping the one
// before when N is not a multiple of 16. A plain memset of a whole event
// becomes a string instruction with g++, whose start-up costs more than
// the stores (a state event: 19 instructions more, measured); the saved
// event is reset so for every event but a key, button, motion or
// proximity event.
#if defined(__SSE2__)
template <size_t... Chunk>
void zero_chunks(char* at, std::index_sequence<Chunk...>)
{
    const __m128i zero = _mm_setzero_si128();
    (_mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16 * Chunk), zero), ...);
}
#endif
template <size_t N>
void zero_bytes(void* to)
{
#if defined(__SSE2__)
    if constexpr (N >= 16) {
        char* at = static_cast<char*>(to);
        zero_chunks(at, std::make_index_sequence<N / 16>{});
        if constexpr (N % 16 != 0)
            zero_chunks(at + N - 16, std::make_index_sequence<1>{});
        return;
    }
#endif
    std::memset(to, 0, N);
}

// Axis values a key, button, motion or proximity record holds.
inline constexpr int kAxisSlots = 6;
// Valuator values an XValuatorStatus holds.
inline constexpr int kValuatorStatusSlots = 6;
// Valuator values a DeviceStateNotify carries, and a DeviceValuator that
// continues one.
inline constexpr int kStateValuators = 3;

inline constexpr size_t kStateDataSize = sizeof(XDeviceStateNotifyEvent::data);
static_assert(kStateDataSize == 64);

// The size of the record of a class; a class without a record of its own
// has only the two-byte head.
constexpr size_t status_record_size(uint8_t record_class)
{
    switch (record_class) {
    case KeyClass:
        return sizeof(XKeyStatus);
    case ButtonClass:
        return sizeof(XButtonStatus);
    case ValuatorClass:
        return sizeof(XValuatorStatus);
    default:
        return sizeof(XInputClass);
    }
}

// Walks the first num_classes records of a state event's data by their
// lengths. The walk ends early at a record that does not lie whole inside
// the data or whose length could not step past its head, so whatever the
// data holds, every record it yields can be read in full.
class StatusRecordWalk {
public:
    StatusRecordWalk(const char* data, int num_classes) : data_(data), left_(num_classes) {}

    // The offset of the next record and its class; false at the end.
    bool next(size_t& offset, uint8_t& record_class)
    {
        if (left_ <= 0 || next_ + sizeof(XInputClass) > kStateDataSize)
            return false;
        const uint8_t cls = static_cast<uint8_t>(data_[next_]);
        const uint8_t length = static_cast<uint8_t>(data_[next_ + 1]);
        if (next_ + status_record_size(cls) > kStateDataSize || length < sizeof(XInputClass)) {
            left_ = 0;
            return false;
        }
        offset = next_;
        record_class = cls;
        next_ += length;
        --left_;
        return true;
    }

private:
    const char* data_;
    int left_;
    size_t next_ = 0;
};

// The offset of the first of the walked records that has the given class,
// or -1 when there is none.
inline long find_status_record(const char* data, int num_classes, uint8_t wanted)
{
    StatusRecordWalk walk(data, num_classes);
    size_t offset;
    uint8_t cls;
    while (walk.next(offset, cls)) {
        if (cls == wanted)
            return static_cast<long>(offset);
    }
    return -1;
}

}  // namespace ostraxi::events

#endif
