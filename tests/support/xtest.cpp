// SPDX-License-Identifier: MIT
#include "support/xtest.h"

#include <cstring>

#include <X11/Xlibint.h>
#undef min
#undef max

namespace ostraxi::test {
namespace {

// Writes XTEST requests by hand into Xlib's output buffer. A request first looks up the
// extension's major opcode, then reserves its space with _XGetRequest under the display lock,
// fills it in and flushes it. No reply is read, so a true result means that the request went out,
// not that the server accepted it.
constexpr uint8_t kFakeInput = 2;
constexpr uint8_t kGrabControl = 3;

// Native byte order, which is the order Xlib announced for the connection.
void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

bool xtest_available(Display* dpy, int* major_opcode)
{
    int major = 0, first_event = 0, first_error = 0;
    if (!XQueryExtension(dpy, "XTEST", &major, &first_event, &first_error))
        return false;
    if (major_opcode)
        *major_opcode = major;
    return true;
}

bool xtest_fake_input(Display* dpy, uint8_t type, uint8_t detail, uint8_t device_id, int16_t root_x, int16_t root_y,
                      const std::vector<Bytes>& valuator_events)
{
    int major = 0;
    if (!xtest_available(dpy, &major))
        return false;

    // The request's body after its 4-byte header is itself an event: type,
    // detail, time, root, root position, and the device in its last byte.
    // Valuator events follow it, 32 bytes each.
    LockDisplay(dpy);
    auto* request = static_cast<uint8_t*>(_XGetRequest(dpy, static_cast<CARD8>(major), 36));
    // Byte 0 keeps the major opcode that _XGetRequest stored. The length it stored is wiped and
    // written again below.
    std::memset(request + 1, 0, 35);
    request[1] = kFakeInput;
    // The length counts 4-byte units: 36 bytes are 9, and an event adds 8, so one event gives 17
    // units, 68 bytes.
    put16(request + 2, static_cast<uint16_t>(9 + 8 * valuator_events.size()));
    request[4] = type;
    request[5] = detail;
    // Bytes 8-11 time 0: now. Bytes 12-15 root 0: the current screen's.
    put16(request + 24, static_cast<uint16_t>(root_x));
    put16(request + 26, static_cast<uint16_t>(root_y));
    request[35] = device_id;
    for (const Bytes& event : valuator_events) {
        uint8_t block[32] = {};
        std::memcpy(block, event.data(), event.size() < 32 ? event.size() : 32);
        if (dpy->bufptr + sizeof block <= dpy->bufmax) {
            std::memcpy(dpy->bufptr, block, sizeof block);
            dpy->bufptr += sizeof block;
        } else {
            // With no room left, _XSend sends the buffered bytes first and then this block, so the
            // request stays in one piece.
            _XSend(dpy, reinterpret_cast<const char*>(block), sizeof block);
        }
    }
    UnlockDisplay(dpy);
    SyncHandle();
    XFlush(dpy);
    return true;
}

bool xtest_grab_control(Display* dpy, bool impervious)
{
    int major = 0;
    if (!xtest_available(dpy, &major))
        return false;
    LockDisplay(dpy);
    auto* request = static_cast<uint8_t*>(_XGetRequest(dpy, static_cast<CARD8>(major), 8));
    std::memset(request + 1, 0, 7);
    request[1] = kGrabControl;
    put16(request + 2, 2);
    request[4] = impervious ? 1 : 0;
    UnlockDisplay(dpy);
    SyncHandle();
    XFlush(dpy);
    return true;
}

}  // namespace ostraxi::test
