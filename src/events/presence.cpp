// SPDX-License-Identifier: MIT
// The event type of presence events on a display, which the
// DevicePresence macro sets.
#include "core/request.h"
#include "events/convert.h"

extern "C" int _XiGetDevicePresenceNotifyEvent(Display* dpy)
{
    using namespace ostraxi;
    // Passing the gate makes the version known, and with it the codes of
    // 1.4 taken; below 1.4 the code is another extension's, and no type is
    // better than one that would match its events.
    const XExtCodes* codes = pass_gate(dpy, kLevel1_4);
    return codes ? codes->first_event + events::kDevicePresenceNotify : 0;
}
