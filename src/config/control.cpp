// SPDX-License-Identifier: MIT
// Device controls: reading one control's state (GetDeviceControl) and
// changing it (ChangeDeviceControl). The resolution of the valuators and
// the four controls of 1.4 (calibration, area, core, enable) have layouts
// of their own; any other control travels as an opaque record.
#include "core/xlib.h"

#include <initializer_list>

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

bool is_later_control(int control)
{
    return control == DEVICE_ABS_CALIB || control == DEVICE_ABS_AREA || control == DEVICE_CORE ||
           control == DEVICE_ENABLE;
}

// One of the controls of 1.4, read from the caller's record of its kind.
// Their records always go out whole: the length field is not read, as the
// resolution control's is not.
void send_later_control(Request& request, XDevice* device, int control, const XDeviceControl* value)
{
    uint8_t record[kAbsCalibWireBytes] = {};
    size_t bytes = 0;
    const auto put_values = [&](std::initializer_list<int32_t> values) {
        size_t at = kControlHeaderBytes;
        for (int32_t v : values) {
            wire::put32(record + at, static_cast<uint32_t>(v));
            at += 4;
        }
        bytes = at;
    };
    switch (control) {
    case DEVICE_ABS_CALIB: {
        const auto* c = reinterpret_cast<const XDeviceAbsCalibControl*>(value);
        put_values({c->min_x, c->max_x, c->min_y, c->max_y, c->flip_x, c->flip_y, c->rotation, c->button_threshold});
        break;
    }
    case DEVICE_ABS_AREA: {
        const auto* c = reinterpret_cast<const XDeviceAbsAreaControl*>(value);
        put_values({c->offset_x, c->offset_y, c->width, c->height, c->screen, static_cast<int32_t>(c->following)});
        break;
    }
    case DEVICE_CORE:
        record[kControlHeaderBytes] = static_cast<uint8_t>(reinterpret_cast<const XDeviceCoreControl*>(value)->status);
        bytes = kCoreWireBytes;
        break;
    default:  // DEVICE_ENABLE
        record[kControlHeaderBytes] = static_cast<uint8_t>(reinterpret_cast<const XDeviceEnableControl*>(value)->enable);
        bytes = kEnableWireBytes;
        break;
    }
    wire::put16(record, static_cast<uint16_t>(control));
    wire::put16(record + 2, static_cast<uint16_t>(bytes));
    // At most 36 bytes: always within the length field.
    start_change(request, device, control, bytes / 4);
    request.append(record, bytes);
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
    int written = Success;
    if (control == DEVICE_RESOLUTION)
        written = send_resolution(request, device, reinterpret_cast<XDeviceResolutionControl*>(value));
    else if (is_later_control(control))
        send_later_control(request, device, control, value);
    else
        written = send_opaque_control(request, device, control, value);
    if (written != Success)
        return written;
    // The server answers every control with a status, which is handed on;
    // 1 when it answered with an error instead.
    return await_status(request, 1);
}
