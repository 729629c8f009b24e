// SPDX-License-Identifier: MIT
#include "core/request.h"

#include <algorithm>

#include "platform/platform.h"

namespace ostraxi {

ReplyData& ReplyData::operator=(ReplyData&& other) noexcept
{
    // The move constructor also comes through here, on members that still hold their defaults.
    // Without this test, a self-move would release the block and then clear the object's own
    // pointer to it.
    if (this != &other) {
        if (owned_)
            platform::release(block_);
        block_ = other.block_;
        size_ = other.size_;
        complete_ = other.complete_;
        owned_ = other.owned_;
        // The destructor releases only a non-null block, so clearing the source leaves one owner.
        other.block_ = nullptr;
        other.size_ = 0;
        other.owned_ = true;
    }
    return *this;
}

void ReplyData::release(uint8_t* block) noexcept { platform::release(block); }

void RequestWriter::flush(Display* dpy) noexcept { platform::flush(dpy); }

bool RequestWriter::append_bytes(Display* dpy, const void* data, size_t n) noexcept
{
    // Callers may pass no list at all with a count of 0.
    if (n == 0)
        return false;
    if (n <= static_cast<size_t>(dpy->bufmax - dpy->bufptr)) {
        // The buffer's room is a whole number of words, so the padded copy
        // fits whenever the data does.
        std::memcpy(dpy->bufptr, data, n);
        // For n = 5, pad4 gives 8, so three zero bytes follow the data and bufptr advances by 8.
        std::memset(dpy->bufptr + n, 0, wire::pad4(n) - n);
        dpy->bufptr += wire::pad4(n);
        return false;
    }
    // _XSend sends out the buffered request head too, so true tells append() to drop its pointer
    // to it.
    _XSend(dpy, static_cast<const char*>(data), static_cast<long>(n));
    return true;
}

void RequestWriter::send_card32(Display* dpy, const unsigned long* values, size_t count) noexcept
{
    // Too long for the buffer: convert a chunk at a time on the stack and
    // send each chunk behind what the buffer holds.
    uint8_t chunk[1024];
    while (count > 0) {
        // A chunk holds 256 values: 600 go out as 256, 256 and 88.
        const size_t n = std::min(count, sizeof chunk / 4);
        for (size_t i = 0; i < n; ++i)
            wire::put32(chunk + 4 * i, static_cast<uint32_t>(values[i]));
        _XSend(dpy, reinterpret_cast<const char*>(chunk), static_cast<long>(4 * n));
        values += n;
        count -= n;
    }
}

bool RequestWriter::await_reply(Reply& reply, bool discard_data)
{
    return _XReply(dpy_, reply.raw(), 0, discard_data ? xTrue : xFalse) != 0;
}

ReplyData RequestWriter::read_data(const Reply& reply)
{
    // Widened before multiplying: in 32 bits, a length of 0x40000000 words would wrap to 0 bytes.
    const size_t size = size_t{reply.length()} * 4;
    if (size == 0)
        return ReplyData();
    auto* block = static_cast<uint8_t*>(platform::allocate(size));
    if (!block) {
        discard(size);
        return ReplyData(nullptr, 0, false);
    }
    _XRead(dpy_, reinterpret_cast<char*>(block), static_cast<long>(size));
    return ReplyData(block, size, true);
}

int parse_status(ByteView head) { return head.byte_at(8); }

const XExtCodes* Request::enter_slowly(Display* dpy, int level) noexcept
{
    const XExtCodes* codes = detail::pass_gate_and_keep(dpy, level);
    // The lock is taken only on success, matching ~Request, which unlocks only when codes is set.
    if (codes)
        lock(dpy);
    return codes;
}

int Request::await_status(int on_failure)
{
    Reply reply;
    // X_Error is 0, so the zeroed record would already read as an error. With X_Reply there first,
    // byte 0 says X_Error below only if an error was stored.
    reply.raw()->generic.type = X_Reply;
    if (await_reply(reply, true))
        return parse_status(reply.view());
    if (on_failure != kErrorCodeOnFailure)
        return on_failure;
    if (reply.u8(0) == X_Error)
        return reply.u8(1);
    return BadImplementation;
}

void RequestWriter::discard(size_t n)
{
    if (n > 0)
        _XEatData(dpy_, static_cast<unsigned long>(n));
}

}  // namespace ostraxi
