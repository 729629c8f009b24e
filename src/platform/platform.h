// SPDX-License-Identifier: MIT
// The platform roles the library needs from Xlib and the C library: the
// output-buffer flush, the allocator and deallocator whose blocks XFree
// accepts, and the diagnostic print. Everything the library allocates goes
// through allocate(), and every diagnostic line through emit_line(): the
// two seams. The shipped library defines them plainly (platform/seams.cpp);
// the library the tests link defines them with the tests' controls
// (platform/test_seams.cpp, declared at the end), so that nothing of a test
// runs in a user's program.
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

// ---- The tests' controls ----

// The tests' controls over the platform seams, defined only in the library
// the tests link (platform/test_seams.cpp), never in the shipped one. They
// act on the calling thread only, so that concurrent tests and threads do
// not disturb one another; the diagnostic sink is the process's.
namespace ostraxi::platform::testing {

// Makes the n-th allocation from now on this thread fail (1: the next one);
// 0 turns failures off.
void fail_allocation(long n);
// Allocations attempted on this thread since the last reset.
long allocations_attempted();
void reset_allocation_count();

// Sends diagnostic lines to sink instead of standard error (nullptr
// restores standard error).
using DiagnosticSink = void (*)(const char* line);
void set_diagnostic_sink(DiagnosticSink sink);

}  // namespace ostraxi::platform::testing

#endif
