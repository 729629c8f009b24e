// SPDX-License-Identifier: MIT
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>

namespace ostraxi::platform {

void release(void* block) { Xfree(block); }

void flush(Display* dpy) { _XFlush(dpy); }

void diagnostic(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    emit_line(line);
}

}  // namespace ostraxi::platform
