// SPDX-License-Identifier: MIT
// Registration per display, the version gate and XGetExtensionVersion,
// against the fake server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <setjmp.h>
#include <time.h>

#include <X11/Xatom.h>

#include "core/display.h"
#include "core/request.h"
#include "core/wire.h"
#include "platform/test_seams.h"
#include "support/fake_display.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTRAXI_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(OSTRAXI_LEAK_CHECKED)
// A registration left by longjmp (AbandonedSetUp) leaves the extension
// utility library's entry, allocated before its query, unreachable: nobody
// can free it. The leak checker's stacks end inside that library (built
// without frame pointers), so the entry is named by where it is made; the
// other test programs still check that every entry is released.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:XextAddDisplay\n";
}
#endif

namespace ostraxi::test {

// The value 1 that pointer functions return when the gate refuses.
inline XExtensionVersion* refused_value() { return reinterpret_cast<XExtensionVersion*>(uintptr_t{1}); }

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
namespace {

struct VersionRequest {
    uint16_t length;
    uint16_t nbytes;
    std::string name;
};

VersionRequest decode_version_request(const RecordedRequest& request)
{
    const uint8_t* bytes = request.bytes.data();
    VersionRequest decoded{wire::get16(bytes + 2), wire::get16(bytes + 4), {}};
    decoded.name.assign(reinterpret_cast<const char*>(bytes + 8), decoded.nbytes);
    return decoded;
}

using GateTest = FakeServerTest;

TEST_F(GateTest, FirstCallSendsTheLibrarysOwnVersionQueryBeforeTheCallersOwn)
{
    XExtensionVersion* version = XGetExtensionVersion(dpy_, "Caller");
    ASSERT_NE(version, nullptr);
    ASSERT_NE(version, refused_value());
    EXPECT_TRUE(version->present);
    EXPECT_EQ(version->major_version, 1);
    EXPECT_EQ(version->minor_version, 3);
    XFree(version);

    const std::vector<RecordedRequest> requests = server_.extension_requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const RecordedRequest& request : requests)
        EXPECT_EQ(request.minor, 1);
    const VersionRequest own = decode_version_request(requests[0]);
    EXPECT_EQ(own.name, "XInputExtension");
    EXPECT_EQ(own.nbytes, 15);
    EXPECT_EQ(own.length, 2 + 4);
    EXPECT_EQ(requests[0].bytes.size(), 4u * own.length);
    const VersionRequest callers = decode_version_request(requests[1]);
    EXPECT_EQ(callers.name, "Caller");
    EXPECT_EQ(callers.length, 2 + 2);

