// SPDX-License-Identifier: MIT
// Pieces shared by the device configuration requests.
#ifndef OSTRAXI_CONFIG_REQUESTS_H
#define OSTRAXI_CONFIG_REQUESTS_H

#include <cstddef>
#include <cstdint>

#include "config/parse.h"
#include "core/request.h"

namespace ostraxi::config {

// A record of a feedback class or control the library has no layout for,
// as the caller passes it: the client header (class or control, length),
// then the bytes of the wire record that follow the wire's 4-byte header,
// the whole record being length bytes long. It goes out as the wire header
// and those bytes, the mirror of what the library hands back for such a
// record that it reads. The caller's bytes begin where the head's fields
// end, not at its sizeof: a record such as {XID control; int length; int
// value;} holds its value in what is the head's tail padding.
struct OpaqueRecord {
    const void* record;
    size_t header_size;
    int length;

    // BadValue for a length that does not even cover the client header,
    // BadLength for one whose wire length does not fit its 16 bits, else
    // Success.
    int check() const;
    // The wire record's length, once check() gave Success: 4 plus the bytes
    // behind the client header.
    uint16_t wire_length() const { return static_cast<uint16_t>(4 + (static_cast<size_t>(length) - header_size)); }
    // Words the wire record takes in the request.
    size_t wire_words() const { return wire::words(wire_length()); }
};

// Appends an opaque record that passed check(): its 4-byte
// wire header (the two tag bytes, then the wire length), then the caller's
// bytes behind the client header, padded to a whole word.
void append_opaque_record(RequestWriter& request, const uint8_t (&tag)[2], const OpaqueRecord& record);

}  // namespace ostraxi::config

#endif
