// SPDX-License-Identifier: MIT
// One display open on a fake server: the fixture of every fake-server test.
//
//   class GrabsTest : public FakeDisplayTest {};           // gate passed at 1.0
//   class RawTest : public FakeDisplayTest {
//       RawTest() : FakeDisplayTest({}, FakeDisplayTest::kNoGate) {}
//   };
//   class NoXiTest : public FakeDisplayTest {
//       NoXiTest() : FakeDisplayTest(without_extension()) {}
//   };
//
// SetUp records Xlib's errors and missing-extension reports (XlibErrors)
// and opens the display. Unless the gate level is kNoGate, the gate is then
// passed at that level (or refused, on a server without the extension), so
// that the display's record and the library's own version query are behind
// the test, and what the server and the recorder recorded is cleared.
// TearDown lets allocations succeed again and closes the display.
//
// Beside it: FakeDeviceTest (gate at 1.3, a handle of device 4),
// FakeServerTest (no gate, the synchronisation handler counted) and
// WideDeviceTest (gate at 1.0, handles of devices 257 and 258).
#ifndef OSTRAXI_TESTS_SUPPORT_FAKE_DISPLAY_H
#define OSTRAXI_TESTS_SUPPORT_FAKE_DISPLAY_H

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/display.h"
#include "core/xlib.h"
#include "platform/platform.h"
#include "support/fake_x_server.h"
#include "support/wire_builder.h"
#include "support/xlib_errors.h"

namespace ostraxi::test {

class FakeDisplayTest : public ::testing::Test {
protected:
    static constexpr int kNoGate = -1;

    explicit FakeDisplayTest(FakeXServer::Options options = {}, int gate_level = kLevel1_0)
        : server_(options), gate_level_(gate_level)
    {
    }

    void SetUp() override
    {
        recorder_.emplace();
        dpy_ = server_.open_display();
        ASSERT_NE(dpy_, nullptr);
        if (gate_level_ == kNoGate)
            return;
        // Without the extension the gate refuses, but the display is
        // registered all the same: the test's calls ask the server nothing.
        ASSERT_EQ(check_version(dpy_, gate_level_), server_.options().offer_extension ? 0 : -1);
        XSync(dpy_, False);
        server_.clear_recorded();
        XlibErrors::reset();
    }
    void TearDown() override
    {
        platform::testing::fail_allocation(0);
        if (dpy_)
            XCloseDisplay(dpy_);
        dpy_ = nullptr;
        recorder_.reset();
    }

    Display* dpy() const { return dpy_; }
    int first_event() const { return server_.options().first_event; }

    // The extension requests the server received (all, or those of one
    // minor opcode), after a round trip that brings out whatever still
    // waits in the output buffer.
    std::vector<RecordedRequest> sent()
    {
        XSync(dpy_, False);
        return server_.extension_requests();
    }
    std::vector<RecordedRequest> sent(uint8_t minor)
    {
        XSync(dpy_, False);
        return server_.extension_requests(minor);
    }
    // The one extension request sent since the last clear; the record is
    // cleared for the next.
    Bytes only_request()
    {
        std::vector<RecordedRequest> requests = sent();
        EXPECT_EQ(requests.size(), 1u);
        server_.clear_recorded();
        return requests.empty() ? Bytes() : requests[0].bytes;
    }
    // Every extension request sent since the last call, as bytes.
    std::vector<Bytes> written()
    {
        std::vector<Bytes> requests;
        for (const RecordedRequest& request : sent())
            requests.push_back(request.bytes);
        server_.clear_recorded();
        return requests;
    }

    FakeXServer server_;
    Display* dpy_ = nullptr;

private:
    int gate_level_;
    std::optional<XlibErrorRecorder> recorder_;
};

// The fixture of the tests that call every family: the gate passed at 1.3,
// and the XTEST pointer's id on X.Org servers in a handle built by hand.
class FakeDeviceTest : public FakeDisplayTest {
protected:
    explicit FakeDeviceTest(FakeXServer::Options options = {}) : FakeDisplayTest(options, kLevel1_3) {}

    XDevice device_{4, 0, nullptr};
};

// Counts the calls of the synchronisation handler FakeServerTest installs.
struct Counters {
    static inline std::atomic<int> sync_calls{0};

    static int on_sync(Display*)
    {
        ++sync_calls;
        return 0;
    }
};

// A display whose gate is not yet passed, for the tests that look at the
// first call; count_sync_calls() routes the display's synchronisation
// handler to Counters::sync_calls, set to 0 by SetUp.
class FakeServerTest : public FakeDisplayTest {
protected:
    explicit FakeServerTest(FakeXServer::Options options = {}) : FakeDisplayTest(options, kNoGate) {}

    void SetUp() override
    {
        Counters::sync_calls = 0;
        FakeDisplayTest::SetUp();
    }

    void count_sync_calls() { dpy_->synchandler = Counters::on_sync; }
};

// The gate passed at 1.0, with device ids wider than the one byte their
// requests carry: 257 goes out as 1, 258 as 2.
class WideDeviceTest : public FakeDisplayTest {
protected:
    explicit WideDeviceTest(FakeXServer::Options options = {}) : FakeDisplayTest(options) {}

    XDevice device_{257, 0, nullptr};
    XDevice modifier_device_{258, 0, nullptr};
};

// A fixture on a server made with the options make() gives.
template <class Fixture, FakeXServer::Options (*make)()>
class With : public Fixture {
protected:
    With() : Fixture(make()) {}
};

}  // namespace ostraxi::test

#endif