    // The version is cached: a gated call now writes only its own request.
    EXPECT_EQ(check_version(dpy_, kLevel1_3), 0);
    EXPECT_EQ(server_.extension_requests().size(), 2u);
    EXPECT_TRUE(in_step(dpy_));
}

TEST_F(GateTest, NullNameSendsAnEmptyNameOfLengthTwo)
{
    XFree(XGetExtensionVersion(dpy_, "first"));
    server_.clear_recorded();
    XExtensionVersion* version = XGetExtensionVersion(dpy_, nullptr);
    ASSERT_NE(version, nullptr);
    XFree(version);
    const std::vector<RecordedRequest> requests = server_.extension_requests();
    ASSERT_EQ(requests.size(), 1u);
    const VersionRequest decoded = decode_version_request(requests[0]);
    EXPECT_EQ(decoded.length, 2);
    EXPECT_EQ(decoded.nbytes, 0);
    EXPECT_EQ(requests[0].bytes.size(), 8u);
}

// The request counts the name's bytes in 16 bits: a name they cannot count
// is not sent at all (cut, it would ask about another extension).
TEST_F(GateTest, ANameLongerThanTheRequestCanCountIsRefusedWithNothingSent)
{
    XFree(XGetExtensionVersion(dpy_, "first"));
    server_.clear_recorded();
    for (size_t length : {size_t{65536}, size_t{65536 + 15}, size_t{200000}}) {
        std::string name(length, 'x');
        // Cut to its low 16 bits, this would be the extension's own name.
        name.replace(0, 15, kExtensionName);
        EXPECT_EQ(XGetExtensionVersion(dpy_, name.c_str()), nullptr) << length;
    }
    XSync(dpy_, False);
    EXPECT_TRUE(server_.extension_requests().empty());

    // The longest name the count can say goes out whole.
    const std::string longest(65535, 'y');
    XExtensionVersion* version = XGetExtensionVersion(dpy_, longest.c_str());
    ASSERT_NE(version, nullptr);
    XFree(version);
    const std::vector<RecordedRequest> requests = server_.extension_requests();
    ASSERT_EQ(requests.size(), 1u);
    const VersionRequest decoded = decode_version_request(requests[0]);
    EXPECT_EQ(decoded.nbytes, 65535);
    EXPECT_EQ(decoded.length, 2 + 16384);
    EXPECT_EQ(decoded.name, longest);
    EXPECT_TRUE(in_step(dpy_));
}

TEST_F(GateTest, TheCallLeavesTheDisplayUnlockedForTheNextXlibCall)
{
    XFree(XGetExtensionVersion(dpy_, kExtensionName));
    expect_returns([this] { XSync(dpy_, False); }, "XSync after XGetExtensionVersion");
    // With Xlib's synchronous mode on, the synchronisation handler makes a
    // round trip of its own, which needs the lock released first.
    XSynchronize(dpy_, True);
    expect_returns([this] { XFree(XGetExtensionVersion(dpy_, "again")); }, "XGetExtensionVersion, synchronous");
    expect_returns([this] { XSync(dpy_, False); }, "XSync, synchronous");
}

// Marks the display's connection as failed, as Xlib does on an I/O error,
// or as sound again.
void mark_failed(Display* dpy, bool failed)
{
    const unsigned long flags = dpy->flags;
    dpy->flags = failed ? flags | XlibDisplayIOError : flags & ~static_cast<unsigned long>(XlibDisplayIOError);
}

// The server's version against each gate level.
// The numbers are unsigned 16-bit on the wire: 32768 and up are versions
// above any the library knows, not negative ones.
struct GateCase {
    uint16_t major, minor;
    bool passes[7];  // levels 0 (presence) to 6 (version 1.5)
};

class GateLevelTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateLevelTest, PassesExactlyTheLevelsTheServerVersionReaches)
{
    const GateCase& c = GetParam();
    FakeXServer::Options options;
    options.version_major = c.major;
    options.version_minor = c.minor;
    FakeXServer server(options);
    Display* dpy = server.open_display();
    ASSERT_NE(dpy, nullptr);
    for (int level = 0; level <= 6; ++level)
        EXPECT_EQ(check_version(dpy, level), c.passes[level] ? 0 : -1) << "level " << level;
    // Once the version is known every level it passes goes through the
    // display's slot, 1.4 and 1.5 as much as the others: the slow pass
    // refuses a display whose connection has failed before anything else,
    // the fast one reads only the slot, so a passing level still passes
    // with the connection marked failed.
    mark_failed(dpy, true);
    for (int level = 0; level <= 6; ++level) {
        EXPECT_EQ(check_version(dpy, level), c.passes[level] ? 0 : -1) << "level " << level << ", no fast pass";
        EXPECT_EQ(detail::fast_gate(dpy, level) != nullptr, c.passes[level]) << "level " << level;
    }
    mark_failed(dpy, false);
    // One version query for the display, however many gate calls.
    EXPECT_EQ(server.extension_requests().size(), 1u);
    XCloseDisplay(dpy);
}

INSTANTIATE_TEST_SUITE_P(
    ServerVersions, GateLevelTest,
    ::testing::Values(GateCase{0, 9, {true, false, false, false, false, false, false}},
                      GateCase{1, 0, {true, true, false, false, false, false, false}},
                      GateCase{1, 1, {true, true, true, false, false, false, false}},
                      GateCase{1, 2, {true, true, true, true, false, false, false}},
                      GateCase{1, 3, {true, true, true, true, true, false, false}},
                      GateCase{1, 4, {true, true, true, true, true, true, false}},
                      GateCase{1, 5, {true, true, true, true, true, true, true}},
                      GateCase{2, 0, {true, true, true, true, true, true, true}},
                      GateCase{0xFFFF, 5, {true, true, true, true, true, true, true}},
                      GateCase{1, 0x8000, {true, true, true, true, true, true, true}},
                      GateCase{1, 0xFFFF, {true, true, true, true, true, true, true}},
                      GateCase{0x8000, 0, {true, true, true, true, true, true, true}}));

