// SPDX-License-Identifier: MIT
// Little-endian byte blocks for what a test sends or expects on the wire:
// the one byte builder of the tests, the fuzz seeds and the benchmarks.
//
//   Bytes reply = WireBuilder()            // 32 zero bytes
//                     .u8(1, 3)            // a byte at offset 1
//                     .u32(8, 0x100)       // a 32-bit field at offset 8
//                     .append_u16(7)       // grows the block by two bytes
//                     .build();
//
//   Bytes data = WireBuilder(0).append_u8(1).append_u16(2);   // built field by field
//
// Writes past the end grow the block with zeros. Every field goes in through
// memcpy of a little-endian value, so the block means the same on any host.
// A builder converts to its Bytes, so that a chain stands where Bytes do.
#ifndef OSTRAXI_TESTS_SUPPORT_WIRE_BUILDER_H
#define OSTRAXI_TESTS_SUPPORT_WIRE_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace ostraxi::test {

using Bytes = std::vector<uint8_t>;

class WireBuilder {
public:
    explicit WireBuilder(size_t size = 32) : data_(size, 0) {}

    WireBuilder& u8(size_t offset, uint8_t value) { return put(offset, &value, 1); }
    WireBuilder& u16(size_t offset, uint16_t value)
    {
        const uint8_t le[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        return put(offset, le, sizeof le);
    }
    WireBuilder& u32(size_t offset, uint32_t value)
    {
        const uint8_t le[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                               static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        return put(offset, le, sizeof le);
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
};

// Reply bytes for Response::reply(): the head's fields as head holds them
// (the server sets type, sequence and length), then the data.
inline Bytes reply_bytes(WireBuilder head, const Bytes& data = {})
{
    head.bytes(32, data);
    return head.build();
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
