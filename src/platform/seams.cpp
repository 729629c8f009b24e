// SPDX-License-Identifier: MIT
// The platform seams as the shipped library defines them: Xlib's
// allocator and standard error, with nothing in between.
#include <cstdio>

#include "platform/platform.h"

namespace ostraxi::platform {

void* allocate(size_t size) { return Xmalloc(size); }

void emit_line(const char* line) { std::fputs(line, stderr); }

}  // namespace ostraxi::platform