// The calls of 1.4 and 1.5 go through the slot as those of 1.0 to 1.3
// do, however they reach the gate: with the connection marked failed,
// which the slow pass refuses before anything else, the presence type is
// still given and a property request still written.
class LaterLevelsTest : public FakeDisplayTest {
protected:
    LaterLevelsTest() : FakeDisplayTest(version_1(5), kLevel1_5) {}
};

TEST_F(LaterLevelsTest, CallsOf14And15PassWithoutTheSlowPass)
{
    XDevice device{7, 0, nullptr};
    mark_failed(dpy_, true);
    EXPECT_EQ(_XiGetDevicePresenceNotifyEvent(dpy_), first_event() + kEventCount);
    const unsigned long request_before = dpy_->request;
    EXPECT_EQ(XDeleteDeviceProperty(dpy_, &device, XA_PRIMARY), Success);
    EXPECT_EQ(dpy_->request, request_before + 1);
    mark_failed(dpy_, false);
    // The request waited in the output buffer and goes out whole.
    EXPECT_EQ(sent(minor::DeleteDeviceProperty).size(), 1u);
    EXPECT_TRUE(in_step(dpy_));
}

using MissingExtensionTest = With<FakeServerTest, without_extension>;

TEST_F(MissingExtensionTest, EveryCallIsReportedAndRefusedWithNothingWritten)
{
    // Registering the display asks the server for the extension once, with
    // a core request of Xlib's own; nothing after that writes anything.
    EXPECT_NE(find_display(dpy_), nullptr);
    count_sync_calls();
    for (int call = 1; call <= 3; ++call) {
        const unsigned long request_before = dpy_->request;
        const char* bufptr_before = dpy_->bufptr;
        EXPECT_EQ(XGetExtensionVersion(dpy_, kExtensionName), refused_value());
        EXPECT_EQ(check_version(dpy_, kLevel1_0), -1);
        EXPECT_EQ(XlibErrors::missing, 2 * call);
        EXPECT_EQ(dpy_->request, request_before);
        EXPECT_EQ(dpy_->bufptr, bufptr_before);
    }
    EXPECT_EQ(Counters::sync_calls, 0);
    EXPECT_TRUE(server_.extension_requests().empty());

    // A display without the extension never gets a record.
    EXPECT_EQ(data_of(find_display(dpy_)), nullptr);
    EXPECT_TRUE(in_step(dpy_));
}

TEST_F(GateTest, RecordAllocationFailureRefusesSilentlyAndTheNextCallRetries)
{
    platform::testing::fail_allocation(1);
    EXPECT_EQ(check_version(dpy_, kLevel1_0), -1);
    platform::testing::fail_allocation(0);
    EXPECT_EQ(XlibErrors::missing, 0);
    EXPECT_TRUE(server_.extension_requests().empty());

    EXPECT_EQ(check_version(dpy_, kLevel1_0), 0);
    ASSERT_EQ(server_.extension_requests().size(), 1u);
    EXPECT_EQ(decode_version_request(server_.extension_requests()[0]).name, "XInputExtension");
}

TEST_F(GateTest, WithoutACachedVersionOnlyThePresenceLevelPasses)
{
    // The library's own version query fails for want of memory for its
    // answer: the record stays, the query is not repeated, and no version
    // is read that was never received.
    platform::testing::fail_allocation(2);
    EXPECT_EQ(check_version(dpy_, kLevel1_0), -1);
    platform::testing::fail_allocation(0);
    EXPECT_EQ(check_version(dpy_, kLevelPresence), 0);
    EXPECT_EQ(check_version(dpy_, kLevel1_3), -1);
    EXPECT_EQ(server_.extension_requests().size(), 1u);
    EXPECT_EQ(XlibErrors::missing, 0);
    EXPECT_TRUE(in_step(dpy_));
}

