// Shared pieces of the extension-core tests: a fake server with one display
// open on it, counters for the missing-extension report, the
// synchronisation handler and Xlib's error handler, and a guard against
// calls that never return.
#ifndef OSTRAXI_TESTS_CORE_FIXTURE_H
#define OSTRAXI_TESTS_CORE_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "core/xlib.h"
#include "support/fake_x_server.h"

#include <X11/extensions/Xext.h>

namespace ostraxi::test {

// The value 1 that pointer functions return when the gate refuses.
inline XExtensionVersion* refused_value() { return reinterpret_cast<XExtensionVersion*>(uintptr_t{1}); }

// Counts XMissingExtension reports and Xlib errors on any display, and
// calls of the synchandler installed with count_sync_calls().
struct Counters {
    static inline std::atomic<int> missing_reports{0};
    static inline std::atomic<int> errors{0};
    static inline std::atomic<int> last_error_code{0};
    static inline std::atomic<int> sync_calls{0};

    static int on_missing(Display*, const char*, const char*)
    {
        ++missing_reports;
        return 0;
    }
    static int on_error(Display*, XErrorEvent* event)
    {
        ++errors;
        last_error_code = event->error_code;
        return 0;
    }
    static int on_sync(Display*)
    {
        ++sync_calls;
        return 0;
    }
    static void reset()
    {
        missing_reports = 0;
        errors = 0;
        last_error_code = 0;
        sync_calls = 0;
    }
};

// A fake server with the given options and one display open on it.
class FakeServerTest : public ::testing::Test {
protected:
    explicit FakeServerTest(FakeXServer::Options options = {}) : server_(options) {}

    void SetUp() override
    {
        Counters::reset();
        previous_missing_ = XSetExtensionErrorHandler(Counters::on_missing);
        previous_error_ = XSetErrorHandler(Counters::on_error);
        dpy_ = server_.open_display();
        ASSERT_NE(dpy_, nullptr);
    }
    void TearDown() override
    {
        if (dpy_)
            XCloseDisplay(dpy_);
        XSetExtensionErrorHandler(previous_missing_);
        XSetErrorHandler(previous_error_);
    }

    // Routes the display's synchronisation handler to the counter.
    void count_sync_calls() { dpy_->synchandler = Counters::on_sync; }

    FakeXServer server_;
    Display* dpy_ = nullptr;

private:
    XextErrorHandler previous_missing_ = nullptr;
    XErrorHandler previous_error_ = nullptr;
};

// Server options for the cases the core tests need.
inline FakeXServer::Options without_extension()
{
    FakeXServer::Options options;
    options.offer_extension = false;
    return options;
}
inline FakeXServer::Options version_absent()
{
    FakeXServer::Options options;
    options.version_present = false;
    return options;
}

// A FakeServerTest whose server is made with the options make() gives.
template <FakeXServer::Options (*make)()>
class FakeServerTestWith : public FakeServerTest {
protected:
    FakeServerTestWith() : FakeServerTest(make()) {}
};

// Runs call on another thread and fails the test program when it has not
// returned after a generous while: a call that leaves the display locked
// hangs the next Xlib call instead of failing it.
inline void expect_returns(const std::function<void()>& call, const char* what)
{
    struct State {
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    std::thread worker([state, call] {
        call();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->done_cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->done_cv.wait_for(lock, std::chrono::seconds(20), [&] { return state->done; })) {
        std::fprintf(stderr, "%s did not return\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    lock.unlock();
    worker.join();
}

}  // namespace ostraxi::test

#endif
