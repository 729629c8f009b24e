// Little-endian byte blocks for the device configuration tests: reply data
// built field by field.
#ifndef OSTRAXI_TESTS_CONFIG_CONFIG_WIRE_H
#define OSTRAXI_TESTS_CONFIG_CONFIG_WIRE_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/wire.h"

namespace ostraxi::config::test {

class Bytes {
public:
    Bytes& u8(uint8_t v)
    {
        bytes_.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return put(&v, sizeof v); }
    Bytes& u32(uint32_t v) { return put(&v, sizeof v); }
    Bytes& append(const Bytes& other) { return put(other.bytes_.data(), other.bytes_.size()); }
    Bytes& set8(size_t offset, uint8_t v)
    {
        bytes_[offset] = v;
        return *this;
    }
    Bytes& set16(size_t offset, uint16_t v)
    {
        std::memcpy(bytes_.data() + offset, &v, sizeof v);
        return *this;
    }
    void resize(size_t n) { bytes_.resize(n); }

    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& vector() const { return bytes_; }
    ByteView view() const { return ByteView(bytes_.data(), bytes_.size()); }

private:
    Bytes& put(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

}  // namespace ostraxi::config::test

#endif
