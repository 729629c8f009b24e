// SPDX-License-Identifier: MIT
// The tests' controls over the platform seams, defined only in the library
// the tests link (platform/test_seams.cpp), never in the shipped one. They
// act on the calling thread only, so that concurrent tests and threads do
// not disturb one another; the diagnostic sink is the process's.
#ifndef OSTRAXI_PLATFORM_TEST_SEAMS_H
#define OSTRAXI_PLATFORM_TEST_SEAMS_H

#include "platform/platform.h"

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
