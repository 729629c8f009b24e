// SPDX-License-Identifier: MIT
#include "core/errors.h"

#include <cstdio>

#include "core/display.h"

namespace ostraxi {
namespace {

// In code order: BadDevice, BadEvent, BadMode, DeviceBusy, BadClass.
constexpr const char* kErrorTexts[kErrorCount] = {
    "BadDevice, invalid or uninitialized input device",
    "BadEvent, invalid event type",
    "BadMode, invalid mode parameter",
    "DeviceBusy, device is busy",
    "BadClass, invalid event class",
};

// The display's code of the error at offset; 0, which no error event
// carries, when the server lacks the extension.
void store_error_code(Display* dpy, int offset, int* error)
{
    XExtDisplayInfo* info = find_display(dpy);
    *error = XextHasExtension(info) ? info->codes->first_error + offset : 0;
}

}  // namespace

const char* error_default_text(int offset)
{
    return offset >= 0 && offset < kErrorCount ? kErrorTexts[offset] : nullptr;
}

char* error_string_hook(Display* dpy, int code, XExtCodes* codes, char* buffer, int nbytes)
{
    const int offset = code - codes->first_error;
    if (offset < 0 || offset >= kErrorCount)
        return nullptr;
    char key[256];
    std::snprintf(key, sizeof key, "%s.%d", kExtensionName, offset);
    XGetErrorDatabaseText(dpy, "XProtoError", key, kErrorTexts[offset], buffer, nbytes);
    return buffer;
}

}  // namespace ostraxi

extern "C" {

void _xibaddevice(Display* dpy, int* error) { ostraxi::store_error_code(dpy, XI_BadDevice, error); }
void _xibadevent(Display* dpy, int* error) { ostraxi::store_error_code(dpy, XI_BadEvent, error); }
void _xibadmode(Display* dpy, int* error) { ostraxi::store_error_code(dpy, XI_BadMode, error); }
void _xidevicebusy(Display* dpy, int* error) { ostraxi::store_error_code(dpy, XI_DeviceBusy, error); }
void _xibadclass(Display* dpy, int* error) { ostraxi::store_error_code(dpy, XI_BadClass, error); }

}
