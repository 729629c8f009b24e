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

#include <initializer_list>

#include "config/parse.h"
#include "core/request.h"

using namespace ostraxi;
using namespace ostraxi::config;
using namespace ostraxi::requests;

namespace {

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
    uint8_t wire_head[4] = {};

    // BadValue for a length that does not even cover the client header,
    // BadLength for one whose wire length does not fit its 16 bits, else
    // Success, with the wire header (the two tag bytes, then the wire
    // length) built.
    int check(uint8_t tag0, uint8_t tag1)
    {
        if (length < 0 || static_cast<size_t>(length) < header_size)
            return BadValue;
        const size_t wire_length = 4 + (static_cast<size_t>(length) - header_size);
        if (wire_length > 0xFFFF)
            return BadLength;
        wire_head[0] = tag0;
        wire_head[1] = tag1;
        wire::put16(wire_head + 2, static_cast<uint16_t>(wire_length));
        return Success;
    }
    // The wire header, then the caller's bytes behind the client header.
    Body body() const
    {
        return {wire_head, sizeof wire_head, static_cast<const uint8_t*>(record) + header_size,
                static_cast<int64_t>(length) - static_cast<int64_t>(header_size)};
    }
};

// The most keysyms a string control record can carry: its length field,
// 8 bytes of header and 4 per keysym, is 16 bits wide.
constexpr int kMaxStringControlKeysyms = (0xFFFF - 8) / 4;

// The wire form of a control record of one of the fixed-size classes.
struct FixedControl {
    uint8_t bytes[20] = {};
    size_t size = 0;

    uint8_t* start(uint8_t feedback_class, XID id, size_t record_size)
    {
        size = record_size;
        bytes[0] = feedback_class;
        bytes[1] = static_cast<uint8_t>(id);
        wire::put16(bytes + 2, static_cast<uint16_t>(record_size));
        return bytes;
    }
};

// Encodes a control record of classes 0, 1, 3, 4 and 5; false for any
// other class. The class is compared whole, so that 256 is not taken for
// the keyboard although its low byte is 0.
bool encode_fixed_control(const XFeedbackControl* control, FixedControl& out)
{
    switch (control->c_class) {
    case KbdFeedbackClass: {
        const auto* k = reinterpret_cast<const XKbdFeedbackControl*>(control);
        uint8_t* r = out.start(KbdFeedbackClass, control->id, 20);
        r[4] = static_cast<uint8_t>(k->key);
        r[5] = static_cast<uint8_t>(k->auto_repeat_mode);
        r[6] = static_cast<uint8_t>(k->click);
        r[7] = static_cast<uint8_t>(k->percent);
        wire::put16(r + 8, static_cast<uint16_t>(k->pitch));
        wire::put16(r + 10, static_cast<uint16_t>(k->duration));
        wire::put32(r + 12, static_cast<uint32_t>(k->led_mask));
        wire::put32(r + 16, static_cast<uint32_t>(k->led_value));
        return true;
    }
    case PtrFeedbackClass: {
        const auto* p = reinterpret_cast<const XPtrFeedbackControl*>(control);
        uint8_t* r = out.start(PtrFeedbackClass, control->id, 12);
        wire::put16(r + 6, static_cast<uint16_t>(p->accelNum));
        wire::put16(r + 8, static_cast<uint16_t>(p->accelDenom));
        wire::put16(r + 10, static_cast<uint16_t>(p->threshold));
        return true;
    }
    case IntegerFeedbackClass: {
        const auto* i = reinterpret_cast<const XIntegerFeedbackControl*>(control);
        uint8_t* r = out.start(IntegerFeedbackClass, control->id, 8);
        wire::put32(r + 4, static_cast<uint32_t>(i->int_to_display));
        return true;
    }
    case LedFeedbackClass: {
        const auto* l = reinterpret_cast<const XLedFeedbackControl*>(control);
        uint8_t* r = out.start(LedFeedbackClass, control->id, 12);
        wire::put32(r + 4, static_cast<uint32_t>(l->led_mask));
        wire::put32(r + 8, static_cast<uint32_t>(l->led_values));
        return true;
    }
    case BellFeedbackClass: {
        const auto* b = reinterpret_cast<const XBellFeedbackControl*>(control);
        uint8_t* r = out.start(BellFeedbackClass, control->id, 12);
        r[4] = static_cast<uint8_t>(b->percent);
        wire::put16(r + 8, static_cast<uint16_t>(b->pitch));
        wire::put16(r + 10, static_cast<uint16_t>(b->duration));
        return true;
    }
    default:
        return false;
    }
}

