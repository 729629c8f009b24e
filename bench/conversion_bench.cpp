// SPDX-License-Identifier: MIT
// Event conversion: what turning wire events into client events costs per
// wire event, through the hooks Xlib calls for each wire event it reads
// (the display's event_vec), against Xlib's own conversion of a core
// MotionNotify. No I/O: the wire events are handed to the hooks directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/wire.h"
#include "events/convert.h"
#include "session.h"
#include "support/wire_builder.h"
#include "workload.h"

namespace ostraxi::bench {
namespace {

using test::Bytes;
using test::WireBuilder;

constexpr uint8_t kMore = events::kMoreEvents;
// Client events one operation converts, so that the benchmark's own cost
// per operation hardly counts.
constexpr int kRounds = 16;

// The pointer fields of a core or device key, button or motion event.
WireBuilder pointer_event(uint8_t type, uint8_t detail)
{
    return WireBuilder()
        .u8(0, type)
        .u8(1, detail)
        .u32(4, 123456)     // time
        .u32(8, 0x2b)       // root
        .u32(12, 0x200001)  // event window
        .u32(16, 0)         // child
        .s16(20, 300)
        .s16(22, 200)
        .s16(24, 30)
        .s16(26, 20)
        .u16(28, 0x10)      // state
        .u8(30, 1);         // same screen
}

Bytes device_valuator(int first_event, uint8_t device, uint8_t first_axis, std::vector<int32_t> values,
                      bool more = false)
{
    WireBuilder v;
    v.u8(0, static_cast<uint8_t>(first_event + events::kDeviceValuator)).u8(1, device | (more ? kMore : 0));
    v.u16(4, 0x10).u8(6, static_cast<uint8_t>(values.size())).u8(7, first_axis);
    for (size_t i = 0; i < values.size(); ++i)
        v.s32(8 + 4 * i, values[i]);
    return v.build();
}

// The wire events of one client event of each kind the workloads convert.
std::vector<Bytes> key_event(int first, uint8_t device)
{
    return {pointer_event(static_cast<uint8_t>(first + events::kDeviceKeyPress), 38).u8(31, device).build()};
}
std::vector<Bytes> button_alone(int first, uint8_t device)
{
    return {pointer_event(static_cast<uint8_t>(first + events::kDeviceButtonPress), 1).u8(31, device).build()};
}
std::vector<Bytes> button_event(int first, uint8_t device)
{
    return {pointer_event(static_cast<uint8_t>(first + events::kDeviceButtonPress), 1).u8(31, device | kMore).build(),
            device_valuator(first, device, 0, {300, 200})};
}
std::vector<Bytes> motion_event(int first, uint8_t device)
{
    return {pointer_event(static_cast<uint8_t>(first + events::kDeviceMotionNotify), 0).u8(31, device | kMore).build(),
            device_valuator(first, device, 0, {301, 201})};
}
// A pointer's state: its buttons and six valuators, in a DeviceStateNotify,
// a DeviceButtonstateNotify for buttons 32 and up and a DeviceValuator for
// valuators 3 to 5.
std::vector<Bytes> state_event(int first, uint8_t device)
{
    const uint8_t reported = (1u << ButtonClass) | (1u << ValuatorClass);
    return {WireBuilder()
                .u8(0, static_cast<uint8_t>(first + events::kDeviceStateNotify))
                .u8(1, device | kMore)
                .u32(4, 123456)
                .u8(9, 64)
                .u8(10, 6)
                .u8(11, reported)
                .u8(12, 0x02)
                .s32(20, 1)
                .s32(24, 2)
                .s32(28, 3)
                .build(),
            WireBuilder().u8(0, static_cast<uint8_t>(first + events::kDeviceButtonstateNotify))
                .u8(1, device | kMore).u8(4, 0x01).build(),
            device_valuator(first, device, 3, {4, 5, 6})};
}
std::vector<Bytes> core_motion()
{
    return {pointer_event(MotionNotify, 0).build()};
}
std::vector<Bytes> core_key(int, uint8_t)
{
    return {pointer_event(KeyPress, 38).build()};
}

using Hook = Bool (*)(Display*, XEvent*, xEvent*);

// The harness's hook: the benchmark's loop and indirect call, with no
// conversion behind them.
[[gnu::noinline]] Bool do_nothing(Display*, XEvent*, xEvent*) { return False; }

// Converts a client event's wire events one by one, as Xlib's event reader
// does, through the hook registered for each wire event's type; with
// harness, through a table whose every hook does nothing.
std::function<void()> converter(std::vector<Bytes> (*make)(int, uint8_t), bool harness = false)
{
    auto session = open_session();
    Display* dpy = session->dpy;
    std::vector<Bytes> wires = make(session->first_event, static_cast<uint8_t>(session->pointer->device_id));
    auto wire_events = std::make_shared<std::vector<xEvent>>(wires.size());
    const auto sequence = static_cast<uint16_t>(NextRequest(dpy) - 1);
    for (size_t i = 0; i < wires.size(); ++i) {
        wire::put16(wires[i].data() + 2, sequence);
        std::memcpy(&(*wire_events)[i], wires[i].data(), sizeof(xEvent));
    }
    auto idle = std::make_shared<std::vector<Hook>>(128, do_nothing);
    Hook* hooks = harness ? idle->data() : dpy->event_vec;
    benchmark::DoNotOptimize(hooks);
    return [session, wire_events, idle, hooks, dpy] {
        XEvent event;
        for (int round = 0; round < kRounds; ++round) {
            for (xEvent& wire : *wire_events) {
                const int type = wire.u.u.type & 0x7F;
                benchmark::DoNotOptimize((*hooks[type])(dpy, &event, &wire));
            }
        }
        benchmark::DoNotOptimize(event);
    };
}

std::vector<Bytes> core_event(int, uint8_t) { return core_motion(); }

// A workload of the library's conversion, beside Xlib's and with the
// harness of its number of wire events.
Workload conversion(const char* name, std::vector<Bytes> (*make)(int, uint8_t), int wires, const char* harness,
                    double goal, const char* baseline = "convert/xlib_core_motion")
{
    std::vector<std::string> also;
    if (std::string(baseline) != "convert/xlib_core_motion")
        also.push_back("convert/xlib_core_motion");
    return {.name = name,
            .baseline = baseline,
            .also = also,
            .harness = harness,
            .units = static_cast<double>(wires * kRounds),
            .unit = "wire event",
            .events = kRounds,
            .goal = goal,
            .prepare = [make] { return converter(make); }};
}

Workload harness(const char* name, std::vector<Bytes> (*make)(int, uint8_t), int wires)
{
    return {.name = name,
            .units = static_cast<double>(wires * kRounds),
            .unit = "wire event",
            .events = kRounds,
            .prepare = [make] { return converter(make, true); }};
}

const Registration registrations[] = {
    Registration(harness("convert/harness_1_wire", core_event, 1)),
    Registration(harness("convert/harness_2_wires", motion_event, 2)),
    Registration(harness("convert/harness_3_wires", state_event, 3)),
    Registration({.name = "convert/xlib_core_motion",
                  .harness = "convert/harness_1_wire",
                  .units = kRounds,
                  .unit = "wire event",
                  .events = kRounds,
                  .prepare = [] { return converter(core_event); }}),
    Registration({.name = "convert/xlib_core_key",
                  .harness = "convert/harness_1_wire",
                  .units = kRounds,
                  .unit = "wire event",
                  .events = kRounds,
                  .prepare = [] { return converter(core_key); }}),
    // Goals per wire event, the harness taken off: for the events that come
    // in two wire events, 0.725 is 1.45 per client event.
    Registration(conversion("convert/device_key", key_event, 1, "convert/harness_1_wire", 1.00, "convert/xlib_core_key")),
    Registration(conversion("convert/device_button", button_alone, 1, "convert/harness_1_wire", 1.00,
                            "convert/xlib_core_key")),
    Registration(conversion("convert/device_button_valuators", button_event, 2, "convert/harness_2_wires", 0.725)),
    Registration(conversion("convert/device_motion_valuators", motion_event, 2, "convert/harness_2_wires", 0.725)),
    Registration(conversion("convert/device_state_continued", state_event, 3, "convert/harness_3_wires", 0)),
};

}  // namespace
}  // namespace ostraxi::bench
