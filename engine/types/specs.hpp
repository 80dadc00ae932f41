#pragma once
// Constraint types and model specifications.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types/enum_set.hpp"
#include "engine/types/sense.hpp"
#include "engine/types/vtype.hpp"

namespace vexa {

enum class Ctype : std::uint8_t { Unconstrained = 0, Equality = 1, Inequality = 2, LessEqual = 3, GreaterEqual = 4 };

using CtypeSet = EnumSet<Ctype, 5>;

std::string_view to_string(Ctype ctype);
std::string to_string(CtypeSet set);
CtypeSet operator~(Ctype ctype);
// Inequality expands to Inequality, LessEqual and GreaterEqual here, and only here.
CtypeSet to_enumset(const std::vector<Ctype>& list);

// What a model is (every field present) or what is required of one (absent
// fields state no requirement).
struct Specs {
    std::optional<Sense> sense = std::nullopt;
    std::optional<VtypeSet> vtypes = std::nullopt;
    std::optional<CtypeSet> constraints = std::nullopt;
    std::optional<std::uint64_t> max_degree = std::nullopt;
    std::optional<std::uint64_t> max_constraint_degree = std::nullopt;
    std::optional<std::uint64_t> max_num_variables = std::nullopt;

    // Whether these specifications meet the requirements `other`.
    bool satisfies(const Specs& other) const;
    // What misses the requirements `other`, one clause per field joined by
    // "; " ("variable types present but not allowed: Real (allowed: Binary |
    // Spin)"); empty exactly when `satisfies(other)`.
    std::string unmet(const Specs& other) const;

    bool operator==(const Specs&) const = default;
};

// "ModelSpecs(sense=..., vtype=..., constraints=..., max_degree=..., ...)".
std::string to_string(const Specs& specs);

}  // namespace vexa
