// SPDX-License-Identifier: MIT
#include "core/errors.h"

#include <cstdio>
#include <cstring>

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

// The display's first error code of the extension as Xlib already knows
// it, from the library's registration or from anyone's XInitExtension; 0
// when nothing is known yet or the server lacks the extension. Asks the
// server nothing: the error-code functions are called from error
// handlers, where Xlib forbids requests.
int known_first_error(Display* dpy)
{
    if (XExtDisplayInfo* info = lookup_display(dpy))
        return XextHasExtension(info) ? info->codes->first_error : 0;
    int first_error = 0;
    LockDisplay(dpy);
    for (const _XExtension* ext = dpy->ext_procs; ext; ext = ext->next) {
        if (ext->name && std::strcmp(ext->name, kExtensionName) == 0) {
            first_error = ext->codes.first_error;
            break;
        }
    }
    UnlockDisplay(dpy);
    return first_error;
}

// The display's code of the error at offset; 0, which no error event
// carries, when the extension's codes are not known.
void store_error_code(Display* dpy, int offset, int* error)
{
    const int first_error = known_first_error(dpy);
    *error = first_error ? first_error + offset : 0;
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
