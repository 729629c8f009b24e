// SPDX-License-Identifier: MIT
// The platform seams as the tests' library defines them: the allocator
// with a failure countdown and a count of attempts, and the diagnostic
// line with a sink the tests can set.
#include "platform/platform.h"

#include <atomic>
#include <cstdio>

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

void emit_line(const char* line)
{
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
