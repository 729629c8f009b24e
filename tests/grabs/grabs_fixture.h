// Shared pieces of the grab, focus and mapping tests on the fake server: a
// display open on it with the library's version query already made, an
// error counter, and hand-made devices.
#ifndef OSTRAXI_TESTS_GRABS_FIXTURE_H
#define OSTRAXI_TESTS_GRABS_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/display.h"
#include "core/request.h"
#include "core/wire.h"
#include "core/xlib.h"
#include "platform/platform.h"
#include "support/fake_x_server.h"
#include "support/wire_builder.h"

#include <X11/extensions/Xext.h>

namespace ostraxi::test {

inline constexpr uint8_t kMajor = 131;
// The extension's BadDevice on the fake server (first_error + 0).
inline constexpr uint8_t kBadDevice = 150;

// Counts the errors Xlib reports on any display.
struct ErrorCount {
    static inline std::atomic<int> errors{0};
    static int on_error(Display*, XErrorEvent*)
    {
        ++errors;
        return 0;
    }
};

class GrabsFakeTest : public ::testing::Test {
protected:
    explicit GrabsFakeTest(FakeXServer::Options options = {}) : server_(options) {}

    void SetUp() override
    {
        ErrorCount::errors = 0;
        previous_error_ = XSetErrorHandler(ErrorCount::on_error);
        previous_missing_ = XSetExtensionErrorHandler(ignore_missing);
        dpy_.reset(server_.open_display());
        ASSERT_TRUE(dpy_);
        // The first gate registers the display (and asks the server for
        // the extension), so later calls make no requests of their own.
        ASSERT_EQ(XInputCheckVersion(dpy(), kLevel1_0), server_.options().offer_extension ? 0 : -1);
        XSync(dpy(), False);
        server_.clear_recorded();
        platform::testing::fail_allocation(0);
    }
    void TearDown() override
    {
        platform::testing::fail_allocation(0);
        dpy_.reset();
        XSetErrorHandler(previous_error_);
        XSetExtensionErrorHandler(previous_missing_);
    }

    Display* dpy() const { return dpy_.get(); }

    // The extension requests the server received, after a round trip that
    // brings out whatever still waits in the output buffer.
    std::vector<RecordedRequest> sent()
    {
        XSync(dpy(), False);
        return server_.extension_requests();
    }
    // The one extension request sent since the last clear.
    Bytes only_request()
    {
        std::vector<RecordedRequest> requests = sent();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? Bytes() : requests[0].bytes;
    }

    FakeXServer server_;
    DisplayPtr dpy_;
    // Device ids wider than the one byte their requests carry: 257 goes out
    // as 1, 258 as 2.
    XDevice device_{257, 0, nullptr};
    XDevice modifier_device_{258, 0, nullptr};

private:
    static int ignore_missing(Display*, const char*, const char*) { return 0; }

    XErrorHandler previous_error_ = nullptr;
    XextErrorHandler previous_missing_ = nullptr;
};

}  // namespace ostraxi::test

#endif