TEST_F(GateTest, AFailedVersionReplyLeavesOnlyThePresenceLevel)
{
    server_.script(1, Response::error(BadImplementation));
    EXPECT_EQ(check_version(dpy_, kLevel1_0), -1);
    XSync(dpy_, False);
    EXPECT_EQ(XlibErrors::count, 1);
    EXPECT_EQ(check_version(dpy_, kLevel1_0), -1);
    EXPECT_EQ(check_version(dpy_, kLevelPresence), 0);
    EXPECT_EQ(server_.extension_requests().size(), 1u);
    EXPECT_TRUE(in_step(dpy_));
}

TEST_F(GateTest, CallersOwnQueryWithoutMemoryForTheAnswerGivesNull)
{
    XFree(XGetExtensionVersion(dpy_, "first"));
    platform::testing::fail_allocation(1);
    EXPECT_EQ(XGetExtensionVersion(dpy_, "second"), nullptr);
    platform::testing::fail_allocation(0);
    EXPECT_TRUE(in_step(dpy_));
}

TEST_F(GateTest, AFailedReplyGivesNullAndRunsTheSyncHandlerOnce)
{
    XFree(XGetExtensionVersion(dpy_, "first"));
    server_.script(1, Response::error(BadImplementation));
    count_sync_calls();
    EXPECT_EQ(XGetExtensionVersion(dpy_, "second"), nullptr);
    EXPECT_EQ(Counters::sync_calls, 1);
    EXPECT_EQ(XlibErrors::count, 1);
    EXPECT_TRUE(in_step(dpy_));
}

using AbsentVersionTest = With<FakeServerTest, version_absent>;

TEST_F(AbsentVersionTest, AServerThatCallsTheExtensionAbsentIsTreatedAsMissing)
{
    XExtensionVersion* version = XGetExtensionVersion(dpy_, kExtensionName);
    ASSERT_NE(version, nullptr);
    ASSERT_NE(version, refused_value());
    EXPECT_FALSE(version->present);
    EXPECT_EQ(version->major_version, 0);
    EXPECT_EQ(version->minor_version, 0);
    XFree(version);
    EXPECT_EQ(XlibErrors::missing, 0);

    EXPECT_EQ(check_version(dpy_, kLevel1_0), -1);
    EXPECT_EQ(XlibErrors::missing, 1);
}

TEST(Registration, ThreadsMeetingAFreshDisplayAllPassAfterOneVersionQuery)
{
    for (int round = 0; round < 20; ++round) {
        FakeXServer server;
        Display* dpy = server.open_display();
        ASSERT_NE(dpy, nullptr);
        constexpr int kThreads = 8;
        std::atomic<int> waiting{kThreads};
        std::atomic<int> passed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                --waiting;
                while (waiting > 0)
                    std::this_thread::yield();
                if (check_version(dpy, kLevel1_3) == 0)
                    ++passed;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(passed, kThreads) << "round " << round;
        EXPECT_EQ(server.extension_requests().size(), 1u) << "round " << round;
        XCloseDisplay(dpy);
    }
}

// CPU time of the calling thread.
std::chrono::nanoseconds thread_cpu_time()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A server slow to answer the library's version query: a second thread's
// gate on the same display sleeps until the first thread has the answer,
// as Xlib's own wait for a reply does, instead of spinning.
TEST(Registration, ASecondThreadWaitsForTheVersionAnswerWithoutUsingTheProcessor)
{
    using namespace std::chrono;
    constexpr auto kDelay = milliseconds(600);
    FakeXServer server;
    std::atomic<bool> answer_delayed{true};
    server.script_every(minor::GetExtensionVersion, [&](const RecordedRequest&) {
        if (answer_delayed.exchange(false))
            std::this_thread::sleep_for(kDelay);
        return Response::reply(WireBuilder(32).u16(8, 1).u16(10, 3).u8(12, 1).build());
    });
    Display* dpy = server.open_display();
    ASSERT_NE(dpy, nullptr);

    std::thread first([dpy] { EXPECT_EQ(check_version(dpy, kLevel1_3), 0); });
    ASSERT_TRUE(server.wait_for_extension_requests(1, seconds(10)));
    nanoseconds cpu{}, wall{};
    std::thread second([&] {
        const auto wall_before = steady_clock::now();
        const nanoseconds cpu_before = thread_cpu_time();
        EXPECT_EQ(check_version(dpy, kLevel1_3), 0);
        cpu = thread_cpu_time() - cpu_before;
        wall = steady_clock::now() - wall_before;
    });
    first.join();
    second.join();
    // The second call really waited for the answer, and spent a small
    // part of that wait on the processor (spinning spends all of it).
    EXPECT_GE(wall, kDelay / 4);
    EXPECT_LT(cpu * 10, wall) << duration_cast<microseconds>(cpu).count() << " us of CPU over "
                              << duration_cast<microseconds>(wall).count() << " us";
    EXPECT_EQ(server.extension_requests().size(), 1u);
    EXPECT_TRUE(in_step(dpy));
    XCloseDisplay(dpy);
}

