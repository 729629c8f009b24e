// The fake display of the grab, focus and mapping tests: the gate passed
// at 1.0, and hand-made devices.
#ifndef OSTRAXI_TESTS_GRABS_FIXTURE_H
#define OSTRAXI_TESTS_GRABS_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "core/display.h"
#include "core/request.h"
#include "core/wire.h"
#include "core/xlib.h"
#include "platform/test_seams.h"
#include "support/fake_display.h"

namespace ostraxi::test {

inline constexpr uint8_t kMajor = 131;
// The extension's BadDevice on the fake server (first_error + 0).
inline constexpr uint8_t kBadDevice = 150;

class GrabsFakeTest : public FakeDisplayTest {
protected:
    explicit GrabsFakeTest(FakeXServer::Options options = {}) : FakeDisplayTest(options) {}

    // Device ids wider than the one byte their requests carry: 257 goes out
    // as 1, 258 as 2.
    XDevice device_{257, 0, nullptr};
    XDevice modifier_device_{258, 0, nullptr};
};

}  // namespace ostraxi::test

#endif
