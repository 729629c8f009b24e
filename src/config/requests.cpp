#include "config/requests.h"

#include <algorithm>

namespace ostraxi::config {

int await_status(RequestWriter& request)
{
    Reply reply;
    reply.raw()->generic.type = X_Reply;
    if (request.await_reply(reply, true))
        return reply.u8(8);
    if (reply.u8(0) == X_Error)
        return reply.u8(1);
    return BadImplementation;
}

uint16_t OpaqueRecord::wire_length() const
{
    if (length < 8 || length - 4 > 0xFFFF)
        return 0;
    return static_cast<uint16_t>(length - 4);
}

void append_opaque_record(RequestWriter& request, const uint8_t (&tag)[2], const OpaqueRecord& record)
{
    const size_t wire_length = record.wire_length();
    uint8_t header[4] = {tag[0], tag[1]};
    wire::put16(header + 2, static_cast<uint16_t>(wire_length));
    const size_t total = wire::pad4(wire_length);
    const auto* source = static_cast<const uint8_t*>(record.record) + record.header_size;
    const size_t length = static_cast<size_t>(record.length);
    const size_t available = length > record.header_size ? length - record.header_size : 0;

    // Built a chunk at a time on the stack; every chunk but the last is a
    // whole number of words, so the pieces line up on the wire.
    uint8_t chunk[1024];
    for (size_t pos = 0; pos < total;) {
        const size_t n = std::min(total - pos, sizeof chunk);
        for (size_t i = 0; i < n; ++i) {
            const size_t at = pos + i;
            if (at < 4)
                chunk[i] = header[at];
            else if (at < wire_length && at - 4 < available)
                chunk[i] = source[at - 4];
            else
                chunk[i] = 0;
        }
        request.append(chunk, n);
        pos += n;
    }
}

}  // namespace ostraxi::config
