// SPDX-License-Identifier: MIT
// Requests on the real server: writing a request without a reply into the
// output buffer, and round trips, each against a core request of the same
// kind. Requests without a reply are written in batches, and the server is
// waited for between batches, outside the measurement: otherwise the
// client would measure how fast the server takes its requests (a full
// socket makes the client wait in the kernel), and Xvfb takes an extension
// selection far more slowly than a core one.
#include <benchmark/benchmark.h>

#include "session.h"
#include "workload.h"

namespace ostraxi::bench {
namespace {

// Requests per batch: some 7 KB of the longest, well within the socket's
// buffer, so that writing them out never waits for the server.
constexpr int kBatch = 256;
// Measured time per repetition: the server's share between batches, not
// measured, is many times longer.
constexpr double kEncodeSeconds = 0.1;

// An operation writing a batch of requests on the session's display, and
// waiting for the server to have taken them before the next batch.
template <class Session, class Write>
Operation batch(std::shared_ptr<Session> s, Display* dpy, Write write)
{
    return Operation(
        [s, write] {
            for (int i = 0; i < kBatch; ++i)
                write(*s);
        },
        [s, dpy] { XSync(dpy, False); });
}

// Four of the XTEST pointer's classes: press, release, motion and motion
// with button 1 down.
struct SelectionSession {
    std::shared_ptr<XvfbSession> session = open_session();
    XEventClass classes[4] = {};

    SelectionSession()
    {
        int type = 0;
        DeviceButtonPress(session->pointer, type, classes[0]);
        DeviceButtonRelease(session->pointer, type, classes[1]);
        DeviceMotionNotify(session->pointer, type, classes[2]);
        DeviceButton1Motion(session->pointer, type, classes[3]);
    }
};

// The harness of the encoding workloads: the same batch, each request a
// call that writes nothing.
[[gnu::noinline]] void write_nothing(Display* dpy) { benchmark::DoNotOptimize(dpy); }

Operation no_request()
{
    auto s = open_session();
    return batch(s, s->dpy, [](XvfbSession& x) { write_nothing(x.dpy); });
}

Operation select_input()
{
    auto s = open_session();
    return batch(s, s->dpy, [](XvfbSession& x) {
        XSelectInput(x.dpy, x.window, ButtonPressMask | ButtonReleaseMask | PointerMotionMask | Button1MotionMask);
    });
}

Operation select_extension_event()
{
    auto s = std::make_shared<SelectionSession>();
    return batch(s, s->session->dpy, [](SelectionSession& x) {
        XSelectExtensionEvent(x.session->dpy, x.session->window, x.classes, 4);
    });
}

Operation allow_events()
{
    auto s = open_session();
    return batch(s, s->dpy, [](XvfbSession& x) { XAllowEvents(x.dpy, AsyncPointer, CurrentTime); });
}

Operation allow_device_events()
{
    auto s = open_session();
    return batch(s, s->dpy,
                 [](XvfbSession& x) { XAllowDeviceEvents(x.dpy, x.pointer, AsyncThisDevice, CurrentTime); });
}

Operation query_pointer()
{
    auto s = open_session();
    return [s] {
        Window root, child;
        int root_x, root_y, x, y;
        unsigned int mask;
        benchmark::DoNotOptimize(XQueryPointer(s->dpy, s->window, &root, &child, &root_x, &root_y, &x, &y, &mask));
    };
}

Operation query_device_state()
{
    auto s = open_session();
    return [s] { XFreeDeviceState(XQueryDeviceState(s->dpy, s->pointer)); };
}

Operation get_input_focus()
{
    auto s = open_session();
    return [s] {
        Window focus;
        int revert;
        XGetInputFocus(s->dpy, &focus, &revert);
        benchmark::DoNotOptimize(focus);
    };
}

Operation get_device_focus()
{
    auto s = open_session();
    return [s] {
        Window focus;
        int revert;
        Time time;
        benchmark::DoNotOptimize(XGetDeviceFocus(s->dpy, s->keyboard, &focus, &revert, &time));
    };
}

const Registration registrations[] = {
    Registration({.name = "encode/harness",
                  .units = kBatch,
                  .unit = "request",
                  .min_time = kEncodeSeconds,
                  .prepare = no_request}),
    Registration({.name = "encode/xlib_select_input",
                  .harness = "encode/harness",
                  .units = kBatch,
                  .unit = "request",
                  .min_time = kEncodeSeconds,
                  .prepare = select_input}),
    Registration({.name = "encode/select_extension_event_4",
                  .baseline = "encode/xlib_select_input",
                  .harness = "encode/harness",
                  .units = kBatch,
                  .unit = "request",
                  .goal = 1.20,
                  .min_time = kEncodeSeconds,
                  .prepare = select_extension_event}),
    Registration({.name = "encode/xlib_allow_events",
                  .harness = "encode/harness",
                  .units = kBatch,
                  .unit = "request",
                  .min_time = kEncodeSeconds,
                  .prepare = allow_events}),
    Registration({.name = "encode/allow_device_events",
                  .baseline = "encode/xlib_allow_events",
                  .harness = "encode/harness",
                  .units = kBatch,
                  .unit = "request",
                  .goal = 1.02,
                  .min_time = kEncodeSeconds,
                  .prepare = allow_device_events}),
    Registration({.name = "roundtrip/xlib_query_pointer", .unit = "round trip", .clock = Clock::kWall,
                  .prepare = query_pointer}),
    Registration({.name = "roundtrip/xlib_get_input_focus", .unit = "round trip", .clock = Clock::kWall,
                  .prepare = get_input_focus}),
    // The goals are of client instructions; the time of a round trip is
    // mostly the server's.
    Registration({.name = "roundtrip/query_device_state",
                  .baseline = "roundtrip/xlib_query_pointer",
                  .unit = "round trip",
                  .goal = 1.12,
                  .clock = Clock::kWall,
                  .prepare = query_device_state}),
    Registration({.name = "roundtrip/get_device_focus",
                  .baseline = "roundtrip/xlib_get_input_focus",
                  .also = {"roundtrip/xlib_query_pointer"},
                  .unit = "round trip",
                  .clock = Clock::kWall,
                  .prepare = get_device_focus}),
};

}  // namespace
}  // namespace ostraxi::bench
