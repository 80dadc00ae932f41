// Dropping every element of a SegmentedArray from the front, as removing the
// first constraint of a collection again and again does, at 10^6 and 1.6 *
// 10^7 elements: the time per element and the ratio of the two, near 1 when
// each drop costs the same whatever the size. Filling the array is not timed.

#include <cstdint>
#include <memory>

#include "bench/scaling.hpp"
#include "engine/containers/segmented_array.hpp"

namespace {

// Segments of 256, as a constraint collection's.
using Array = vexa::SegmentedArray<std::uint64_t, 256>;

bench::Run dropping_from_the_front(std::size_t n) {
    auto array = std::make_shared<Array>();
    for (std::uint64_t i = 0; i < n; ++i) array->push_back(std::uint64_t{i});
    return bench::Run{[array] {
                          while (!array->empty()) array->pop_front();
                      },
                      double(n)};
}

}  // namespace

int main() {
    const bench::Workload workloads[] = {
        {"SegmentedArray::pop_front, all", 1'000'000, 16'000'000, dropping_from_the_front},
    };
    bench::print_scaling(workloads, "ns/element", 32);
    return 0;
}
