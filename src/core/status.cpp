// SPDX-License-Identifier: MIT
#include "core/status.h"

namespace ostraxi {

int parse_status(ByteView head) { return head.byte_at(8); }

int await_status(RequestWriter& request, int on_failure)
{
    Reply reply;
    reply.raw()->generic.type = X_Reply;
    if (request.await_reply(reply, true))
        return parse_status(reply.view());
    if (on_failure != kErrorCodeOnFailure)
        return on_failure;
    if (reply.u8(0) == X_Error)
        return reply.u8(1);
    return BadImplementation;
}

}  // namespace ostraxi
