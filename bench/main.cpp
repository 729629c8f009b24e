// The benchmark program.
//
//   ostraxi_bench [Google Benchmark options]   times every workload and
//                                              prints the ratios
//   ostraxi_bench --workloads                  one line per workload:
//                                              name, baseline, units, unit,
//                                              goal, counted (tab-separated)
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

// Prints Google Benchmark's table and keeps each workload's time per unit
// (the median when repetitions are asked for), then sets every workload
// beside its baseline.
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
            const double per_call = w->clock == Clock::kWall ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            per_unit_[name] = per_call / w->units;
            if (median)
                medians_[name] = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const
    {
        std::printf("\n%-40s %-34s %8s %6s\n", "workload", "baseline", "ratio", "goal");
        for (const Workload& w : workloads()) {
            if (w.baseline.empty())
                continue;
            auto ours = per_unit_.find(w.name);
            auto theirs = per_unit_.find(w.baseline);
            if (ours == per_unit_.end() || theirs == per_unit_.end() || theirs->second <= 0)
                continue;
            const double ratio = ours->second / theirs->second;
            char goal[16] = "-";
            if (w.goal > 0)
                std::snprintf(goal, sizeof goal, "%.2f", w.goal);
            std::printf("%-40s %-34s %8.3f %6s  %s time per %s\n", w.name.c_str(), w.baseline.c_str(), ratio, goal,
                        w.clock == Clock::kWall ? "wall" : "cpu", w.unit.c_str());
        }
    }

private:
    std::map<std::string, double> per_unit_;
    std::map<std::string, bool> medians_;
};

int list_workloads()
{
    for (const Workload& w : workloads()) {
        std::printf("%s\t%s\t%g\t%s\t%g\t%d\t%s\n", w.name.c_str(), w.baseline.empty() ? "-" : w.baseline.c_str(),
                    w.units, w.unit.c_str(), w.goal, w.counted ? 1 : 0, w.clock == Clock::kWall ? "wall" : "cpu");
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
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
