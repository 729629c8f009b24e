// SPDX-License-Identifier: MIT
// Displays opened and closed on many threads at once against the fake
// server: every display registers itself, makes its record and its version
// query on its first gated call and removes itself on closing while the
// others do the same, and every one gets the answers one display alone
// gets.
#include <gtest/gtest.h>

#include "thread_support.h"

#include "core/display.h"
#include "core/request.h"
#include "platform/platform.h"
#include "support/fake_display.h"
#include "support/good_replies.h"

namespace ostraxi::test {
namespace {

TEST(ThreadsOnTheFakeServer, DisplaysOpenedAndClosedConcurrentlyEachGetTheirOwnAnswers)
{
    ASSERT_TRUE(kXlibThreads);
    FakeXServer server;
    server.script_every(minor::ListInputDevices,
                        [](const RecordedRequest&) { return Response::reply(good::device_list()); });
    server.script_every(minor::OpenDevice, [](const RecordedRequest&) { return Response::reply(good::open_device()); });

    DisplayPtr first(server.open_display());
    ASSERT_TRUE(first);
    int count = 0;
    XDeviceInfo* list = XListInputDevices(first.get(), &count);
    const std::string devices = describe_devices(list, count);
    XFreeDeviceList(list);
    ASSERT_EQ(count, 2);

    open_and_close_displays_concurrently(server, devices, "1 1.3", 4, 8, 12);
    EXPECT_EQ(check_version(first.get(), kLevel1_3), 0);
    EXPECT_TRUE(in_step(first.get()));
    // One version query per display, the first one's included.
    EXPECT_EQ(server.extension_requests(minor::GetExtensionVersion).size(), 1u + 8 * 12 * 2);
}

}  // namespace
}  // namespace ostraxi::test
