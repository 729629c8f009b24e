// SPDX-License-Identifier: MIT
// What every function does when it is called carelessly, from the table's
// careless and counted columns: arguments it cannot send (a missing array
// beside a positive count, a negative count) are refused with the
// function's clear result before anything is written, and a count written
// beside no list is 0, whatever kept the list from coming: a failed
// reply, a malformed reply or memory (a refusal: missing_extension_test).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_display.h"
#include "support/functions.h"

namespace ostraxi::test {
namespace {

// ------------------------------------------------------ refused arguments

struct RefusedCall {
    std::string name;
    CarelessCall careless;
    friend void PrintTo(const RefusedCall& c, std::ostream* os) { *os << c.name; }
};

// Every careless call of every row, named function_what.
std::vector<RefusedCall> refused_calls()
{
    std::vector<RefusedCall> calls;
    for (const Function& f : functions()) {
        for (const CarelessCall& c : f.careless)
            calls.push_back({std::string(f.name) + "_" + c.what, c});
    }
    return calls;
}

class RefusedArguments : public FunctionsTest, public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(RefusedArguments, GiveTheClearResultWithNothingWritten)
{
    const unsigned long request_before = dpy_->request;
    const char* bufptr_before = dpy_->bufptr;
    EXPECT_EQ(GetParam().careless.call(dpy_, &device_), GetParam().careless.expected);
    EXPECT_EQ(dpy_->request, request_before);
    EXPECT_EQ(dpy_->bufptr, bufptr_before);
    XSync(dpy_, False);
    EXPECT_TRUE(server_.extension_requests().empty());
    EXPECT_EQ(XlibErrors::count, 0);
    EXPECT_TRUE(in_step(dpy_));
}

INSTANTIATE_TEST_SUITE_P(Functions, RefusedArguments, ::testing::ValuesIn(refused_calls()),
                         [](const ::testing::TestParamInfo<RefusedCall>& param) {
                             return param.param.name;
                         });

// --------------------------------------------------- no list, no count

class NoListNoCount : public RowTest {
protected:
    void expect_no_list_and_zero_counts(const char* cause)
    {
        SCOPED_TRACE(cause);
        const Counted outcome = GetParam().counted(dpy_, &device_);
        EXPECT_FALSE(outcome.list);
        for (int count : outcome.counts)
            EXPECT_EQ(count, 0);
        EXPECT_TRUE(in_step(dpy_));
    }
};

TEST_P(NoListNoCount, AFailedReplyAMalformedOneOrNoMemoryGiveCountsOfZero)
{
    const Function& c = GetParam();
    server_.script(c.minor, Response::error(BadImplementation));
    expect_no_list_and_zero_counts("failed reply");
    EXPECT_EQ(XlibErrors::count, 1);

    server_.script(c.minor, Response::reply(c.malformed));
    expect_no_list_and_zero_counts("malformed reply");

    // The first allocation holds the reply's data, the later ones the
    // result: the malformed reply fails at the first, the good one at any
    // of its blocks, after its counts were read.
    for (long failing = 1; failing <= 3; ++failing) {
        server_.script(c.minor, Response::reply(c.malformed));
        platform::testing::fail_allocation(failing);
        expect_no_list_and_zero_counts(("allocation " + std::to_string(failing) + " fails").c_str());
        platform::testing::fail_allocation(0);
    }
    for (long failing = 1; failing <= c.allocations; ++failing) {
        server_.script(c.minor, Response::reply(c.reply));
        platform::testing::fail_allocation(failing);
        expect_no_list_and_zero_counts(
            ("good reply, allocation " + std::to_string(failing) + " fails").c_str());
        platform::testing::fail_allocation(0);
    }
}

INSTANTIATE_TEST_SUITE_P(Functions, NoListNoCount,
                         ::testing::ValuesIn(rows_where([](const Function& f) { return bool(f.counted); })),
                         row_param_name);

}  // namespace
}  // namespace ostraxi::test
