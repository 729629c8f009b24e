// The fake display of the cross-area tests: the gate passed at 1.3, and a
// device handle built by hand.
#ifndef OSTRAXI_TESTS_HOSTILE_HOSTILE_FIXTURE_H
#define OSTRAXI_TESTS_HOSTILE_HOSTILE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>

#include "core/display.h"
#include "core/request.h"
#include "platform/test_seams.h"
#include "support/fake_display.h"
#include "support/good_replies.h"

namespace ostraxi::test {

using HostileTest = FakeDeviceTest;

}  // namespace ostraxi::test

#endif
