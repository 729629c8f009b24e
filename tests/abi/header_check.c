/* SPDX-License-Identifier: MIT */
/* Compiles the public header on its own, and uses its macros, as a C
 * program written for the standard interface would. */
#include <OstraXi.h>

int header_check_classes(XDevice *device, XEventClass *out);

int header_check_classes(XDevice *device, XEventClass *out)
{
    int type;
    XEventClass cls;
    XAnyClassPtr any = 0;
    XKeyInfoPtr key = 0;
    XValuatorInfoPtr valuator = 0;
    XDeviceStateNotifyEvent state;
    XInputClass *record = (XInputClass *) state.data;

    DeviceKeyPress(device, type, cls);
    out[0] = cls;
    DeviceMotionNotify(device, type, cls);
    out[1] = cls;
    DeviceButtonPressGrab(device, type, cls);
    out[2] = cls;
    NoExtensionEvent(device, type, cls);
    out[3] = cls;
    (void) any;
    (void) key;
    (void) valuator;
    (void) record->class;
    return type;
}
