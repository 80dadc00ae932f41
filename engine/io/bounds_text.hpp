#pragma once
// Printed forms of bounds; the same text in every mode.
//
//   LazyBounds  dbg "LazyBounds(lower=.., upper=..)", fmt "Bounds(lower=.., upper=..)"
//               a side is "None", "Unbounded" or its number ("-0" kept)
//   Bounds      fmt and dbg "Bounds(lower=.., upper=..)"
//               a side is "Unbounded" or its number, zero of either sign "0"

#include <string>

#include "engine/core/bounds.hpp"
#include "engine/io/format_opt.hpp"

namespace vexa {

void fmt(std::string& out, const LazyBounds& bounds, const FormatOpt& opt);
void dbg(std::string& out, const LazyBounds& bounds, const FormatOpt& opt);
void fmt(std::string& out, const Bounds& bounds, const FormatOpt& opt);
void dbg(std::string& out, const Bounds& bounds, const FormatOpt& opt);

// One side of concrete bounds: "Unbounded", "0" for zero of either sign, or
// the number. Shared with the variable line.
void append_concrete_bound(std::string& out, const Bound& side);

}  // namespace vexa
