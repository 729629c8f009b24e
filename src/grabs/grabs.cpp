// SPDX-License-Identifier: MIT
// Active and passive grabs of extension devices, the release of device
// events that a grab froze, and reading and moving a device's input focus.
#include "core/xlib.h"

#include "core/request.h"
#include "grabs/grabs.h"

using namespace ostraxi;
using namespace ostraxi::requests;

namespace {

// The device whose modifier state a passive grab tests; none means the
// core keyboard.
XID modifier_device_id(const XDevice* modifier_device)
{
    // Null is allowed only for the modifier device. Callers read dev->device_id directly, so dev
    // must point to a device.
    return modifier_device ? modifier_device->device_id : UseXKeyboard;
}

// GrabDeviceKey and GrabDeviceButton: the same values, in the order their
// rows name them.
template <const RequestDescription& D>
int grab_passive(Display* dpy, XDevice* dev, unsigned int detail, unsigned int modifiers, XDevice* modifier_device,
                 Window grab_window, Bool owner_events, unsigned int event_count, XEventClass* event_list,
                 int this_device_mode, int other_devices_mode)
{
    // The values are matched to the fields of D by position, and as they are all integers, a
    // swapped pair could still compile. Detail is the third parameter but the fifth value. The
    // event count is not among the eight values: it travels with the list it measures.
    return send_request<D>(dpy,
                           {grab_window, modifiers, modifier_device_id(modifier_device), dev->device_id, detail,
                            this_device_mode, other_devices_mode, owner_events},
                           {.list = event_list, .count = event_count});
}

// D is a template argument, so the request is fixed at compile time for each instantiation. The
// five values are the first five of grab_passive, in the same order, without the modes,
// owner_events and class list.
template <const RequestDescription& D>
int ungrab_passive(Display* dpy, XDevice* dev, unsigned int detail, unsigned int modifiers, XDevice* modifier_device,
                   Window grab_window)
{
    return send_request<D>(dpy, {grab_window, modifiers, modifier_device_id(modifier_device), dev->device_id, detail});
}

}  // namespace

extern "C" int XGrabDevice(Display* dpy, XDevice* dev, Window grab_window, Bool owner_events, int event_count,
                           XEventClass* event_list, int this_device_mode, int other_devices_mode, Time time)
{
    // The time is the last parameter but the second value, and the device id moves from second
    // parameter to last value. Keep to the row's order, not the signature's, when changing this
    // list.
    return send_request<kGrabDevice>(
        dpy, {grab_window, time, this_device_mode, other_devices_mode, owner_events, dev->device_id},
        {.list = event_list, .count = event_count});
}

extern "C" int XUngrabDevice(Display* dpy, XDevice* dev, Time time)
{
    // The device id is read while the arguments are built, before send_request runs, so dev must
    // be valid even when the extension turns out to be missing.
    return send_request<kUngrabDevice>(dpy, {time, dev->device_id});
}

extern "C" int XGrabDeviceKey(Display* dpy, XDevice* dev, unsigned int key, unsigned int modifiers,
                              XDevice* modifier_device, Window grab_window, Bool owner_events,
                              unsigned int event_count, XEventClass* event_list, int this_device_mode,
                              int other_devices_mode)
{
    // The key becomes the detail value. AnyKey is 0 and AnyModifier is bit 15, and both pass
    // through as ordinary numbers with no special case.
    return grab_passive<kGrabDeviceKey>(dpy, dev, key, modifiers, modifier_device, grab_window, owner_events,
                                        event_count, event_list, this_device_mode, other_devices_mode);
}

extern "C" int XUngrabDeviceKey(Display* dpy, XDevice* dev, unsigned int key, unsigned int modifiers,
                                XDevice* modifier_device, Window grab_window)
{
    // Key and modifiers name the combination to release, so they should match those given to
    // XGrabDeviceKey for the same window and modifier device.
    return ungrab_passive<kUngrabDeviceKey>(dpy, dev, key, modifiers, modifier_device, grab_window);
}

extern "C" int XGrabDeviceButton(Display* dpy, XDevice* dev, unsigned int button, unsigned int modifiers,
                                 XDevice* modifier_device, Window grab_window, Bool owner_events,
                                 unsigned int event_count, XEventClass* event_list, int this_device_mode,
                                 int other_devices_mode)
{
    // Only the row differs from the key grab. The shared helper passes the values in one order, so
    // the key and button rows must both name their fields in that order.
    return grab_passive<kGrabDeviceButton>(dpy, dev, button, modifiers, modifier_device, grab_window, owner_events,
                                           event_count, event_list, this_device_mode, other_devices_mode);
}

extern "C" int XUngrabDeviceButton(Display* dpy, XDevice* dev, unsigned int button, unsigned int modifiers,
                                   XDevice* modifier_device, Window grab_window)
{
    return ungrab_passive<kUngrabDeviceButton>(dpy, dev, button, modifiers, modifier_device, grab_window);
}

extern "C" int XAllowDeviceEvents(Display* dpy, XDevice* dev, int event_mode, Time time)
{
    // Time goes first and the device id last, so an event_mode of AsyncThisDevice (0) is the
    // middle value, not the first.
    return send_request<kAllowDeviceEvents>(dpy, {time, event_mode, dev->device_id});
}

extern "C" int XGetDeviceFocus(Display* dpy, XDevice* dev, Window* focus, int* revert_to, Time* time)
{
    // The request is held here rather than handed to send_request because the reply has to be
    // parsed into three results. If the extension is missing, the function returns before it
    // writes to any of the caller's variables.
    Request request(dpy, kGetDeviceFocus.level);
    if (!request.passed())
        return NoSuchExtension;
    // Without a reply there is no focus to report: the caller's variables
    // get the values of "no focus" rather than keeping whatever they held,
    // since callers read them after every return of Success.
    grabs::DeviceFocus result = {None, RevertToNone, CurrentTime};
    Reply reply;
    // On success the parser takes the window from byte 8 of the reply head, the time from byte 12
    // and revert_to from byte 16. On failure result keeps its defaults, so the assignments below
    // need no second branch.
    if (request.ask<kGetDeviceFocus>({dev->device_id}, reply))
        result = grabs::parse_device_focus(reply.view());
    *focus = result.focus;
    *revert_to = result.revert_to;
    *time = result.time;
    return Success;
}

extern "C" int XSetDeviceFocus(Display* dpy, XDevice* dev, Window focus, int revert_to, Time time)
{
    // Time and revert_to trade places here: the signature has revert_to first, the row has time
    // first. Success does not confirm the change, since SetDeviceFocus has no reply and an
    // unsuitable window is reported later as an X error.
    return send_request<kSetDeviceFocus>(dpy, {focus, time, revert_to, dev->device_id});
}
