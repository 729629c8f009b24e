// Pieces shared by the device configuration requests.
#ifndef OSTRAXI_CONFIG_REQUESTS_H
#define OSTRAXI_CONFIG_REQUESTS_H

#include <cstddef>
#include <cstdint>

#include "core/request.h"

namespace ostraxi::config {

// Awaits a reply that carries a status byte at offset 8 and gives that
// byte. When the request failed, Xlib has reported the error and left it
// in the reply record; the error's code is given then, so that a failure
// never reads as a status (the record's offset 8 would hold the error's
// minor opcode). BadImplementation when the reply failed without an error.
int await_status(RequestWriter& request);

// A record of a feedback class or control the library has no layout for,
// as the caller passes it: a client header of header_size bytes, then the
// bytes to send, the whole record being length bytes long.
struct OpaqueRecord {
    const void* record;
    size_t header_size;
    int length;

    // The wire record's length: the caller's length less 4. Zero when that
    // leaves no room for the 4-byte wire header or does not fit the 16-bit
    // length field.
    uint16_t wire_length() const;
    // Words the wire record takes in the request.
    size_t wire_words() const { return wire::words(wire_length()); }
};

// Appends an opaque record: its 4-byte wire header (the two tag bytes,
// then the wire length), then the caller's bytes behind the client header
// as far as its length reaches, then zeros up to the wire length, padded
// to a whole word.
void append_opaque_record(RequestWriter& request, const uint8_t (&tag)[2], const OpaqueRecord& record);

}  // namespace ostraxi::config

#endif
