// SPDX-License-Identifier: MIT
// Active and passive grabs of extension devices, and the release of device
// events that a grab froze.
#include "core/xlib.h"

#include "core/request.h"
#include "core/status.h"
#include "grabs/parse.h"

namespace ostraxi::grabs {
namespace {

// XGrabDevice's result when its reply failed: no grab status (0 would say
// GrabSuccess). Xlib has already reported the error.
constexpr int kGrabReplyFailed = -1;

// A grab request is five words of fixed fields before its class list.
constexpr size_t kGrabWords = 5;

// The device whose modifier state a passive grab tests; none means the
// core keyboard.
uint8_t modifier_device_byte(const XDevice* modifier_device)
{
    // UseXKeyboard is 255, so it fits the one-byte field. A null modifier_device is thus a valid
    // argument, unlike dev, which has to point to a device.
    return modifier_device ? device_id_byte(modifier_device->device_id) : UseXKeyboard;
}

// Where GrabDeviceKey and GrabDeviceButton keep their fields: the two
// requests carry the same fields in different orders.
struct PassiveGrabLayout {
    // Apart from the opcode, the members are byte offsets from the start of the request, not
    // values. The grab window has no member because both requests keep it at offset 4. The two
    // tables below fill this struct by position, so adding or moving a member here shifts the
    // meaning of their numbers.
    uint8_t minor_opcode;
    size_t event_count;
    size_t modifiers;
    size_t modifier_device;
    size_t device;
    size_t detail;  // the key or the button
    size_t this_device_mode;
    size_t other_devices_mode;
    size_t owner_events;
};

// After the window in bytes 4 to 7, a key grab has the 16-bit event count at 8, the 16-bit
// modifiers at 10 and single bytes from 12 to 17. Bytes 18 and 19 of the 20 fixed bytes carry no
// field.
constexpr PassiveGrabLayout kKeyGrab = {minor::GrabDeviceKey, 8, 10, 12, 13, 14, 15, 16, 17};
// A button grab puts the two device ids first, at 8 and 9, and the button after the modes, at 16,
// where a key grab has other_devices_mode. Both requests are the same size, so a wrong offset
// would not show in the length, only in how the server reads the fields.
constexpr PassiveGrabLayout kButtonGrab = {minor::GrabDeviceButton, 10, 12, 9, 8, 16, 14, 15, 17};

// Builds either passive grab, with the layout table choosing both the opcode and the place of each
// field. Neither request has a reply, so Success does not mean that the grab was granted: a
// refusal, such as BadAccess for a combination another client already holds, arrives later as an X
// error.
int grab_passive(Display* dpy, const PassiveGrabLayout& layout, XDevice* dev, unsigned int detail,
                 unsigned int modifiers, XDevice* modifier_device, Window grab_window, Bool owner_events,
                 unsigned int event_count, XEventClass* event_list, int this_device_mode,
                 int other_devices_mode)
{
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    // A null list is accepted with a count of 0. The test comes before start, so a refused call
    // has begun no request.
    if (event_count > 0 && !event_list)
        return BadValue;
    // Each event class takes one word after the fixed ones: three classes make 5 + 3 = 8 words.
    // The fields may be written only once start has succeeded.
    if (!request.start(layout.minor_opcode, kGrabWords, event_count))
        return BadLength;
    request.put32(4, static_cast<uint32_t>(grab_window));
    request.put16(layout.event_count, static_cast<uint16_t>(event_count));
    request.put16(layout.modifiers, static_cast<uint16_t>(modifiers));
    request.put8(layout.modifier_device, modifier_device_byte(modifier_device));
    request.put8(layout.device, device_id_byte(dev->device_id));
    request.put8(layout.detail, static_cast<uint8_t>(detail));
    request.put8(layout.this_device_mode, static_cast<uint8_t>(this_device_mode));
    request.put8(layout.other_devices_mode, static_cast<uint8_t>(other_devices_mode));
    request.put8(layout.owner_events, static_cast<uint8_t>(owner_events));
    // XEventClass is an unsigned long, 64 bits wide on many platforms, while the wire holds 32
    // bits per class, so the list cannot be copied as raw bytes. The count must equal the one
    // given to start.
    request.append_card32(event_list, event_count);
    return Success;
}

// UngrabDeviceKey and UngrabDeviceButton share one layout; only the
// opcode and the meaning of the detail byte differ.
int ungrab_passive(Display* dpy, uint8_t minor_opcode, XDevice* dev, unsigned int detail,
                   unsigned int modifiers, XDevice* modifier_device, Window grab_window)
{
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    // The last field is the device id at byte 12, which rounds up to four words, or 16 bytes.
    request.start(minor_opcode, 4);
    request.put32(4, static_cast<uint32_t>(grab_window));
    request.put16(8, static_cast<uint16_t>(modifiers));
    request.put8(10, modifier_device_byte(modifier_device));
    request.put8(11, static_cast<uint8_t>(detail));
    request.put8(12, device_id_byte(dev->device_id));
    return Success;
}

}  // namespace
}  // namespace ostraxi::grabs

