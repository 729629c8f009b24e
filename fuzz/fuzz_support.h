// SPDX-License-Identifier: MIT
// What the fuzz targets share: the input cut into a reply head and reply
// data as the request functions hand them to the parsers, and checks that
// end the run loudly, for the targets' own checks and for the result walks
// and event checks of tests/support, which make AddressSanitizer look at
// every byte a result claims to hold.
#ifndef OSTRAXI_FUZZ_FUZZ_SUPPORT_H
#define OSTRAXI_FUZZ_FUZZ_SUPPORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/request.h"
#include "core/wire.h"
#include "core/xlib.h"
#include "support/result_checks.h"

namespace ostraxi::fuzz {

// Ends the run as a crash, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

// The shared walks and event checks, failing as fail() does.
inline constexpr test::Checks kChecks{fail};

using test::inside;
using test::touch;

// A reply as the request functions see it: the first 32 bytes of the
// input are the reply head (zero-padded when the input is shorter), the
// rest is the reply data. The data view ends where the fuzzer's buffer
// ends, so a parser reading past it is caught.
struct ReplyInput {
    Reply head;
    ByteView data;

    ReplyInput(const uint8_t* bytes, size_t size)
    {
        const size_t n = std::min(size, sizeof(xReply));
        if (n > 0)
            std::memcpy(head.raw(), bytes, n);
        if (size > n)
            data = ByteView(bytes + n, size - n);
    }
};

// Takes values from the front of the input, zeros once it is used up.
class InputReader {
public:
    InputReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    uint8_t u8() { return pos_ < size_ ? bytes_[pos_++] : 0; }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t{u8()} << (8 * i);
        return v;
    }
    const uint8_t* rest() const { return bytes_ + pos_; }
    size_t remaining() const { return size_ - pos_; }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t pos_ = 0;
};

// The extension's first event code as Xlib assigns it: an extension's
// events lie between 64 and 127, and the extension has fifteen.
inline int first_event_from(uint8_t byte) { return 64 + byte % (128 - 64 - 14); }

}  // namespace ostraxi::fuzz

#endif