// An error handler that calls the library on the display whose version
// query is being refused by the server: the call inside the handler
// returns (refused: the answer it would wait for cannot come before the
// handler returns), and the display stays usable.
struct ReenteringHandler {
    static inline int calls = 0;
    static inline int inner_result = 0;
    static inline XDeviceInfo* inner_list = nullptr;
    static int handler(Display* dpy, XErrorEvent*)
    {
        if (++calls == 1) {
            inner_result = check_version(dpy, kLevelPresence);
            int n = -1;
            inner_list = XListInputDevices(dpy, &n);
        }
        return 0;
    }
};

TEST(Registration, ALibraryCallFromAnErrorHandlerDuringTheVersionQueryReturns)
{
    FakeXServer server;
    server.script(minor::GetExtensionVersion, Response::error(BadImplementation));
    Display* dpy = server.open_display();
    ASSERT_NE(dpy, nullptr);
    XlibErrorRecorder recorder;
    XErrorHandler previous = XSetErrorHandler(ReenteringHandler::handler);
    expect_returns([dpy] { EXPECT_EQ(check_version(dpy, kLevel1_0), -1); },
                   "a gate whose version query's error handler calls the library");
    EXPECT_EQ(ReenteringHandler::calls, 1);
    EXPECT_EQ(ReenteringHandler::inner_result, -1);
    EXPECT_EQ(ReenteringHandler::inner_list, nullptr);
    // The failed query is not repeated; the display answers as one whose
    // version is unknown, and stays in step.
    EXPECT_EQ(check_version(dpy, kLevelPresence), 0);
    EXPECT_EQ(check_version(dpy, kLevel1_0), -1);
    EXPECT_EQ(server.extension_requests().size(), 1u);
    EXPECT_TRUE(in_step(dpy));
    // Refused as a version too old is: silently.
    EXPECT_EQ(XlibErrors::missing, 0);
    XSetErrorHandler(previous);
    XCloseDisplay(dpy);
}

// An error handler that Xlib calls from inside the library's own setting
// up of a display (its registration, or its version query) and that calls
// the library on that display, perhaps after a first call on another
// display that then nests a setting up of its own: the call on the display
// being set up returns refused, the one on the other display is answered,
// and the outer call goes through.
struct NestingHandler {
    static inline Display* outer = nullptr;
    static inline Display* other = nullptr;
    static inline int calls = 0;
    static inline int outer_result = 0;
    static inline int other_result = 0;
    static int handler(Display*, XErrorEvent*)
    {
        if (++calls == 1) {
            if (other)
                other_result = check_version(other, kLevel1_0);
            outer_result = check_version(outer, kLevel1_0);
        }
        return 0;
    }
};

struct NestingCase {
    const char* name;
    bool outer_registered;  // else the outer call registers the display
    bool touch_other;
    bool other_registered;  // else the other display's call registers it
};

class NestedSetUp : public ::testing::TestWithParam<NestingCase> {};

