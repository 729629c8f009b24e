// SPDX-License-Identifier: MIT
// The checks of support/result_checks.h and support/event_checks.h as the
// tests run them: a failed check is a test failure, and the test goes on.
#ifndef OSTRAXI_TESTS_SUPPORT_TEST_CHECKS_H
#define OSTRAXI_TESTS_SUPPORT_TEST_CHECKS_H

#include <gtest/gtest.h>

#include "support/result_checks.h"

namespace ostraxi::test {

inline void add_test_failure(const char* what) { ADD_FAILURE() << what; }

inline constexpr Checks kTestChecks{add_test_failure};

}  // namespace ostraxi::test

#endif
