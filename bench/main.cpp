// SPDX-License-Identifier: MIT
// The benchmark program.
//
//   ostraxi_bench [Google Benchmark options]   times every workload and
//                                              prints the ratios
//   ostraxi_bench --workloads                  one line per workload:
//                                              name, baseline, units, unit,
//                                              goal, counted, clock, harness,
//                                              client events, further
//                                              baselines (tab-separated)
//   ostraxi_bench --count NAME ITERATIONS      runs one workload's operation
//                                              ITERATIONS times with
//                                              callgrind's collection on
//
// The count mode is meant to run under
//   valgrind --tool=callgrind --collect-atstart=no
// (tools/run-bench --instructions does that for every counted workload):
// only the measured iterations are counted, not the set-up or a warm-up.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "workload.h"

namespace ostraxi::bench {

std::vector<Workload>& workloads()
{
    static std::vector<Workload> all;
    return all;
}

namespace {

const Workload* find(const std::string& name)
{
    for (const Workload& w : workloads()) {
        if (w.name == name)
            return &w;
    }
    return nullptr;
}

void run_timed(benchmark::State& state, const Workload* w)
{
    const Operation op = w->prepare();
    for (auto _ : state) {
        op.run();
        if (op.settle) {
            state.PauseTiming();
            op.settle();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(static_cast<double>(state.iterations()) * w->units));
}

// A workload's cost per operation, with its harness taken off when it has
// one; false when a figure is missing.
bool net_per_operation(const std::map<std::string, double>& per_op, const Workload& w, double& net)
{
    auto own = per_op.find(w.name);
    if (own == per_op.end())
        return false;
    net = own->second;
    if (w.harness.empty())
        return true;
    auto harness = per_op.find(w.harness);
    if (harness == per_op.end())
        return false;
    net -= harness->second;
    return true;
}

// One line per workload and baseline: the ratio per unit as measured
// (the harness counted on both sides), the ratio with the harness taken
// off, and, for conversion, the ratio per client event.
void print_ratios(const std::map<std::string, double>& per_op, const char* measure)
{
    std::printf("\n%-40s %-36s %8s %8s %8s %6s %10s %10s\n", "workload", "baseline", "ratio", "net", "event", "goal",
                "net/unit", "base/unit");
    for (const Workload& w : workloads()) {
        if (w.baseline.empty())
            continue;
        std::vector<std::string> baselines{w.baseline};
        baselines.insert(baselines.end(), w.also.begin(), w.also.end());
        for (const std::string& name : baselines) {
            const Workload* b = find(name);
            double ours = 0, theirs = 0;
            if (!b || !per_op.count(w.name) || !per_op.count(name) || !net_per_operation(per_op, w, ours) ||
                !net_per_operation(per_op, *b, theirs) || theirs <= 0)
                continue;
            const double raw = (per_op.at(w.name) / w.units) / (per_op.at(name) / b->units);
            const double net = (ours / w.units) / (theirs / b->units);
            char event[16] = "-";
            if (w.events > 0)
                std::snprintf(event, sizeof event, "%.3f", (ours / w.events) / (theirs / (b->events > 0 ? b->events : b->units)));
            char goal[16] = "-";
            if (w.goal > 0 && name == w.baseline)
                std::snprintf(goal, sizeof goal, "%.2f", w.goal);
            std::printf("%-40s %-36s %8.3f %8.3f %8s %6s %10.2f %10.2f  %s per %s\n", w.name.c_str(), name.c_str(), raw,
                        net, event, goal, ours / w.units, theirs / b->units, measure, w.unit.c_str());
        }
    }
}

// Prints Google Benchmark's table and keeps each workload's time per
// operation (the median when repetitions are asked for).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            const Workload* w = find(name);
            if (!w || run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            if (run.run_type == Run::RT_Iteration && medians_.count(name))
                continue;
            per_op_[name] = w->clock == Clock::kWall ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            if (median)
                medians_[name] = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print() const
    {
        print_ratios(per_op_, "time");
        std::printf("(ratio: as measured; net: the harness taken off both sides; event: net, per client event;\n"
                    " net/unit and base/unit: nanoseconds per unit, the harness taken off;\n"
                    " cpu time unless the workload's clock is wall: %s)\n", wall_workloads().c_str());
    }

private:
    static std::string wall_workloads()
    {
        std::string names;
        for (const Workload& w : workloads()) {
            if (w.clock == Clock::kWall)
                names += (names.empty() ? "" : ", ") + w.name;
        }
        return names;
    }

    std::map<std::string, double> per_op_;
    std::map<std::string, bool> medians_;
};

int list_workloads()
{
    for (const Workload& w : workloads()) {
        std::string also;
        for (const std::string& a : w.also)
            also += (also.empty() ? "" : ",") + a;
        std::printf("%s\t%s\t%g\t%s\t%g\t%d\t%s\t%s\t%g\t%s\n", w.name.c_str(),
                    w.baseline.empty() ? "-" : w.baseline.c_str(), w.units, w.unit.c_str(), w.goal, w.counted ? 1 : 0,
                    w.clock == Clock::kWall ? "wall" : "cpu", w.harness.empty() ? "-" : w.harness.c_str(), w.events,
                    also.empty() ? "-" : also.c_str());
    }
    return 0;
}

int count_instructions(const char* name, const char* iterations_text)
{
    const Workload* w = find(name);
    const long iterations = std::strtol(iterations_text, nullptr, 10);
    if (!w || iterations <= 0) {
        std::fprintf(stderr, "ostraxi_bench: no workload %s, or a bad iteration count\n", name);
        return 2;
    }
    const Operation op = w->prepare();
    // The first calls pay for what is done once (registration, the output
    // buffer's first flush, caches): they are not counted.
    for (int i = 0; i < 16; ++i) {
        op.run();
        if (op.settle)
            op.settle();
    }
    for (long i = 0; i < iterations; ++i) {
        CALLGRIND_TOGGLE_COLLECT;
        op.run();
        CALLGRIND_TOGGLE_COLLECT;
        if (op.settle)
            op.settle();
    }
    return 0;
}

}  // namespace
}  // namespace ostraxi::bench

int main(int argc, char** argv)
{
    using namespace ostraxi::bench;
    if (argc == 2 && std::strcmp(argv[1], "--workloads") == 0)
        return list_workloads();
    if (argc == 4 && std::strcmp(argv[1], "--count") == 0)
        return count_instructions(argv[2], argv[3]);

    for (const Workload& w : workloads()) {
        auto* b = benchmark::RegisterBenchmark(w.name.c_str(), run_timed, &w);
        if (w.clock == Clock::kWall)
            b->UseRealTime();
        if (w.min_time > 0)
            b->MinTime(w.min_time);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print();
    benchmark::Shutdown();
    return 0;
}
