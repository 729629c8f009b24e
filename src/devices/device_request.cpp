#include "devices/device_request.h"

namespace ostraxi::devices {

bool exchange_device_request(Request& request, uint8_t minor_opcode, XID device_id, Reply& reply, ReplyData& data)
{
    if (!request.start(minor_opcode, 2))
        return false;
    request.put8(4, device_id_byte(device_id));
    if (!request.await_reply(reply, false))
        return false;
    data = request.read_data(reply);
    return data.complete();
}

}  // namespace ostraxi::devices
