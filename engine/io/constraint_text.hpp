#pragma once
// Printed forms of constraints and constraint collections.
//
//   Constraint            fmt Py    "x + y <= 1" (a zero right side of either sign "0")
//                         fmt Plain the same, the right side as its number ("-0" kept)
//                         dbg Py    the fmt Py text; dbg Plain the debug listing
//   ConstraintCollection  fmt Py    "{}", "{a: x <= 1}", or one "  key: text," line per entry
//                                   between "{" and "}" lines
//                         fmt Plain "todo"
//                         dbg       the debug listing, in every mode
// Solution options (PySol) are refused with an internal fault, except by dbg
// of a collection.

#include <string>

#include "engine/core/constraint_collection.hpp"
#include "engine/io/format_opt.hpp"

namespace vexa {

void fmt(std::string& out, const Constraint& constraint, const FormatOpt& opt);
void dbg(std::string& out, const Constraint& constraint, const FormatOpt& opt);
void fmt(std::string& out, const ConstraintCollection& collection, const FormatOpt& opt);
void dbg(std::string& out, const ConstraintCollection& collection, const FormatOpt& opt);

}  // namespace vexa
