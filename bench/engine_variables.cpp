// Creating variables in the engine alone: 10^5 and 10^6 variables.
// Prints the time per variable for each size and the ratio between them.
// Constant work per variable shows as a ratio near 1; what is left above it
// is the cost of leaving the caches, which the last row (a plain hash map
// filled with the same names) shows for comparison.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/unwind/decimal.hpp"
#include "engine/core/arc_env.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> make_names(std::size_t n) {
    std::vector<std::string> names;
    names.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        names.emplace_back(1, 'x');
        vexa::append_decimal(names.back(), i);
    }
    return names;
}

// Best of a few runs, in nanoseconds per variable.
double time_per_variable(std::size_t n, const std::function<void(const std::vector<std::string>&)>& run) {
    const std::vector<std::string> names = make_names(n);
    double best = 1e300;
    for (int repeat = 0; repeat < 3; ++repeat) {
        auto start = Clock::now();
        run(names);
        std::chrono::duration<double, std::nano> spent = Clock::now() - start;
        best = std::min(best, spent.count() / static_cast<double>(n));
    }
    return best;
}

struct Workload {
    const char* name;
    std::function<void(const std::vector<std::string>&)> run;
};

}  // namespace

int main() {
    using vexa::ArcEnv;
    using vexa::Environment;
    using vexa::Vtype;
    const Workload workloads[] = {
        {"Environment::insert",
         [](const std::vector<std::string>& names) {
             Environment env;
             for (const std::string& name : names) env.insert(name, Vtype::Binary);
         }},
        {"ArcEnv::insert (VarRef kept)",
         [](const std::vector<std::string>& names) {
             ArcEnv env = ArcEnv::make_default();
             std::vector<vexa::VarRef> refs;
             refs.reserve(names.size());
             for (const std::string& name : names) refs.push_back(env.insert(name, Vtype::Integer));
         }},
        {"insert + lookup + vtype by id",
         [](const std::vector<std::string>& names) {
             ArcEnv env = ArcEnv::make_default();
             for (const std::string& name : names) env.insert(name, Vtype::Real);
             auto reading = env.read();
             unsigned sum = 0;
             for (const std::string& name : names)
                 sum += static_cast<unsigned>((*reading)[reading->lookup(name)].vtype);
             if (sum == 1) std::puts("");
         }},
        {"insert + remove every 10th",
         [](const std::vector<std::string>& names) {
             Environment env;
             for (const std::string& name : names) env.insert(name, Vtype::Binary);
             // Removing from the end keeps each removal's shift short.
             for (std::size_t i = names.size(); i-- > 0;)
                 if (i % 10 == 0 && i + 100 >= names.size()) env.remove(static_cast<vexa::VarId>(i));
         }},
        {"baseline: std::unordered_map",
         [](const std::vector<std::string>& names) {
             std::unordered_map<std::string, std::uint32_t> map;
             map.reserve(names.size());
             std::uint32_t id = 0;
             for (const std::string& name : names) map.emplace(name, id++);
         }},
    };
    const std::size_t small = 100'000;
    const std::size_t large = 1'000'000;
    std::printf("%-32s %10s %14s %10s %14s %8s\n", "workload", "size", "ns/variable", "size", "ns/variable", "ratio");
    // One untimed pass first, so no row pays for the heap's first growth.
    for (const Workload& workload : workloads) time_per_variable(small, workload.run);
    for (const Workload& workload : workloads) {
        double a = time_per_variable(small, workload.run);
        double b = time_per_variable(large, workload.run);
        std::printf("%-32s %10zu %14.1f %10zu %14.1f %8.2f\n", workload.name, small, a, large, b, b / a);
    }
    return 0;
}
