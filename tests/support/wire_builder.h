// SPDX-License-Identifier: MIT
// Byte blocks for what a test sends or expects on the wire: the one byte
// builder of the tests, the fuzz seeds and the benchmarks.
//
//   Bytes reply = WireBuilder()            // 32 zero bytes
//                     .u8(1, 3)            // a byte at offset 1
//                     .u32(8, 0x100)       // a 32-bit field at offset 8
//                     .append_u16(7)       // grows the block by two bytes
//                     .build();
//
//   Bytes data = WireBuilder(0).append_u8(1).append_u16(2);   // built field by field
//
// Writes past the end grow the block with zeros. Multi-byte fields go in in
// the builder's byte order: by default the host's, which is the order Xlib
// announces for its connections and so the order the server answers in;
// a test of the server's other order names it (WireBuilder(32,
// ByteOrder::kMsbFirst)). A builder converts to its Bytes, so that a chain
// stands where Bytes do.
#ifndef OSTRAXI_TESTS_SUPPORT_WIRE_BUILDER_H
#define OSTRAXI_TESTS_SUPPORT_WIRE_BUILDER_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace ostraxi::test {

using Bytes = std::vector<uint8_t>;

// The two byte orders of the wire. A connection's order is the one its
// client announced at set-up ('l' or 'B'); the server answers in it.
enum class ByteOrder { kLsbFirst, kMsbFirst };
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "a host of mixed byte order has no wire order of its own");
inline constexpr ByteOrder kHostOrder =
    std::endian::native == std::endian::big ? ByteOrder::kMsbFirst : ByteOrder::kLsbFirst;

// The set-up's byte-order byte of each order.
constexpr uint8_t order_byte(ByteOrder order) { return order == ByteOrder::kMsbFirst ? 'B' : 'l'; }

// Fields read in a given order.
inline uint16_t read_u16(const uint8_t* p, ByteOrder order)
{
    return order == ByteOrder::kMsbFirst ? static_cast<uint16_t>(p[0] << 8 | p[1])
                                         : static_cast<uint16_t>(p[1] << 8 | p[0]);
}
inline uint32_t read_u32(const uint8_t* p, ByteOrder order)
{
    const uint32_t first = read_u16(p, order), second = read_u16(p + 2, order);
    return order == ByteOrder::kMsbFirst ? first << 16 | second : second << 16 | first;
}

// An unsigned long (an XID, atom, time, key symbol or event class) with
// high in the bits above the wire's 32 where the platform's unsigned long
// has them, for tests that see those bits cut on the wire; where unsigned
// long has 32 bits the value is low alone.
constexpr unsigned long above_card32(uint32_t low, unsigned long high = 1)
{
    return (high << 16 << 16) | low;
}

class WireBuilder {
public:
    explicit WireBuilder(size_t size = 32, ByteOrder order = kHostOrder) : data_(size, 0), order_(order) {}

    ByteOrder order() const { return order_; }

    WireBuilder& u8(size_t offset, uint8_t value) { return put(offset, &value, 1); }
    WireBuilder& u16(size_t offset, uint16_t value)
    {
        uint8_t field[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        if (order_ == ByteOrder::kMsbFirst)
            std::swap(field[0], field[1]);
        return put(offset, field, sizeof field);
    }
    WireBuilder& u32(size_t offset, uint32_t value)
    {
        const bool msb = order_ == ByteOrder::kMsbFirst;
        u16(offset + (msb ? 2 : 0), static_cast<uint16_t>(value));
        return u16(offset + (msb ? 0 : 2), static_cast<uint16_t>(value >> 16));
    }
    WireBuilder& s16(size_t offset, int16_t value) { return u16(offset, static_cast<uint16_t>(value)); }
    WireBuilder& s32(size_t offset, int32_t value) { return u32(offset, static_cast<uint32_t>(value)); }
    WireBuilder& bytes(size_t offset, const Bytes& block) { return put(offset, block.data(), block.size()); }

    WireBuilder& append(const Bytes& block) { return bytes(data_.size(), block); }
    WireBuilder& append_u8(uint8_t value) { return u8(data_.size(), value); }
    WireBuilder& append_u16(uint16_t value) { return u16(data_.size(), value); }
    WireBuilder& append_u32(uint32_t value) { return u32(data_.size(), value); }

    size_t size() const { return data_.size(); }
    const uint8_t* data() const { return data_.data(); }
    Bytes build() const { return data_; }
    operator Bytes() const { return data_; }

private:
    // g++ 12 at -O2 misjudges the bounds of the copy behind a resize it
    // cannot see through and warns; the copy stays inside the block.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    WireBuilder& put(size_t offset, const void* source, size_t count)
    {
        if (data_.size() < offset + count)
            data_.resize(offset + count, 0);
        if (count != 0)
            std::memcpy(data_.data() + offset, source, count);
        return *this;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    Bytes data_;
    ByteOrder order_;
};

// Reply bytes for Response::reply(): the head's fields as head holds them
// (the server sets type, sequence and length), then the data.
inline Bytes reply_bytes(WireBuilder head, const Bytes& data = {})
{
    head.bytes(32, data);
    return head.build();
}

// A request of words 4-byte words, zeroed but for its head: the opcodes and
// the length.
inline WireBuilder request_head(uint8_t major, uint8_t minor, uint16_t words, ByteOrder order = kHostOrder)
{
    WireBuilder request(size_t{4} * words, order);
    request.u8(0, major).u8(1, minor).u16(2, words);
    return request;
}

// 32-bit words as the wire carries them.
inline Bytes card32s(std::initializer_list<uint32_t> values)
{
    WireBuilder b(0);
    for (uint32_t v : values)
        b.append_u32(v);
    return b.build();
}

}  // namespace ostraxi::test

#endif
