#pragma once
// Helpers shared by the solution tests: expecting an engine error, and small
// solutions written out row by row.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/solution.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"
#include "tests/engine/expect_error.hpp"

namespace vexa::soltest {

using test::failure;

// Runs `action`, which must raise an internal fault.
template <class Action>
void expect_fault(Action&& action) {
    EXPECT_THROW(action(), InternalFault);
}

struct ColumnSpec {
    std::string name;
    ColumnKind kind;
    std::vector<double> values;
};

// A solution with the given columns (values stored as given) and counts.
inline Solution make_solution(std::initializer_list<ColumnSpec> columns, std::vector<std::uint64_t> counts,
                              Sense sense = Sense::Min) {
    Solution s = Solution::with_sense(sense);
    for (const ColumnSpec& c : columns) s.samples.insert(c.name, Column(c.kind, c.values));
    s.counts = std::move(counts);
    return s;
}

inline std::vector<double> stored(const Solution& s, std::string_view name) {
    const Column* column = s.samples.find(name);
    EXPECT_NE(column, nullptr) << name;
    return column ? column->values() : std::vector<double>{};
}

}  // namespace vexa::soltest
