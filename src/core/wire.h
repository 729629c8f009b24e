// SPDX-License-Identifier: MIT
// Wire data access: fields read and written by offset, in the client's
// byte order (the X server sends multi-byte fields in the order the client
// announced at connection set-up, which is the native one), a
// bounds-checked view over reply data for the parsers, and the one result
// the reply parsers of every family give.
#ifndef OSTRAXI_CORE_WIRE_H
#define OSTRAXI_CORE_WIRE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/xlib.h"

namespace ostraxi::wire {

inline uint8_t get8(const uint8_t* p) { return *p; }
inline uint16_t get16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint32_t get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline int16_t get_s16(const uint8_t* p) { return static_cast<int16_t>(get16(p)); }
inline int32_t get_s32(const uint8_t* p) { return static_cast<int32_t>(get32(p)); }

inline void put8(uint8_t* p, uint8_t v) { *p = v; }
inline void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// Bytes rounded up to whole 4-byte words, and the number of those words.
constexpr size_t pad4(size_t n) { return (n + 3) & ~size_t{3}; }
constexpr size_t words(size_t n) { return (n + 3) / 4; }

// n rounded up to a multiple of align (a power of two).
constexpr size_t align_up(size_t n, size_t align) { return (n + align - 1) & ~(align - 1); }

}  // namespace ostraxi::wire

namespace ostraxi {

// A read-only window onto bytes the library received. Every access is
// checked against the window's size; nothing outside it is ever read.
class ByteView {
public:
    ByteView() = default;
    ByteView(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // True when count bytes from offset lie inside the view.
    bool contains(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }

    // The byte or 32-bit value at offset; 0 when the view does not hold it
    // (a reply head cut short reads as zeros).
    uint8_t byte_at(size_t offset) const { return contains(offset, 1) ? wire::get8(data_ + offset) : 0; }
    uint32_t card32_at(size_t offset) const { return contains(offset, 4) ? wire::get32(data_ + offset) : 0; }

    // The part of the view from offset on (empty when offset is past the end).
    ByteView from(size_t offset) const
    {
        return offset <= size_ ? ByteView(data_ + offset, size_ - offset) : ByteView();
    }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Reads a view from the front. A read past the end marks the reader failed,
// returns zeros and leaves the position at the end; a parser checks ok()
// once after a group of reads instead of after each.
class WireReader {
public:
    explicit WireReader(ByteView view) : view_(view) {}

    bool ok() const { return ok_; }
    void fail()
    {
        ok_ = false;
        pos_ = view_.size();
    }
    size_t offset() const { return pos_; }
    size_t remaining() const { return view_.size() - pos_; }

    uint8_t u8() { return take(1) ? wire::get8(view_.data() + pos_ - 1) : 0; }
    uint16_t u16() { return take(2) ? wire::get16(view_.data() + pos_ - 2) : 0; }
    uint32_t u32() { return take(4) ? wire::get32(view_.data() + pos_ - 4) : 0; }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    int32_t s32() { return static_cast<int32_t>(u32()); }

    // The next count bytes as a view of their own (empty on overrun).
    ByteView bytes(size_t count)
    {
        if (!take(count))
            return ByteView();
        return ByteView(view_.data() + pos_ - count, count);
    }
    void skip(size_t count) { take(count); }

private:
    bool take(size_t count)
    {
        if (!ok_ || !view_.contains(pos_, count)) {
            fail();
            return false;
        }
        pos_ += count;
        return true;
    }

    ByteView view_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Adds up the size of a result block from counts that came from the wire;
// any overflow sticks, so that a block is never sized from a wrapped sum.
class SizeSum {
public:
    SizeSum& add(size_t n)
    {
        ok_ = ok_ && !__builtin_add_overflow(total_, n, &total_);
        return *this;
    }
    SizeSum& add(size_t count, size_t each)
    {
        size_t product = 0;
        ok_ = ok_ && !__builtin_mul_overflow(count, each, &product);
        return add(product);
    }
    // Rounds the running total up to a multiple of align (a power of two).
    SizeSum& align(size_t a) { return add(wire::align_up(total_, a) - total_); }

    bool ok() const { return ok_; }
    size_t total() const { return total_; }

private:
    size_t total_ = 0;
    bool ok_ = true;
};

// What a parser made of its reply.
enum class ParseStatus {
    kBuilt,      // the block holds the result
    kEmpty,      // nothing to report (no devices, no classes); no block
    kMalformed,  // the data does not hold what its counts promise; no block
    kNoMemory,   // the block could not be allocated
};

template <class T>
struct Parsed {
    T* block = nullptr;
    ParseStatus status = ParseStatus::kEmpty;
};

// Records that share one block each start aligned for XID, the widest
// field any of them holds.
inline constexpr size_t kRecordAlign = alignof(XID);

}  // namespace ostraxi

#endif
