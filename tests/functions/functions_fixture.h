// SPDX-License-Identifier: MIT
// The fake display the table's tests call the functions on (the gate
// passed at 1.3, the device handle the rows are called with), with a row
// of the table as the parameter.
#ifndef OSTRAXI_TESTS_FUNCTIONS_FUNCTIONS_FIXTURE_H
#define OSTRAXI_TESTS_FUNCTIONS_FUNCTIONS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_display.h"
#include "support/functions.h"

namespace ostraxi::test {

using FunctionsTest = FakeDeviceTest;

// A fixture whose parameter is a row of the table.
class RowTest : public FunctionsTest, public ::testing::WithParamInterface<Function> {
protected:
    explicit RowTest(FakeXServer::Options options = {}) : FunctionsTest(options) {}
};

inline std::string row_param_name(const ::testing::TestParamInfo<Function>& param) { return param.param.name; }

// gtest prints a parameter by its function's name.
inline void PrintTo(const Function& f, std::ostream* os) { *os << f.name; }

}  // namespace ostraxi::test

#endif
