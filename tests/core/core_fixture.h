// Shared pieces of the extension-core tests: the fake display with the
// gate not yet passed, a counter for the synchronisation handler, and a
// guard against calls that never return.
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
#include "support/fake_display.h"

namespace ostraxi::test {

// The value 1 that pointer functions return when the gate refuses.
inline XExtensionVersion* refused_value() { return reinterpret_cast<XExtensionVersion*>(uintptr_t{1}); }

// Counts the calls of the synchandler installed with count_sync_calls().
struct Counters {
    static inline std::atomic<int> sync_calls{0};

    static int on_sync(Display*)
    {
        ++sync_calls;
        return 0;
    }
};

// A fake server with the given options and one display open on it, the
// gate not yet passed: the core tests look at the first call.
class FakeServerTest : public FakeDisplayTest {
protected:
    explicit FakeServerTest(FakeXServer::Options options = {}) : FakeDisplayTest(options, kNoGate) {}

    void SetUp() override
    {
        Counters::sync_calls = 0;
        FakeDisplayTest::SetUp();
    }

    // Routes the display's synchronisation handler to the counter.
    void count_sync_calls() { dpy_->synchandler = Counters::on_sync; }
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

// Ends the test program when the thread that made it has not let it go
// after a generous while: for a call that must return on the thread that
// makes it (a wait on that thread's own abandoned work).
class Watchdog {
public:
    explicit Watchdog(const char* what)
        : thread_([this, what] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
                  std::fprintf(stderr, "%s did not return\n", what);
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace ostraxi::test

#endif
