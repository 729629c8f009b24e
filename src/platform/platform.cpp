// SPDX-License-Identifier: MIT
#include "platform/platform.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace ostraxi::platform {
namespace {

thread_local long allocation_failure_countdown = 0;
thread_local long allocation_count = 0;
std::atomic<testing::DiagnosticSink> diagnostic_sink{nullptr};

}  // namespace

void* allocate(size_t size)
{
    ++allocation_count;
    if (allocation_failure_countdown > 0 && --allocation_failure_countdown == 0)
        return nullptr;
    return Xmalloc(size);
}

void release(void* block) { Xfree(block); }

void flush(Display* dpy) { _XFlush(dpy); }

void diagnostic(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (testing::DiagnosticSink sink = diagnostic_sink.load())
        sink(line);
    else
        std::fputs(line, stderr);
}

namespace testing {

void fail_allocation(long n) { allocation_failure_countdown = n; }
long allocations_attempted() { return allocation_count; }
void reset_allocation_count() { allocation_count = 0; }
void set_diagnostic_sink(DiagnosticSink sink) { diagnostic_sink.store(sink); }

}  // namespace testing
}  // namespace ostraxi::platform
