// SPDX-License-Identifier: MIT
// Every exported function that allocates (the table's rows with
// allocations), run against its good reply while the n-th allocation of
// the call fails, for n = 1, 2, ... until the call succeeds: each failure
// must give the function's failure result and leave the connection in
// step, and nothing the call allocated may be left behind, which the leak
// checkers of tools/run-sanitizers and tools/run-valgrind see (the heap's
// own count cannot tell: the fake server and Xlib allocate beside the
// call). A successful call's allocations are counted: its result's blocks
// and one scratch copy of the reply data. The functions that do not
// allocate must not notice a failing allocator, and receiving events
// allocates nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "events/convert.h"
#include "support/fake_display.h"
#include "support/functions.h"

namespace ostraxi::test {
namespace {

using platform::testing::allocations_attempted;
using platform::testing::fail_allocation;
using platform::testing::reset_allocation_count;

// The rows that allocate, and those that take no memory: the requests and
// error-code functions whose calls allocate nothing.
std::vector<Function> allocating_rows()
{
    return rows_where([](const Function& f) { return f.allocations > 0; });
}
std::vector<Function> plain_rows()
{
    return rows_where([](const Function& f) { return f.allocations == 0 && f.kind != Function::kRelease; });
}

class AllocationFailureTest : public RowTest {};

TEST_P(AllocationFailureTest, EveryFailedAllocationGivesTheFailureResultAndLeavesNothingBehind)
{
    const Function& c = GetParam();
    if (!c.reply.empty())
        server_.script_every(c.minor, [reply = c.reply](const RecordedRequest&) { return Response::reply(reply); });

    bool succeeded = false;
    for (long n = 1; n <= 32 && !succeeded; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        reset_allocation_count();
        fail_allocation(n);
        const Outcome outcome = c.call(dpy_, &device_);
        const bool injected = allocations_attempted() >= n;
        fail_allocation(0);
        if (injected) {
            EXPECT_TRUE(outcome.failed) << "not the function's failure result";
            EXPECT_FALSE(outcome.succeeded);
        } else {
            // Every allocation of the call went through: the good reply's
            // result, and the loop ends.
            EXPECT_TRUE(outcome.succeeded);
            EXPECT_GT(n, 1) << "the function did not allocate at all";
            succeeded = true;
        }
        XSync(dpy_, False);
        EXPECT_EQ(server_.extension_requests(c.minor).size(), 1u) << "one request per call";
        server_.clear_recorded();
        EXPECT_TRUE(in_step(dpy_));
    }
    EXPECT_TRUE(succeeded) << "the call never succeeded";
    EXPECT_EQ(XlibErrors::count, 0);
}

INSTANTIATE_TEST_SUITE_P(Allocating, AllocationFailureTest, ::testing::ValuesIn(allocating_rows()), row_param_name);

// A successful call takes the result's blocks and at most one scratch copy
// of the reply data, nothing more.
TEST_P(AllocationFailureTest, ASuccessfulCallTakesItsResultAndOneScratchCopy)
{
    const Function& c = GetParam();
    if (!c.reply.empty())
        server_.script(c.minor, Response::reply(c.reply));
    reset_allocation_count();
    const Outcome outcome = c.call(dpy_, &device_);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(allocations_attempted(), c.allocations);
    EXPECT_TRUE(in_step(dpy_));
}

// The first gated call on a display makes its record and the version query
// before the request itself: a failure in either refuses the call, and a
// record that could not be made is tried again by the next call.
TEST_F(FunctionsTest, FirstCallOnADisplayFailsCleanlyAtEveryAllocation)
{
    server_.script_every(minor::ListInputDevices,
                         [](const RecordedRequest&) { return Response::reply(good::device_list()); });
    bool succeeded = false;
    for (long n = 1; n <= 8 && !succeeded; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        DisplayPtr fresh(server_.open_display());
        ASSERT_TRUE(fresh);
        reset_allocation_count();
        fail_allocation(n);
        int count = -1;
        XDeviceInfo* list = XListInputDevices(fresh.get(), &count);
        const bool injected = allocations_attempted() >= n;
        fail_allocation(0);
        if (injected) {
            EXPECT_EQ(list, nullptr);
        } else {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(count, 2);
            succeeded = true;
        }
        XFreeDeviceList(list);
        EXPECT_TRUE(in_step(fresh.get()));
        if (n == 1) {
            // The record could not be made: the next call makes it.
            list = XListInputDevices(fresh.get(), &count);
            EXPECT_NE(list, nullptr);
            XFreeDeviceList(list);
        }
    }
    EXPECT_TRUE(succeeded);
}

// Events of every kind, with their continuations, read with XNextEvent:
// the conversion takes no memory at all, so a failing allocator changes
// nothing either.
TEST_F(FunctionsTest, ReceivingEventsAllocatesNothing)
{
    const int first = find_display(dpy_)->codes->first_event;
    auto wire = [first](int rel, uint8_t id_byte) {
        return WireBuilder().u8(0, static_cast<uint8_t>(first + rel)).u8(1, 1).u8(31, id_byte);
    };
    auto valuators = [first](uint8_t id) {
        return WireBuilder().u8(0, static_cast<uint8_t>(first)).u8(1, id).u8(6, 2).s32(8, 10).s32(12, -10).build();
    };
    const std::vector<Bytes> sent = {
        wire(events::kDeviceKeyPress, 4).build(),
        wire(events::kDeviceButtonPress, 0x84).build(), valuators(4),
        wire(events::kDeviceMotionNotify, 0x84).build(), valuators(4),
        wire(events::kProximityIn, 4).build(),
        WireBuilder().u8(0, static_cast<uint8_t>(first + events::kDeviceFocusIn)).u8(13, 4).build(),
        WireBuilder().u8(0, static_cast<uint8_t>(first + events::kDeviceStateNotify)).u8(1, 0x84).u8(9, 40)
            .u8(11, 0x02).build(),
        WireBuilder().u8(0, static_cast<uint8_t>(first + events::kDeviceButtonstateNotify)).u8(1, 4).build(),
        WireBuilder().u8(0, static_cast<uint8_t>(first + events::kDeviceMappingNotify)).u8(1, 4).build(),
        WireBuilder().u8(0, static_cast<uint8_t>(first + events::kChangeDeviceNotify)).u8(1, 4).build(),
    };
    constexpr int kClientEvents = 8;
    for (long failing : {0L, 1L}) {
        SCOPED_TRACE(failing ? "failing allocator" : "plain allocator");
        ASSERT_TRUE(server_.send_events(sent));
        XSync(dpy_, False);
        reset_allocation_count();
        fail_allocation(failing);
        int received = 0;
        while (XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
            received += e.type >= first && e.type < first + 15;
        }
        EXPECT_EQ(allocations_attempted(), 0);
        fail_allocation(0);
        EXPECT_EQ(received, kClientEvents);
    }
    EXPECT_TRUE(in_step(dpy_));
}

// The functions that take no memory: a failing allocator must change
// nothing they do.
class PlainCallTest : public RowTest {};

TEST_P(PlainCallTest, AFailingAllocatorChangesNothing)
{
    const Function& c = GetParam();
    if (!c.reply.empty())
        server_.script(c.minor, Response::reply(c.reply));
    reset_allocation_count();
    fail_allocation(1);
    EXPECT_TRUE(c.call(dpy_, &device_).succeeded);
    EXPECT_EQ(allocations_attempted(), 0) << "the function allocates: it belongs in the allocating table";
    fail_allocation(0);
    XSync(dpy_, False);
    EXPECT_EQ(server_.extension_requests().size(), c.minor == 0 ? 0u : 1u);
    if (c.minor != 0) {
        EXPECT_EQ(server_.extension_requests(c.minor).size(), 1u);
    }
    EXPECT_TRUE(in_step(dpy_));
    EXPECT_EQ(XlibErrors::count, 0);
}

INSTANTIATE_TEST_SUITE_P(NotAllocating, PlainCallTest, ::testing::ValuesIn(plain_rows()), row_param_name);

}  // namespace
}  // namespace ostraxi::test
