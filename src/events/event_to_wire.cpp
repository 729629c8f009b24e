// Placeholder until the event conversion lands: no event is converted.
#include "events/hooks.h"

namespace ostraxi {

Status XInputEventToWire(Display* dpy, XEvent* re, xEvent** event, int* /*count*/)
{
    return _XUnknownNativeEvent(dpy, re, *event);
}

Status XInputEventToWireHook(Display* dpy, XEvent* re, xEvent* event) { return _XUnknownNativeEvent(dpy, re, event); }

}  // namespace ostraxi
