#pragma once
// Views into one row of a solution and iterators over its rows and values.
// Each holds a share of the solution's handle, never a copy of its data, and
// reads the solution as it is at each access.

#include <cstdint>

#include "python/sol/solution.hpp"

namespace vexa::py {

struct PySampleView : Instance {
    static constexpr ClassId CLASS = ClassId::SampleView;
    SharedSolution solution;
    std::uint64_t row = 0;
};

struct PySampleIterator : Instance {
    static constexpr ClassId CLASS = ClassId::SampleIterator;
    SharedSolution solution;
    std::uint64_t row = 0;
    std::uint64_t position = 0;
};

struct PySamplesIterator : Instance {
    static constexpr ClassId CLASS = ClassId::SamplesIterator;
    SharedSolution solution;
    std::uint64_t position = 0;
};

struct PyResultView : Instance {
    static constexpr ClassId CLASS = ClassId::ResultView;
    SharedSolution solution;
    std::uint64_t row = 0;
};

struct PyResultIterator : Instance {
    static constexpr ClassId CLASS = ClassId::ResultIterator;
    SharedSolution solution;
    std::uint64_t position = 0;
};

nb::object make_result_view(const SharedSolution& solution, std::uint64_t row);
nb::object make_result_iterator(const SharedSolution& solution);
nb::object make_samples_iterator(const SharedSolution& solution);

void bind_solution_views(nb::module_& module);

}  // namespace vexa::py
