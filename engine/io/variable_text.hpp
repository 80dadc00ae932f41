#pragma once
// Printed forms of a variable reference.
//
//   fmt, Py     "x: Binary", "n: Integer(lower=0, upper=10)", or "<deleted>"
//   dbg, Py     'Variable(name="x", vtype=Binary, id=0, env=3)', or
//               "DeletedVariable(id=4, env=3)"
//   Plain       the reference's own display / debug text
//   PySol       internal fault

#include <string>

#include "engine/core/var_ref.hpp"
#include "engine/io/format_opt.hpp"

namespace vexa {

void fmt(std::string& out, const VarRef& var, const FormatOpt& opt);
void dbg(std::string& out, const VarRef& var, const FormatOpt& opt);

}  // namespace vexa
