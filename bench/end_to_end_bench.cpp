// SPDX-License-Identifier: MIT
// Events end to end on the real server: XTEST moves the XTEST pointer, the
// server reports the motion, and XNextEvent hands it over, for the core
// MotionNotify of a client that selected pointer motion against the
// DeviceMotionNotify (with its DeviceValuator) of a client that selected
// the device's motion. Each operation fakes a batch of motions and reads
// the batch's events; the ratio is that of the time per event.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "events/convert.h"
#include "session.h"
#include "support/wire_builder.h"
#include "support/xtest.h"
#include "workload.h"

namespace ostraxi::bench {
namespace {

constexpr int kBatch = 32;

// Waits for count events of the given type, skipping others; a server that
// stops sending them ends the program rather than hanging it.
void read_events(Display* dpy, int type, int count)
{
    XEvent event;
    while (count > 0) {
        if (!XPending(dpy)) {
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            if (poll(&fd, 1, 5000) <= 0) {
                std::fprintf(stderr, "ostraxi_bench: the server sent no event for 5 seconds\n");
                std::exit(1);
            }
            continue;
        }
        XNextEvent(dpy, &event);
        if (event.type == type)
            --count;
    }
    benchmark::DoNotOptimize(event);
}

std::function<void()> core_motion()
{
    auto s = open_session();
    XSelectInput(s->dpy, DefaultRootWindow(s->dpy), PointerMotionMask);
    XSync(s->dpy, False);
    return [s] {
        for (int i = 0; i < kBatch; ++i)
            test::xtest_fake_input(s->dpy, MotionNotify, 0, 0, static_cast<int16_t>(100 + (i & 1)), 100);
        read_events(s->dpy, MotionNotify, kBatch);
    };
}

std::function<void()> device_motion()
{
    auto s = open_session();
    int motion_type = 0;
    XEventClass motion_class = 0;
    DeviceMotionNotify(s->pointer, motion_type, motion_class);
    XSelectExtensionEvent(s->dpy, DefaultRootWindow(s->dpy), &motion_class, 1);
    XSync(s->dpy, False);
    const auto device = static_cast<uint8_t>(s->pointer->device_id);
    // The device's own motion, named by its id, with both axes.
    std::vector<std::vector<test::Bytes>> valuators;
    for (int x = 0; x < 2; ++x) {
        test::WireBuilder v;
        v.u8(0, static_cast<uint8_t>(s->first_event + events::kDeviceValuator)).u8(1, device);
        v.u8(6, 2).u8(7, 0).s32(8, 100 + x).s32(12, 100);
        valuators.push_back({v.build()});
    }
    return [s, motion_type, device, valuators] {
        for (int i = 0; i < kBatch; ++i)
            test::xtest_fake_input(s->dpy, static_cast<uint8_t>(motion_type), 0, device, 0, 0, valuators[i & 1]);
        read_events(s->dpy, motion_type, kBatch);
    };
}

// The client's own share of the same, in instructions: another connection
// fakes a batch of input and waits for the server to have handled it,
// outside the measurement, and the operation reads the batch's events with
// XNextEvent (the socket's data read, the wire events converted and queued,
// the events handed over).
struct ReadingSession {
    std::shared_ptr<XvfbSession> reader = open_session();
    std::shared_ptr<XvfbSession> faker = open_session();
};

// Waits until the reader's connection has data, so that the events are
// there when the measured loop starts.
void await_events(Display* dpy)
{
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    if (poll(&fd, 1, 5000) <= 0) {
        std::fprintf(stderr, "ostraxi_bench: the server sent no event for 5 seconds\n");
        std::exit(1);
    }
}

void next_events(Display* dpy, int type, int count)
{
    XEvent event;
    while (count > 0) {
        XNextEvent(dpy, &event);
        count -= event.type == type;
    }
    benchmark::DoNotOptimize(event);
}

Operation core_motion_client(int batch)
{
    auto s = std::make_shared<ReadingSession>();
    XSelectInput(s->reader->dpy, DefaultRootWindow(s->reader->dpy), PointerMotionMask);
    XSync(s->reader->dpy, False);
    auto fake = [s, batch] {
        for (int i = 0; i < batch; ++i)
            test::xtest_fake_input(s->faker->dpy, MotionNotify, 0, 0, static_cast<int16_t>(100 + (i & 1)), 100);
        XSync(s->faker->dpy, False);
        await_events(s->reader->dpy);
    };
    fake();
    return Operation([s, batch] { next_events(s->reader->dpy, MotionNotify, batch); }, fake);
}

Operation device_motion_client(int batch)
{
    auto s = std::make_shared<ReadingSession>();
    Display* dpy = s->reader->dpy;
    int motion_type = 0;
    XEventClass motion_class = 0;
    DeviceMotionNotify(s->reader->pointer, motion_type, motion_class);
    XSelectExtensionEvent(dpy, DefaultRootWindow(dpy), &motion_class, 1);
    XSync(dpy, False);
    const auto device = static_cast<uint8_t>(s->faker->pointer->device_id);
    std::vector<std::vector<test::Bytes>> valuators;
    for (int x = 0; x < 2; ++x) {
        test::WireBuilder v;
        v.u8(0, static_cast<uint8_t>(s->faker->first_event + events::kDeviceValuator)).u8(1, device);
        v.u8(6, 2).u8(7, 0).s32(8, 100 + x).s32(12, 100);
        valuators.push_back({v.build()});
    }
    auto fake = [s, motion_type, device, valuators, batch] {
        for (int i = 0; i < batch; ++i)
            test::xtest_fake_input(s->faker->dpy, static_cast<uint8_t>(motion_type), 0, device, 0, 0, valuators[i & 1]);
        XSync(s->faker->dpy, False);
        await_events(s->reader->dpy);
    };
    fake();
    return Operation([s, motion_type, batch] { next_events(s->reader->dpy, motion_type, batch); }, fake);
}

// The client's share at a batch of n events: one read of the socket may
// bring one event or many.
Workload core_client(int n)
{
    return {.name = "events/xlib_core_motion_client_" + std::to_string(n),
            .units = static_cast<double>(n),
            .unit = "event",
            .prepare = [n] { return core_motion_client(n); }};
}
Workload device_client(int n)
{
    return {.name = "events/device_motion_client_" + std::to_string(n),
            .baseline = "events/xlib_core_motion_client_" + std::to_string(n),
            .units = static_cast<double>(n),
            .unit = "event",
            .goal = 1.80,
            .prepare = [n] { return device_motion_client(n); }};
}

const Registration registrations[] = {
    Registration(core_client(1)),
    Registration(device_client(1)),
    Registration(core_client(16)),
    Registration(device_client(16)),
    Registration(core_client(64)),
    Registration(device_client(64)),
    Registration({.name = "events/xlib_core_motion_xnextevent",
                  .units = kBatch,
                  .unit = "event",
                  .clock = Clock::kWall,
                  .counted = false,
                  .prepare = core_motion}),
    Registration({.name = "events/device_motion_xnextevent",
                  .baseline = "events/xlib_core_motion_xnextevent",
                  .units = kBatch,
                  .unit = "event",
                  .clock = Clock::kWall,
                  .counted = false,
                  .prepare = device_motion}),
};

}  // namespace
}  // namespace ostraxi::bench