using namespace ostraxi;

// Unlike the passive grabs, this one waits for the server's answer and returns the grab status.
// The early returns are all nonzero, so a caller that compares the result with GrabSuccess (0)
// sees them as failures too.
extern "C" int XGrabDevice(Display* dpy, XDevice* dev, Window grab_window, Bool owner_events, int event_count,
                           XEventClass* event_list, int this_device_mode, int other_devices_mode, Time time)
{
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    // The count is signed here, so a negative one has to be refused before the casts to size_t
    // below, which would turn -1 into the largest size_t.
    if (event_count < 0 || (event_count > 0 && !event_list))
        return BadValue;
    if (!request.start(minor::GrabDevice, grabs::kGrabWords, static_cast<size_t>(event_count)))
        return BadLength;
    request.put32(4, static_cast<uint32_t>(grab_window));
    request.put32(8, static_cast<uint32_t>(time));
    request.put16(12, static_cast<uint16_t>(event_count));
    request.put8(14, static_cast<uint8_t>(this_device_mode));
    request.put8(15, static_cast<uint8_t>(other_devices_mode));
    request.put8(16, static_cast<uint8_t>(owner_events));
    request.put8(17, device_id_byte(dev->device_id));
    request.append_card32(event_list, static_cast<size_t>(event_count));

    // The wait comes last because the server can answer only a complete request, class list
    // included.
    return await_status(request, grabs::kGrabReplyFailed);
}

// There is no reply to wait for. By the protocol, the server ignores a time earlier than the
// device's last grab or later than its current time.
extern "C" int XUngrabDevice(Display* dpy, XDevice* dev, Time time)
{
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    request.start(minor::UngrabDevice, 3);
    request.put32(4, static_cast<uint32_t>(time));
    request.put8(8, device_id_byte(dev->device_id));
    return Success;
}

extern "C" int XGrabDeviceKey(Display* dpy, XDevice* dev, unsigned int key, unsigned int modifiers,
                              XDevice* modifier_device, Window grab_window, Bool owner_events,
                              unsigned int event_count, XEventClass* event_list, int this_device_mode,
                              int other_devices_mode)
{
    return grabs::grab_passive(dpy, grabs::kKeyGrab, dev, key, modifiers, modifier_device, grab_window,
                               owner_events, event_count, event_list, this_device_mode, other_devices_mode);
}

extern "C" int XUngrabDeviceKey(Display* dpy, XDevice* dev, unsigned int key, unsigned int modifiers,
                                XDevice* modifier_device, Window grab_window)
{
    // The ungrab layout is fixed, so an opcode is enough here where the grab needs a whole table.
    return grabs::ungrab_passive(dpy, minor::UngrabDeviceKey, dev, key, modifiers, modifier_device, grab_window);
}

extern "C" int XGrabDeviceButton(Display* dpy, XDevice* dev, unsigned int button, unsigned int modifiers,
                                 XDevice* modifier_device, Window grab_window, Bool owner_events,
                                 unsigned int event_count, XEventClass* event_list, int this_device_mode,
                                 int other_devices_mode)
{
    return grabs::grab_passive(dpy, grabs::kButtonGrab, dev, button, modifiers, modifier_device, grab_window,
                               owner_events, event_count, event_list, this_device_mode, other_devices_mode);
}

extern "C" int XUngrabDeviceButton(Display* dpy, XDevice* dev, unsigned int button, unsigned int modifiers,
                                   XDevice* modifier_device, Window grab_window)
{
    return grabs::ungrab_passive(dpy, minor::UngrabDeviceButton, dev, button, modifiers, modifier_device,
                                 grab_window);
}

// The mode is passed on unchecked, and the server reports an unknown one as an X error. The time
// comes before the mode on the wire, the reverse of the parameter order.
extern "C" int XAllowDeviceEvents(Display* dpy, XDevice* dev, int event_mode, Time time)
{
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    request.start(minor::AllowDeviceEvents, 3);
    request.put32(4, static_cast<uint32_t>(time));
    request.put8(8, static_cast<uint8_t>(event_mode));
    request.put8(9, device_id_byte(dev->device_id));
    return Success;
}
