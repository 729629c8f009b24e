// SPDX-License-Identifier: MIT
// The extension's five errors and their text.
#ifndef OSTRAXI_CORE_ERRORS_H
#define OSTRAXI_CORE_ERRORS_H

#include "core/xlib.h"

namespace ostraxi {

inline constexpr int kErrorCount = 5;

// The default text of the error at offset 0 to 4 from the first error.
const char* error_default_text(int offset);

// Xlib's error_string hook: words the extension's errors. Returns buffer
// for the five codes, nullptr (buffer untouched) for any other code.
char* error_string_hook(Display* dpy, int code, XExtCodes* codes, char* buffer, int nbytes);

}  // namespace ostraxi

#endif
