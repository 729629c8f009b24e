// SPDX-License-Identifier: MIT
// The benchmarks' workloads: one operation each, with what it is compared
// against. The same workloads run under Google Benchmark (time per unit of
// work) and under callgrind (instructions per unit of work), so that the two
// kinds of figures always describe the same code.
//
// A workload of the library names its baseline, a workload of Xlib's own
// doing the same kind of work; the figure that counts is the ratio of the
// two per unit (wire event, event, request, device), from the same run.
#ifndef OSTRAXI_BENCH_WORKLOAD_H
#define OSTRAXI_BENCH_WORKLOAD_H

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace ostraxi::bench {

// How a workload's time is taken: client CPU time for work that stays in
// the client, wall time where the server's share is part of what is
// measured (round trips, events end to end).
enum class Clock { kCpu, kWall };

// What a workload measures: run, done once per iteration, and settle,
// done after it outside the measurement (neither timed nor counted), for
// work that must happen between iterations but is not what is measured.
struct Operation {
    std::function<void()> run;
    std::function<void()> settle;

    // Any callable is an operation with nothing to settle.
    template <class Run>
        requires(std::is_invocable_v<Run&> && !std::is_same_v<std::decay_t<Run>, Operation>)
    Operation(Run r) : run(std::move(r)) {}
    Operation(std::function<void()> r, std::function<void()> s) : run(std::move(r)), settle(std::move(s)) {}
};

struct Workload {
    std::string name;      // "group/what", as the tables show it
    std::string baseline;  // the workload it is compared with; empty for a baseline
    // Further baselines it is also set beside (older comparisons kept).
    std::vector<std::string> also;
    // The workload that does this one's loop and calls with a hook or
    // function that does nothing: its cost per operation is the benchmark's
    // own, and is taken off this workload's before any ratio is formed.
    std::string harness;
    double units = 1;      // units of work one operation does
    std::string unit = "call";
    // Client events one operation delivers, when a unit is a wire event (0:
    // no figure per client event).
    double events = 0;
    double goal = 0;       // the ratio not to exceed; 0 when none is set
    Clock clock = Clock::kCpu;
    bool counted = true;   // part of the instruction-count mode
    // Seconds of measured time per repetition, when the default would make
    // the run long (operations that settle for long between iterations).
    double min_time = 0;
    // Sets up what the operation needs and gives the operation; whatever the
    // operation captures is released when it goes away.
    std::function<Operation()> prepare;
};

std::vector<Workload>& workloads();

// The suffix of a workload's twin on a program's display (see
// DisplayState): the same operation, its display set up as a real
// program's is, beside the same baselines and harness on such a display.
inline constexpr const char* kProgramSuffix = "@program";

// Adds a workload at program start-up:
//   const Registration r{{.name = "convert/key", ...}};
// Workloads on a display (conversion, encoding, round trips, events end to
// end) are added twice: as given, on a freshly opened display, and as a
// twin named with kProgramSuffix on a program's display.
struct Registration {
    explicit Registration(Workload w);
};

}  // namespace ostraxi::bench

#endif
