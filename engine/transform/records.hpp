#pragma once
// The results that passes leave in the analysis cache, one record per kind.
// Their maps iterate in insertion order, so everything built from them is
// deterministic.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/transform/name_map.hpp"
#include "engine/types/vtype.hpp"

namespace vexa {

// Which branch of a conditional pass ran.
struct IfElseInfo {
    bool fulfilled_condition = false;
    bool operator==(const IfElseInfo&) const = default;
};

// The largest absolute coefficient of an objective; never negative.
struct MaxBias {
    double val = 0.0;
    bool operator==(const MaxBias&) const = default;
};

// Replaced variable name -> name of its new variable.
struct BinarySpinInfo {
    NameMap<std::string> map;
    Vtype old_vtype = Vtype::Spin;
    Vtype new_vtype = Vtype::Binary;
    bool operator==(const BinarySpinInfo&) const = default;
};

// Constraint name -> lower bound of its left side.
struct MinConstraintValues {
    NameMap<double> vals;
    bool operator==(const MinConstraintValues&) const = default;
};

// The slack variables added, in the order of their constraints.
struct SlackNames {
    std::vector<std::string> names;
    bool operator==(const SlackNames&) const = default;
};

// Integer variable name -> (binary variable name -> coefficient), and
// integer variable name -> offset.
struct IntegerToBinaryInfo {
    NameMap<NameMap<std::uint64_t>> varmap;
    NameMap<std::int64_t> offsetmap;
    bool operator==(const IntegerToBinaryInfo&) const = default;
};

}  // namespace vexa
