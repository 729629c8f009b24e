// Requests on the real server: writing a request without a reply into the
// output buffer, and round trips, each against a core request of the same
// kind.
#include <benchmark/benchmark.h>

#include "session.h"
#include "workload.h"

namespace ostraxi::bench {
namespace {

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

std::function<void()> select_input()
{
    auto s = open_session();
    return [s] { XSelectInput(s->dpy, s->window, ButtonPressMask | ButtonReleaseMask | PointerMotionMask | Button1MotionMask); };
}

std::function<void()> select_extension_event()
{
    auto s = std::make_shared<SelectionSession>();
    return [s] { XSelectExtensionEvent(s->session->dpy, s->session->window, s->classes, 4); };
}

std::function<void()> allow_events()
{
    auto s = open_session();
    return [s] { XAllowEvents(s->dpy, AsyncPointer, CurrentTime); };
}

std::function<void()> allow_device_events()
{
    auto s = open_session();
    return [s] { XAllowDeviceEvents(s->dpy, s->pointer, AsyncThisDevice, CurrentTime); };
}

std::function<void()> query_pointer()
{
    auto s = open_session();
    return [s] {
        Window root, child;
        int root_x, root_y, x, y;
        unsigned int mask;
        benchmark::DoNotOptimize(XQueryPointer(s->dpy, s->window, &root, &child, &root_x, &root_y, &x, &y, &mask));
    };
}

std::function<void()> query_device_state()
{
    auto s = open_session();
    return [s] { XFreeDeviceState(XQueryDeviceState(s->dpy, s->pointer)); };
}

std::function<void()> get_device_focus()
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
    Registration({.name = "encode/xlib_select_input", .unit = "request", .prepare = select_input}),
    Registration({.name = "encode/select_extension_event_4",
                  .baseline = "encode/xlib_select_input",
                  .unit = "request",
                  .goal = 1.0,
                  .prepare = select_extension_event}),
    Registration({.name = "encode/xlib_allow_events", .unit = "request", .prepare = allow_events}),
    Registration({.name = "encode/allow_device_events",
                  .baseline = "encode/xlib_allow_events",
                  .unit = "request",
                  .goal = 1.0,
                  .prepare = allow_device_events}),
    Registration({.name = "roundtrip/xlib_query_pointer", .unit = "round trip", .clock = Clock::kWall,
                  .prepare = query_pointer}),
    Registration({.name = "roundtrip/query_device_state",
                  .baseline = "roundtrip/xlib_query_pointer",
                  .unit = "round trip",
                  .goal = 1.05,
                  .clock = Clock::kWall,
                  .prepare = query_device_state}),
    Registration({.name = "roundtrip/get_device_focus",
                  .baseline = "roundtrip/xlib_query_pointer",
                  .unit = "round trip",
                  .goal = 1.05,
                  .clock = Clock::kWall,
                  .prepare = get_device_focus}),
};

}  // namespace
}  // namespace ostraxi::bench
