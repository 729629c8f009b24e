// SPDX-License-Identifier: MIT
// Device controls: reading one control's state (GetDeviceControl) and
// changing it (ChangeDeviceControl). The resolution of the valuators is
// the one control with a layout of its own; any other control travels as
// an opaque record.
#include "core/xlib.h"

#include "config/parse.h"
#include "config/requests.h"
#include "core/request.h"
#include "core/status.h"

namespace ostraxi::config {
namespace {

bool start_change(Request& request, XDevice* device, int control, size_t record_words)
{
    if (!request.start(minor::ChangeDeviceControl, 2, record_words))
        return false;
    request.put16(4, static_cast<uint16_t>(control));
    request.put8(6, device_id_byte(device->device_id));
    return true;
}

// Writes the resolution control; a clear error code, with nothing
// written, when its count cannot be sent.
int send_resolution(Request& request, XDevice* device, const XDeviceResolutionControl* value)
{
    const int n = value->num_valuators;
    // The count travels in one byte.
    if (!fits_byte(n) || (n > 0 && !value->resolutions))
        return BadValue;
    const size_t record_bytes = 4 * (size_t(n) + 2);
    if (!start_change(request, device, DEVICE_RESOLUTION, record_bytes / 4))
        return BadLength;
    uint8_t header[8] = {};
    wire::put16(header, DEVICE_RESOLUTION);
    wire::put16(header + 2, static_cast<uint16_t>(record_bytes));
    header[4] = static_cast<uint8_t>(value->first_valuator);
    header[5] = static_cast<uint8_t>(n);
    request.append(header, sizeof header);
    if (n > 0)
        request.append(value->resolutions, 4 * size_t(n));
    return Success;
}

int send_opaque_control(Request& request, XDevice* device, int control, const XDeviceControl* value)
{
    const OpaqueRecord record{value, kDeviceControlHeadBytes, value->length};
    if (const int checked = record.check(); checked != Success)
        return checked;
    if (!start_change(request, device, control, record.wire_words()))
        return BadLength;
    uint8_t tag[2];
    wire::put16(tag, static_cast<uint16_t>(value->control));
    append_opaque_record(request, tag, record);
    return Success;
}

}  // namespace
}  // namespace ostraxi::config

using namespace ostraxi;
using namespace ostraxi::config;

extern "C" XDeviceControl* XGetDeviceControl(Display* dpy, XDevice* device, int control)
{
    Request request(dpy, kLevel1_3);
    if (!request.passed())
        return refused_result<XDeviceControl>();
    request.start(minor::GetDeviceControl, 2);
    request.put16(4, static_cast<uint16_t>(control));
    request.put8(6, device_id_byte(device->device_id));

    Reply reply;
    if (!request.await_reply(reply, false))
        return nullptr;
    if (reply.length() == 0)
        return nullptr;
    const ReplyData data = request.read_data(reply);
    if (!data.complete())
        return nullptr;
    return parse_device_control(data.view(), control).block;
}

extern "C" int XChangeDeviceControl(Display* dpy, XDevice* device, int control, XDeviceControl* value)
{
    Request request(dpy, kLevel1_3);
    if (!request.passed())
        return NoSuchExtension;
    if (!value)
        return BadValue;
    const int written = control == DEVICE_RESOLUTION
                            ? send_resolution(request, device, reinterpret_cast<XDeviceResolutionControl*>(value))
                            : send_opaque_control(request, device, control, value);
    if (written != Success)
        return written;
    // The server answers every control with a status, which is handed on;
    // 1 when it answered with an error instead.
    return await_status(request, 1);
}
