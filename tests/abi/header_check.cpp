// SPDX-License-Identifier: MIT
// Compiles the public header as C++, where class fields are spelled c_class.
#include <OstraXi.h>

int header_check_cxx(XDevice* device, XAnyClassInfo* any)
{
    int type = 0;
    XEventClass cls = 0;
    ProximityOut(device, type, cls);
    ChangeDeviceNotify(device, type, cls);
    return static_cast<int>(any->c_class + cls);
}
