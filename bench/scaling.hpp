#pragma once
// Workloads timed at two sizes, printed with the ratio of their times per
// unit: linear work shows as a ratio near 1.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <span>

namespace bench {

// A prepared run: the work to time and the number of units it handles.
struct Run {
    std::function<void()> work;
    double units;
};

struct Workload {
    const char* name;
    std::size_t small;
    std::size_t large;
    std::function<Run(std::size_t)> prepare;
};

// Best of three runs, in nanoseconds per unit; preparing is not timed.
inline double time_per_unit(const Workload& workload, std::size_t size) {
    double best = 1e300;
    for (int repeat = 0; repeat < 3; ++repeat) {
        Run run = workload.prepare(size);
        auto start = std::chrono::steady_clock::now();
        run.work();
        std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / run.units);
    }
    return best;
}

// One line a workload: both sizes with their times, then the ratio.
inline void print_scaling(std::span<const Workload> workloads, const char* per_unit, int name_width) {
    std::printf("%-*s %9s %10s %9s %10s %7s\n", name_width, "workload", "size", per_unit, "size", per_unit, "ratio");
    for (const Workload& workload : workloads) {
        const double a = time_per_unit(workload, workload.small);
        const double b = time_per_unit(workload, workload.large);
        std::printf("%-*s %9zu %10.1f %9zu %10.1f %7.2f\n", name_width, workload.name, workload.small, a,
                    workload.large, b, b / a);
    }
}

}  // namespace bench
