// Event conversion: what turning wire events into client events costs per
// wire event, through the hooks Xlib calls for each wire event it reads
// (the display's event_vec), against Xlib's own conversion of a core
// MotionNotify. No I/O: the wire events are handed to the hooks directly.
#include <benchmark/benchmark.h>

#include <cstring>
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

// Converts a client event's wire events one by one, as Xlib's event reader
// does, through the hook registered for each wire event's type.
std::function<void()> converter(std::vector<Bytes> (*make)(int, uint8_t))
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
    return [session, wire_events, dpy] {
        XEvent event;
        for (int round = 0; round < kRounds; ++round) {
            for (xEvent& wire : *wire_events) {
                const int type = wire.u.u.type & 0x7F;
                benchmark::DoNotOptimize((*dpy->event_vec[type])(dpy, &event, &wire));
            }
        }
        benchmark::DoNotOptimize(event);
    };
}

std::function<void()> core_converter()
{
    return converter([](int, uint8_t) { return core_motion(); });
}

const Registration registrations[] = {
    Registration({.name = "convert/xlib_core_motion",
                  .units = kRounds,
                  .unit = "wire event",
                  .prepare = core_converter}),
    Registration({.name = "convert/device_key",
                  .baseline = "convert/xlib_core_motion",
                  .units = kRounds,
                  .unit = "wire event",
                  .goal = 1.0,
                  .prepare = [] { return converter(key_event); }}),
    Registration({.name = "convert/device_button_valuators",
                  .baseline = "convert/xlib_core_motion",
                  .units = 2 * kRounds,
                  .unit = "wire event",
                  .goal = 1.0,
                  .prepare = [] { return converter(button_event); }}),
    Registration({.name = "convert/device_motion_valuators",
                  .baseline = "convert/xlib_core_motion",
                  .units = 2 * kRounds,
                  .unit = "wire event",
                  .goal = 1.0,
                  .prepare = [] { return converter(motion_event); }}),
    Registration({.name = "convert/device_state_continued",
                  .baseline = "convert/xlib_core_motion",
                  .units = 3 * kRounds,
                  .unit = "wire event",
                  .goal = 1.0,
                  .prepare = [] { return converter(state_event); }}),
};

}  // namespace
}  // namespace ostraxi::bench
