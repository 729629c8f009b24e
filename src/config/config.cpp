// SPDX-License-Identifier: MIT
// The device configuration requests: the core keyboard and pointer
// (ChangeKeyboardDevice, ChangePointerDevice), a device's mode and
// valuators (SetDeviceMode, SetDeviceValuators), its motion history
// (GetDeviceMotionEvents), its feedbacks (GetFeedbackControl,
// ChangeFeedbackControl, DeviceBell) and its controls (GetDeviceControl,
// ChangeDeviceControl: the resolution of the valuators and the four
// controls of 1.4, calibration, area, core and enable, have layouts of
// their own; any other control travels as an opaque record). Their reply
// data is read by config/parse.
#include "core/xlib.h"

#include "config/parse.h"
#include "core/request.h"

using namespace ostraxi;
using namespace ostraxi::config;
using namespace ostraxi::requests;

namespace {

// Sends a record of a feedback class or control the library has no layout
// for, as the caller passes it: the client header (class or control,
// length), then the bytes of the wire record that follow the wire's 4-byte
// header, the whole record being length bytes long. They go out behind the
// wire header, the mirror of what the library hands back for such a
// record that it reads. The caller's bytes begin where the head's fields
// end, not at its sizeof: a record such as {XID control; int length; int
// value;} holds its value in what is the head's tail padding. A length
// that does not cover the head's fields comes out as a negative count
// (BadValue), one whose wire record would not fit its 16-bit length as a
// count too long (BadLength).
Body opaque_record(const void* record, size_t head_bytes, int length)
{
    return {.list = static_cast<const uint8_t*>(record) + head_bytes,
            .count = int64_t{length} - static_cast<int64_t>(head_bytes)};
}

int change_feedback(Request& request, XDevice* device, unsigned long mask, const XFeedbackControl* control)
{
    const XID device_id = device->device_id;
    const XID c_class = control->c_class;
    const XID id = control->id;
    // The class is compared whole, so that 256 is not taken for the
    // keyboard although its low byte is 0.
    switch (c_class) {
    case KbdFeedbackClass: {
        const auto* k = reinterpret_cast<const XKbdFeedbackControl*>(control);
        return request.write<kChangeFeedbackControlKbd>({mask, device_id, c_class, c_class, id, k->key,
                                                         k->auto_repeat_mode, k->click, k->percent, k->pitch,
                                                         k->duration, k->led_mask, k->led_value});
    }
    case PtrFeedbackClass: {
        const auto* p = reinterpret_cast<const XPtrFeedbackControl*>(control);
        return request.write<kChangeFeedbackControlPtr>(
            {mask, device_id, c_class, c_class, id, p->accelNum, p->accelDenom, p->threshold});
    }
    case StringFeedbackClass: {
        const auto* string = reinterpret_cast<const XStringFeedbackControl*>(control);
        return request.write<kChangeFeedbackControlString>(
            {mask, device_id, c_class, c_class, id},
            {.list = string->syms_to_display, .count = string->num_keysyms});
    }
    case IntegerFeedbackClass: {
        const auto* i = reinterpret_cast<const XIntegerFeedbackControl*>(control);
        return request.write<kChangeFeedbackControlInteger>({mask, device_id, c_class, c_class, id, i->int_to_display});
    }
    case LedFeedbackClass: {
        const auto* l = reinterpret_cast<const XLedFeedbackControl*>(control);
        return request.write<kChangeFeedbackControlLed>(
            {mask, device_id, c_class, c_class, id, l->led_mask, l->led_values});
    }
    case BellFeedbackClass: {
        const auto* b = reinterpret_cast<const XBellFeedbackControl*>(control);
        return request.write<kChangeFeedbackControlBell>(
            {mask, device_id, c_class, c_class, id, b->percent, b->pitch, b->duration});
    }
    default:
        return request.write<kChangeFeedbackControlOther>(
            {mask, device_id, c_class, c_class, id},
            opaque_record(control, kFeedbackControlHeadBytes, control->length));
    }
}

// The records of the resolution control and of the controls of 1.4 come
// from the caller's record of their kind and always go out whole: the
// length field is not read.
int change_control(Request& request, XDevice* device, int control, const XDeviceControl* value)
{
    const XID device_id = device->device_id;
    switch (control) {
    case DEVICE_RESOLUTION: {
        const auto* r = reinterpret_cast<const XDeviceResolutionControl*>(value);
        static_assert(sizeof(int) == 4, "resolutions travel as they are stored");
        return request.send<kChangeDeviceControlResolution>({control, device_id, control, r->first_valuator},
                                                            {.list = r->resolutions, .count = r->num_valuators});
    }
    case DEVICE_ABS_CALIB: {
        const auto* c = reinterpret_cast<const XDeviceAbsCalibControl*>(value);
        return request.send<kChangeDeviceControlAbsCalib>({control, device_id, control, c->min_x, c->max_x, c->min_y,
                                                           c->max_y, c->flip_x, c->flip_y, c->rotation,
                                                           c->button_threshold});
    }
    case DEVICE_ABS_AREA: {
        const auto* c = reinterpret_cast<const XDeviceAbsAreaControl*>(value);
        return request.send<kChangeDeviceControlAbsArea>(
            {control, device_id, control, c->offset_x, c->offset_y, c->width, c->height, c->screen, c->following});
    }
    case DEVICE_CORE:
        return request.send<kChangeDeviceControlCore>(
            {control, device_id, control, reinterpret_cast<const XDeviceCoreControl*>(value)->status});
    case DEVICE_ENABLE:
        return request.send<kChangeDeviceControlEnable>(
            {control, device_id, control, reinterpret_cast<const XDeviceEnableControl*>(value)->enable});
    default:
        return request.send<kChangeDeviceControlOther>(
            {control, device_id, value->control}, opaque_record(value, kDeviceControlHeadBytes, value->length));
    }
}

}  // namespace