TEST_P(NestedSetUp, ACallOnTheDisplayBeingSetUpIsRefusedAndTheOthersAnswered)
{
    const NestingCase& c = GetParam();
    FakeXServer server;
    Display* outer = server.open_display();
    Display* other = server.open_display();
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(other, nullptr);
    if (c.outer_registered) {
        ASSERT_NE(find_display(outer), nullptr);
    }
    if (c.other_registered) {
        ASSERT_NE(find_display(other), nullptr);
    }
    XSync(outer, False);
    XSync(other, False);
    NestingHandler::outer = outer;
    NestingHandler::other = c.touch_other ? other : nullptr;
    NestingHandler::calls = 0;
    NestingHandler::outer_result = NestingHandler::other_result = 99;
    XlibErrorRecorder recorder;
    XErrorHandler previous = XSetErrorHandler(NestingHandler::handler);

    // A request of an opcode the server does not know, answered with an
    // error that the library's next round trip on the display meets.
    LockDisplay(outer);
    static_cast<xReq*>(_XGetRequest(outer, 200, sizeof(xReq)))->data = 0;
    UnlockDisplay(outer);
    expect_returns([outer] { EXPECT_EQ(check_version(outer, kLevel1_0), 0); },
                   "a first call whose error handler calls the library");
    EXPECT_EQ(NestingHandler::calls, 1);
    EXPECT_EQ(NestingHandler::outer_result, -1);
    if (c.touch_other) {
        EXPECT_EQ(NestingHandler::other_result, 0);
    }
    // Both displays answer later calls, each after its one version query.
    EXPECT_EQ(check_version(outer, kLevel1_3), 0);
    EXPECT_EQ(check_version(other, kLevel1_3), 0);
    EXPECT_TRUE(in_step(outer));
    EXPECT_TRUE(in_step(other));
    EXPECT_EQ(server.extension_requests(minor::GetExtensionVersion).size(), 2u);
    // The refusal inside the handler is silent.
    EXPECT_EQ(XlibErrors::missing, 0);
    XSetErrorHandler(previous);
    XCloseDisplay(outer);
    XCloseDisplay(other);
}

INSTANTIATE_TEST_SUITE_P(Registration, NestedSetUp,
                         ::testing::Values(NestingCase{"during_registration", false, false, false},
                                           NestingCase{"during_registration_beside_another", false, true, false},
                                           NestingCase{"during_the_version_query", true, false, false},
                                           NestingCase{"during_the_version_query_beside_another", true, true, true},
                                           NestingCase{"during_the_version_query_beside_a_new_display", true, true,
                                                       false}),
                         [](const ::testing::TestParamInfo<NestingCase>& param) { return param.param.name; });

// Another extension's close hook that calls the library. Xlib runs the
// close hooks newest first: a hook set before the library's first call on
// the display runs after the library's own, once the display's record is
// gone, and is refused, with nothing of the library left in the display for
// Xlib to free; a hook set after it runs first and is answered.
struct CloseHookCalls {
    static inline int gate = 99;
    static inline XDeviceInfo* list = nullptr;
    static inline int count = 99;
    static int hook(Display* dpy, XExtCodes*)
    {
        gate = check_version(dpy, kLevel1_0);
        list = XListInputDevices(dpy, &count);
        return 0;
    }
};

TEST(Registration, ACloseHookCallingTheLibraryIsAnsweredOnlyBeforeTheLibrarysOwn)
{
    for (const bool hook_first : {true, false}) {
        SCOPED_TRACE(hook_first ? "hook set before the first call" : "hook set after the first call");
        FakeXServer server;
        XlibErrorRecorder recorder;
        Display* dpy = server.open_display();
        ASSERT_NE(dpy, nullptr);
        if (hook_first)
            XESetCloseDisplay(dpy, XAddExtension(dpy)->extension, CloseHookCalls::hook);
        ASSERT_EQ(check_version(dpy, kLevel1_0), 0);
        if (!hook_first)
            XESetCloseDisplay(dpy, XAddExtension(dpy)->extension, CloseHookCalls::hook);
        CloseHookCalls::gate = CloseHookCalls::count = 99;
        expect_returns([dpy] { XCloseDisplay(dpy); }, "XCloseDisplay with a close hook calling the library");
        EXPECT_EQ(CloseHookCalls::gate, hook_first ? -1 : 0);
        if (hook_first) {
            EXPECT_EQ(CloseHookCalls::list, nullptr);
            EXPECT_EQ(CloseHookCalls::count, 0);
        }
        // Refused or answered, the hook's calls report nothing missing.
        EXPECT_EQ(XlibErrors::missing, 0);
        XFreeDeviceList(CloseHookCalls::list);
        CloseHookCalls::list = nullptr;
        EXPECT_EQ(lookup_display(dpy), nullptr) << "the closed display is still registered";
    }
}

