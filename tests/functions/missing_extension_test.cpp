// SPDX-License-Identifier: MIT
// Every request function on a server that lacks the extension: refused
// with its refusal value, the missing extension reported once through
// XMissingExtension, the caller's variables left alone or set as the row
// says (a count beside no list is 0), and nothing written, not even a
// round trip of the synchronisation handler.
#include <gtest/gtest.h>

#include <atomic>

#include "support/fake_display.h"
#include "support/functions.h"

namespace ostraxi::test {
namespace {

std::atomic<int> sync_calls{0};


class WithoutExtension : public RowTest {
protected:
    WithoutExtension() : RowTest(without_extension()) {}
};

TEST_P(WithoutExtension, IsRefusedAndReportedWithNothingWritten)
{
    const Function& f = GetParam();
    sync_calls = 0;
    dpy_->synchandler = [](Display*) {
        ++sync_calls;
        return 0;
    };
    const unsigned long request_before = dpy_->request;
    const char* bufptr_before = dpy_->bufptr;
    const Refusal refusal = f.refused(dpy_, &device_);
    EXPECT_EQ(refusal.result, f.refusal);
    EXPECT_TRUE(refusal.variables_right) << "the caller's variables";
    EXPECT_EQ(XlibErrors::missing, 1);
    EXPECT_EQ(dpy_->request, request_before);
    EXPECT_EQ(dpy_->bufptr, bufptr_before);
    EXPECT_EQ(sync_calls, 0);
    dpy_->synchandler = nullptr;
    XSync(dpy_, False);
    EXPECT_TRUE(server_.extension_requests().empty());
    EXPECT_EQ(XlibErrors::count, 0);
    EXPECT_TRUE(in_step(dpy_));
}

INSTANTIATE_TEST_SUITE_P(Requests, WithoutExtension,
                         ::testing::ValuesIn(rows_where([](const Function& f) { return f.kind == Function::kRequest; })),
                         row_param_name);

}  // namespace
}  // namespace ostraxi::test
