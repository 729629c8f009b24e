// SPDX-License-Identifier: MIT
// Feedbacks: reading all of a device's feedbacks (GetFeedbackControl),
// changing one (ChangeFeedbackControl) and ringing a device bell
// (DeviceBell).
#include "core/xlib.h"

#include "config/parse.h"
#include "config/requests.h"
#include "core/request.h"

namespace ostraxi::config {
namespace {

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

// Starts ChangeFeedbackControl with room for record_words of record.
bool start_change(Request& request, XDevice* device, unsigned long mask, const XFeedbackControl* control,
                  size_t record_words)
{
    if (!request.start(minor::ChangeFeedbackControl, 3, record_words))
        return false;
    request.put32(4, static_cast<uint32_t>(mask));
    request.put8(8, device_id_byte(device->device_id));
    request.put8(9, static_cast<uint8_t>(control->c_class));
    return true;
}

int change_string_feedback(Request& request, XDevice* device, unsigned long mask,
                           const XStringFeedbackControl* control)
{
    const int n = control->num_keysyms;
    if (n < 0 || (n > 0 && !control->syms_to_display))
        return BadValue;
    if (n > kMaxStringControlKeysyms)
        return BadLength;
    const size_t record_bytes = 8 + 4 * size_t(n);
    if (!start_change(request, device, mask, reinterpret_cast<const XFeedbackControl*>(control),
                      wire::words(record_bytes)))
        return BadLength;
    uint8_t header[8] = {};
    header[0] = StringFeedbackClass;
    header[1] = static_cast<uint8_t>(control->id);
    wire::put16(header + 2, static_cast<uint16_t>(record_bytes));
    wire::put16(header + 6, static_cast<uint16_t>(n));
    request.append(header, sizeof header);
    request.append_card32(control->syms_to_display, size_t(n));
    return Success;
}

int change_opaque_feedback(Request& request, XDevice* device, unsigned long mask, const XFeedbackControl* control)
{
    const OpaqueRecord record{control, kFeedbackControlHeadBytes, control->length};
    if (const int checked = record.check(); checked != Success)
        return checked;
    if (!start_change(request, device, mask, control, record.wire_words()))
        return BadLength;
    const uint8_t tag[2] = {static_cast<uint8_t>(control->c_class), static_cast<uint8_t>(control->id)};
    append_opaque_record(request, tag, record);
    return Success;
}

}  // namespace
}  // namespace ostraxi::config

using namespace ostraxi;
using namespace ostraxi::config;

extern "C" XFeedbackState* XGetFeedbackControl(Display* dpy, XDevice* device, int* num_feedbacks)
{
    // Whatever the cause, no list comes with a count of 0: callers loop
    // over the count.
    *num_feedbacks = 0;
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return refused_result<XFeedbackState>();
    request.start_device(minor::GetFeedbackControl, 2, device->device_id);

    Reply reply;
    if (!request.await_reply(reply, false))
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
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    if (!control)
        return BadValue;

    FixedControl fixed;
    if (encode_fixed_control(control, fixed)) {
        if (!start_change(request, device, mask, control, wire::words(fixed.size)))
            return BadLength;
        request.append(fixed.bytes, fixed.size);
        return Success;
    }
    if (control->c_class == StringFeedbackClass)
        return change_string_feedback(request, device, mask, reinterpret_cast<XStringFeedbackControl*>(control));
    return change_opaque_feedback(request, device, mask, control);
}

extern "C" int XDeviceBell(Display* dpy, XDevice* device, XID feedback_class, XID feedback_id, int percent)
{
    Request request(dpy, kLevel1_1);
    if (!request.passed())
        return NoSuchExtension;
    request.start_device(minor::DeviceBell, 2, device->device_id);
    // The wire carries the id before the class, the reverse of the
    // arguments.
    request.put8(5, static_cast<uint8_t>(feedback_id));
    request.put8(6, static_cast<uint8_t>(feedback_class));
    request.put8(7, static_cast<uint8_t>(percent));
    return Success;
}