TEST(Registration, ARegistrationWaitingForItsDisplayDoesNotHoldUpOtherDisplays)
{
    FakeXServer server;
    Display* held = server.open_display();
    Display* other = server.open_display();
    ASSERT_NE(held, nullptr);
    ASSERT_NE(other, nullptr);

    // This thread holds one display; a second thread's first call on it
    // then waits inside its registration until the display is let go.
    XLockDisplay(held);
    std::atomic<bool> started{false};
    std::thread first_call([&] {
        started = true;
        EXPECT_EQ(check_version(held, kLevel1_0), 0);
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Meanwhile the first call on another display goes through.
    expect_returns([&] { EXPECT_EQ(check_version(other, kLevel1_0), 0); },
                   "a first call on one display while another display's registration waits");
    XUnlockDisplay(held);
    first_call.join();
    XCloseDisplay(held);
    XCloseDisplay(other);
}

TEST(Registration, ClosingTheDisplayReleasesItsRecordAndALaterDisplayRegistersAfresh)
{
    FakeXServer server;
    for (int round = 0; round < 3; ++round) {
        Display* dpy = server.open_display();
        ASSERT_NE(dpy, nullptr);
        EXPECT_EQ(check_version(dpy, kLevel1_0), 0);
        XExtDisplayInfo* entry = lookup_display(dpy);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(data_of(entry), nullptr);
        XCloseDisplay(dpy);
        // Each display made its own version query.
        EXPECT_EQ(server.extension_requests().size(), static_cast<size_t>(round + 1));
    }
}

TEST(Registration, TwoDisplaysOnOneServerKeepTheirOwnRecords)
{
    FakeXServer server;
    Display* first = server.open_display();
    Display* second = server.open_display();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(check_version(first, kLevel1_0), 0);
    EXPECT_EQ(check_version(second, kLevel1_0), 0);
    EXPECT_NE(data_of(lookup_display(first)), data_of(lookup_display(second)));
    XCloseDisplay(first);
    EXPECT_EQ(lookup_display(first), nullptr);
    EXPECT_EQ(check_version(second, kLevel1_3), 0);
    XCloseDisplay(second);
}

// An I/O error handler that leaves the dead connection by longjmp, as old
// toolkits do (Xlib does not let the handler return), to the point its
// thread set last.
struct LongjmpHandler {
    static inline thread_local jmp_buf back;
    static inline std::atomic<int> calls{0};
    [[noreturn]] static int handler(Display*)
    {
        ++calls;
        longjmp(back, 1);
    }
};

struct AbandonedCase {
    const char* name;
    uint8_t major;  // the request whose round trip the connection dies in
    int minor;
    bool close_dead_first;
    bool set_up_done;  // the connection dies at a later call
};

class AbandonedSetUp : public ::testing::TestWithParam<AbandonedCase> {};

// The connection dies inside the library's registration or version query
// and the handler longjmps out of the call: nothing the library kept of
// that call may be read later (the frame it lived in is gone), a later
// call on the dead display fails at once instead of waiting for an answer
// that will never come, and another display, new or opened where the dead
// one was, is served.
TEST_P(AbandonedSetUp, ALongjmpOutOfTheSetUpLeavesNothingALaterCallMeets)
{
    const AbandonedCase& c = GetParam();
    FakeXServer server;
    Display* dead = server.open_display();
    ASSERT_NE(dead, nullptr);
    XSync(dead, False);
    server.hang_up_at(c.major == 0 ? server.options().major_opcode : c.major, c.minor);
    XIOErrorHandler previous = XSetIOErrorHandler(LongjmpHandler::handler);
    LongjmpHandler::calls = 0;
    if (setjmp(LongjmpHandler::back) == 0) {
        int n = -1;
        XListInputDevices(dead, &n);
        ADD_FAILURE() << "the call returned from a dead connection";
    }
    ASSERT_EQ(LongjmpHandler::calls, 1);

    if (setjmp(LongjmpHandler::back) == 0) {
        const Watchdog watchdog("a call on the display whose connection died");
        int n = -1;
        EXPECT_EQ(XListInputDevices(dead, &n), nullptr);
        EXPECT_EQ(n, 0);
        // Refused while the set-up is unfinished; afterwards the reply
        // fails.
        EXPECT_EQ(XGetExtensionVersion(dead, INAME), c.set_up_done ? nullptr : refused_value());
        EXPECT_EQ(check_version(dead, kLevel1_0), c.set_up_done ? 0 : -1);
    }
    EXPECT_EQ(LongjmpHandler::calls, 1) << "a call on the dead display went to the connection";

    if (c.close_dead_first) {
        if (setjmp(LongjmpHandler::back) == 0)
            XCloseDisplay(dead);
        dead = nullptr;
    }
    Display* healthy = server.open_display();
    ASSERT_NE(healthy, nullptr);
    {
        const Watchdog watchdog("a call on a healthy display after the longjmp");
        EXPECT_EQ(check_version(healthy, kLevel1_3), 0);
        XExtensionVersion* version = XGetExtensionVersion(healthy, INAME);
        ASSERT_NE(version, nullptr);
        EXPECT_TRUE(version->present);
        XFree(version);
        EXPECT_TRUE(in_step(healthy));
    }
    XCloseDisplay(healthy);
    if (dead) {
        if (setjmp(LongjmpHandler::back) == 0)
            XCloseDisplay(dead);
    }
    EXPECT_EQ(LongjmpHandler::calls, 1);
    XSetIOErrorHandler(previous);
}

// A second thread waits for the version query of a first; the connection
// dies and the first thread's handler takes it out of its call by longjmp:
// the second, whom nobody will wake with an answer, returns refused.
TEST(Registration, AWaiterForAVersionQueryLeftByLongjmpReturns)
{
    auto server = std::make_unique<FakeXServer>();
    server->script(minor::GetExtensionVersion, Response::none());
    Display* dpy = server->open_display();
    ASSERT_NE(dpy, nullptr);
    XIOErrorHandler previous = XSetIOErrorHandler(LongjmpHandler::handler);
    LongjmpHandler::calls = 0;
    std::promise<void> second_done;
    // Xlib keeps the display's lock for the thread whose I/O error
    // handler left by longjmp: that thread closes the display.
    std::thread first([dpy, done = second_done.get_future()] {
        if (setjmp(LongjmpHandler::back) == 0) {
            check_version(dpy, kLevel1_3);
            ADD_FAILURE() << "the version query returned from a dead connection";
        }
        done.wait();
        if (setjmp(LongjmpHandler::back) == 0)
            XCloseDisplay(dpy);
    });
    ASSERT_TRUE(server->wait_for_extension_requests(1, std::chrono::seconds(10)));
    int second_result = 99;
    std::thread second([dpy, &second_result] { second_result = check_version(dpy, kLevel1_3); });
    server.reset();  // cuts the connection under the first thread's wait
    expect_returns([&second] { second.join(); }, "a waiter for a version query left by longjmp");
    EXPECT_EQ(second_result, -1);
    second_done.set_value();
    first.join();
    EXPECT_EQ(LongjmpHandler::calls, 1);
    XSetIOErrorHandler(previous);
}

INSTANTIATE_TEST_SUITE_P(
    Registration, AbandonedSetUp,
    ::testing::Values(AbandonedCase{"at_the_registration", X_QueryExtension, -1, false, false},
                      AbandonedCase{"at_the_registration_then_closed", X_QueryExtension, -1, true, false},
                      AbandonedCase{"at_the_version_query", 0, minor::GetExtensionVersion, false, false},
                      AbandonedCase{"at_the_version_query_then_closed", 0, minor::GetExtensionVersion, true, false},
                      AbandonedCase{"at_a_later_call", 0, minor::ListInputDevices, false, true}),
    [](const ::testing::TestParamInfo<AbandonedCase>& param) { return param.param.name; });

}  // namespace
}  // namespace ostraxi::test
