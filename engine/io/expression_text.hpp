#pragma once
// Printed forms of an expression.
//
//   fmt (every mode)   the one-line text of format_expression
//   dbg (every mode)   the expression's own debug text (Expression::debug)

#include <string>

#include "engine/core/expression.hpp"
#include "engine/io/format_opt.hpp"

namespace vexa {

// The one-line mathematical text: higher-order terms, then quadratic, then
// linear terms, then the constant, e.g. "x y z + 2 x y - x + 1". Zero terms
// are left out, coefficients 1 and -1 are written as a sign only, and the
// zero expression is "0". A variable missing from the environment is an
// internal fault (no text is produced).
std::string format_expression(const Expression& e);

void fmt(std::string& out, const Expression& e, const FormatOpt& opt);
void dbg(std::string& out, const Expression& e, const FormatOpt& opt);

}  // namespace vexa