int change_feedback(Request& request, XDevice* device, unsigned long mask, const XFeedbackControl* control)
{
    const Values<kChangeFeedbackControl> fields = {mask, device->device_id, control->c_class};
    FixedControl fixed;
    if (encode_fixed_control(control, fixed))
        return request.write<kChangeFeedbackControl>(fields, {fixed.bytes, fixed.size});

    if (control->c_class == StringFeedbackClass) {
        const auto* string = reinterpret_cast<const XStringFeedbackControl*>(control);
        const int n = string->num_keysyms;
        if (n < 0 || (n > 0 && !string->syms_to_display))
            return BadValue;
        if (n > kMaxStringControlKeysyms)
            return BadLength;
        uint8_t head[8] = {StringFeedbackClass, static_cast<uint8_t>(string->id)};
        wire::put16(head + 2, static_cast<uint16_t>(8 + 4 * n));
        wire::put16(head + 6, static_cast<uint16_t>(n));
        return request.write<kChangeStringFeedbackControl>(fields,
                                                           {head, sizeof head, string->syms_to_display, n});
    }

    OpaqueRecord record{control, kFeedbackControlHeadBytes, control->length};
    if (const int checked = record.check(static_cast<uint8_t>(control->c_class), static_cast<uint8_t>(control->id));
        checked != Success)
        return checked;
    return request.write<kChangeFeedbackControl>(fields, record.body());
}

bool is_later_control(int control)
{
    return control == DEVICE_ABS_CALIB || control == DEVICE_ABS_AREA || control == DEVICE_CORE ||
           control == DEVICE_ENABLE;
}

// The wire record of one of the controls of 1.4, from the caller's record
// of its kind. Their records always go out whole: the length field is not
// read, as the resolution control's is not.
struct LaterControl {
    uint8_t bytes[kAbsCalibWireBytes] = {};
    size_t size = 0;

    LaterControl(int control, const XDeviceControl* value)
    {
        const auto put_values = [&](std::initializer_list<int32_t> values) {
            size_t at = kControlHeaderBytes;
            for (int32_t v : values) {
                wire::put32(bytes + at, static_cast<uint32_t>(v));
                at += 4;
            }
            size = at;
        };
        switch (control) {
        case DEVICE_ABS_CALIB: {
            const auto* c = reinterpret_cast<const XDeviceAbsCalibControl*>(value);
            put_values(
                {c->min_x, c->max_x, c->min_y, c->max_y, c->flip_x, c->flip_y, c->rotation, c->button_threshold});
            break;
        }
        case DEVICE_ABS_AREA: {
            const auto* c = reinterpret_cast<const XDeviceAbsAreaControl*>(value);
            put_values({c->offset_x, c->offset_y, c->width, c->height, c->screen, static_cast<int32_t>(c->following)});
            break;
        }
        case DEVICE_CORE:
            bytes[kControlHeaderBytes] =
                static_cast<uint8_t>(reinterpret_cast<const XDeviceCoreControl*>(value)->status);
            size = kCoreWireBytes;
            break;
        default:  // DEVICE_ENABLE
            bytes[kControlHeaderBytes] =
                static_cast<uint8_t>(reinterpret_cast<const XDeviceEnableControl*>(value)->enable);
            size = kEnableWireBytes;
            break;
        }
        wire::put16(bytes, static_cast<uint16_t>(control));
        wire::put16(bytes + 2, static_cast<uint16_t>(size));
    }
};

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
    const Values<kChangeDeviceControl> fields = {control, device->device_id};
    if (control == DEVICE_RESOLUTION) {
        const auto* resolution = reinterpret_cast<const XDeviceResolutionControl*>(value);
        const int n = resolution->num_valuators;
        // The count travels in one byte of the record.
        if (!fits_byte(n))
            return BadValue;
        uint8_t head[8] = {};
        wire::put16(head, DEVICE_RESOLUTION);
        wire::put16(head + 2, static_cast<uint16_t>(4 * (n + 2)));
        head[4] = static_cast<uint8_t>(resolution->first_valuator);
        head[5] = static_cast<uint8_t>(n);
        return request.send<kChangeDeviceControl>(fields, {head, sizeof head, resolution->resolutions, 4 * int64_t{n}});
    }
    if (is_later_control(control)) {
        // At most 36 bytes: always within the length field.
        const LaterControl record(control, value);
        return request.send<kChangeDeviceControl>(fields, {record.bytes, record.size});
    }
    OpaqueRecord record{value, kDeviceControlHeadBytes, value->length};
    uint8_t tag[2];
    wire::put16(tag, static_cast<uint16_t>(value->control));
    if (const int checked = record.check(tag[0], tag[1]); checked != Success)
        return checked;
    return request.send<kChangeDeviceControl>(fields, record.body());
}
