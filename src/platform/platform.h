// SPDX-License-Identifier: MIT
// The platform roles the library needs from Xlib and the C library: the
// output-buffer flush, the allocator and deallocator whose blocks XFree
// accepts, and the diagnostic print. Everything the library allocates goes
// through allocate(), and every diagnostic line through emit_line(): the
// two seams. The shipped library defines them plainly (platform/seams.cpp);
// the library the tests link defines them with the tests' controls
// (platform/test_seams.cpp), so that nothing of a test runs in a user's
// program.
#ifndef OSTRAXI_PLATFORM_PLATFORM_H
#define OSTRAXI_PLATFORM_PLATFORM_H

#include <cstddef>

#include "core/xlib.h"

namespace ostraxi::platform {

// A block of size bytes from Xlib's allocator, or nullptr when memory is
// short. Callers release it with release() or XFree.
void* allocate(size_t size);
// Releases a block from allocate(); nullptr is allowed.
void release(void* block);

// Writes out the display's output buffer.
void flush(Display* dpy);

// One formatted line for the developer, on standard error.
void diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Where diagnostic() sends its formatted line.
void emit_line(const char* line);

}  // namespace ostraxi::platform

#endif
