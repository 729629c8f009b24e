// Placeholder until the event conversion lands: every wire event is
// dropped.
#include "events/hooks.h"

namespace ostraxi {

Bool XInputWireToEvent(Display* /*dpy*/, XEvent* /*re*/, xEvent* /*event*/) { return False; }

}  // namespace ostraxi