extern "C" int XChangeKeyboardDevice(Display* dpy, XDevice* device)
{
    return send_request<kChangeKeyboardDevice>(dpy, {device->device_id});
}

extern "C" int XChangePointerDevice(Display* dpy, XDevice* device, int xaxis, int yaxis)
{
    return send_request<kChangePointerDevice>(dpy, {xaxis, yaxis, device->device_id});
}

extern "C" int XSetDeviceMode(Display* dpy, XDevice* device, int mode)
{
    return send_request<kSetDeviceMode>(dpy, {device->device_id, mode});
}

extern "C" int XSetDeviceValuators(Display* dpy, XDevice* device, int* valuators, int first_valuator,
                                   int num_valuators)
{
    static_assert(sizeof(int) == 4, "valuator values travel as they are stored");
    return send_request<kSetDeviceValuators>(dpy, {device->device_id, first_valuator},
                                             {.list = valuators, .count = num_valuators});
}

extern "C" XDeviceTimeCoord* XGetDeviceMotionEvents(Display* dpy, XDevice* device, Time start, Time stop,
                                                    int* nEvents, int* mode, int* axis_count)
{
    // Whatever the cause, no history comes with an event count of 0:
    // callers loop over the count.
    *nEvents = 0;
    Request request(dpy, kGetDeviceMotionEvents.level);
    if (!request.passed())
        return refused_result<XDeviceTimeCoord>();
    Reply reply;
    if (!request.ask<kGetDeviceMotionEvents>({start, stop, device->device_id}, reply))
        return nullptr;
    const unsigned axes = reply.u8(12);
    const uint32_t events = reply.u32(8);
    *axis_count = static_cast<int>(axes);
    *mode = reply.u8(13);
    if (events == 0) {
        // An empty history has no data; whatever a server sends with one
        // is read past, so that the connection stays in step.
        request.discard(size_t{reply.length()} * 4);
        return nullptr;
    }
    const ReplyData data = request.read_data(reply);
    if (!data.complete())
        return nullptr;
    XDeviceTimeCoord* history = parse_motion_history(data.view(), events, axes).block;
    if (history)
        *nEvents = static_cast<int>(events);
    return history;
}

extern "C" XFeedbackState* XGetFeedbackControl(Display* dpy, XDevice* device, int* num_feedbacks)
{
    // Whatever the cause, no list comes with a count of 0: callers loop
    // over the count.
    *num_feedbacks = 0;
    Request request(dpy, kGetFeedbackControl.level);
    if (!request.passed())
        return refused_result<XFeedbackState>();
    Reply reply;
    if (!request.ask<kGetFeedbackControl>({device->device_id}, reply))
        return nullptr;
    if (reply.length() == 0)
        return nullptr;
    const uint16_t count = reply.u16(8);
    const ReplyData data = request.read_data(reply);
    if (!data.complete())
        return nullptr;
    XFeedbackState* list = parse_feedback_list(data.view(), count).block;
    if (list)
        *num_feedbacks = count;
    return list;
}

extern "C" int XChangeFeedbackControl(Display* dpy, XDevice* device, unsigned long mask, XFeedbackControl* control)
{
    Request request(dpy, kChangeFeedbackControl.level);
    if (!request.passed())
        return NoSuchExtension;
    if (!control)
        return BadValue;
    return change_feedback(request, device, mask, control);
}

extern "C" int XDeviceBell(Display* dpy, XDevice* device, XID feedback_class, XID feedback_id, int percent)
{
    return send_request<kDeviceBell>(dpy, {device->device_id, feedback_id, feedback_class, percent});
}

extern "C" XDeviceControl* XGetDeviceControl(Display* dpy, XDevice* device, int control)
{
    Request request(dpy, kGetDeviceControl.level);
    if (!request.passed())
        return refused_result<XDeviceControl>();
    Reply reply;
    if (!request.ask<kGetDeviceControl>({control, device->device_id}, reply))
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
    Request request(dpy, kChangeDeviceControl.level);
    if (!request.passed())
        return NoSuchExtension;
    if (!value)
        return BadValue;
    return change_control(request, device, control, value);
}
