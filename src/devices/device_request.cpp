// SPDX-License-Identifier: MIT
#include "devices/device_request.h"

namespace ostraxi::devices {

bool exchange_device_request(Request& request, uint8_t minor_opcode, XID device_id, Reply& reply, ReplyData& data)
{
    request.start_device(minor_opcode, 2, device_id);
    if (!request.await_reply(reply, false))
        return false;
    data = request.read_data(reply);
    return data.complete();
}

}  // namespace ostraxi::devices
