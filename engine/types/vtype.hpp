/*
 * Five variable types whose values are their bit numbers in VtypeSet, listed in that order by
 * ALL_VTYPES.
 */
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types/enum_set.hpp"

namespace vexa {

enum class Vtype : std::uint8_t { Binary = 0, InvertedBinary = 1, Spin = 2, Integer = 3, Real = 4 };

inline constexpr std::array<Vtype, 5> ALL_VTYPES{Vtype::Binary, Vtype::InvertedBinary, Vtype::Spin, Vtype::Integer,
                                                 Vtype::Real};

using VtypeSet = EnumSet<Vtype, 5>;

std::string_view to_string(Vtype vtype);
std::string to_string(VtypeSet set);
// The four other variable types.
VtypeSet operator~(Vtype vtype);
// Duplicates collapse into one member; unlike the Ctype form, no member expands into others.
VtypeSet to_enumset(const std::vector<Vtype>& list);

}  // namespace vexa
