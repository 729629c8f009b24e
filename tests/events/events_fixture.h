// SPDX-License-Identifier: MIT
// The fake display of the event tests: the gate passed at 1.0, and readers
// of the request fields the tests look at.
#ifndef OSTRAXI_TESTS_EVENTS_EVENTS_FIXTURE_H
#define OSTRAXI_TESTS_EVENTS_EVENTS_FIXTURE_H

#include <gtest/gtest.h>

#include "core/display.h"
#include "core/wire.h"
#include "core/xlib.h"
#include "support/fake_display.h"

namespace ostraxi::test {

using EventsTest = FakeDisplayTest;

inline uint16_t u16_at(const Bytes& b, size_t offset) { return wire::get16(b.data() + offset); }
inline uint32_t u32_at(const Bytes& b, size_t offset) { return wire::get32(b.data() + offset); }

}  // namespace ostraxi::test

#endif
