// SPDX-License-Identifier: MIT
// in_step(): a round trip whose answer proves the client and the server
// agree on where the stream of requests and replies stands.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/fake_x_server.h"

#include <X11/Xlibint.h>
#undef min
#undef max

namespace ostraxi::test {

bool in_step(Display* dpy)
{
    static std::atomic<unsigned> counter{0};
    const std::string name =
        "OSTRAXI_IN_STEP_" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1));

    // A fresh name: Xlib's atom cache cannot answer, the server must. On a
    // lost connection Xlib hands back the atom of a reply it never got, so
    // the connection is asked first.
    const Atom atom = XInternAtom(dpy, name.c_str(), False);
    if ((dpy->flags & XlibDisplayIOError) || atom == None)
        return false;

    // GetAtomName written by hand, since XGetAtomName would answer from the
    // cache that XInternAtom just filled.
    LockDisplay(dpy);
    auto* request = static_cast<uint8_t*>(_XGetRequest(dpy, X_GetAtomName, 8));
    request[1] = 0;
    const auto atom_id = static_cast<uint32_t>(atom);
    std::memcpy(request + 4, &atom_id, 4);
    xReply reply;
    bool same = false;
    if (_XReply(dpy, &reply, 0, xFalse)) {
        const size_t length = reply.atomName.nameLength;
        const unsigned long words = reply.atomName.length;
        if (words == (length + 3) / 4) {
            std::vector<char> text(length);
            if (length != 0)
                _XReadPad(dpy, text.data(), static_cast<long>(length));
            same = std::string(text.begin(), text.end()) == name;
        } else {
            _XEatDataWords(dpy, words);
        }
    }
    UnlockDisplay(dpy);
    SyncHandle();
    return same;
}

}  // namespace ostraxi::test
