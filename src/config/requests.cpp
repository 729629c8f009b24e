// SPDX-License-Identifier: MIT
#include "config/requests.h"

namespace ostraxi::config {

int OpaqueRecord::check() const
{
    if (length < 0 || static_cast<size_t>(length) < header_size)
        return BadValue;
    return 4 + (static_cast<size_t>(length) - header_size) <= 0xFFFF ? Success : BadLength;
}

void append_opaque_record(RequestWriter& request, const uint8_t (&tag)[2], const OpaqueRecord& record)
{
    const uint16_t wire_length = record.wire_length();
    uint8_t header[4] = {tag[0], tag[1]};
    wire::put16(header + 2, wire_length);
    request.append(header, sizeof header);
    if (wire_length > 4)
        request.append(static_cast<const uint8_t*>(record.record) + record.header_size, wire_length - 4u);
}

}  // namespace ostraxi::config
