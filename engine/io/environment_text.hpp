#pragma once
// Printed forms of an environment.
//
//   fmt, Py     "Environment {id}\n  {name}, {name}, ..." in insertion order
//   dbg, any    the derived listing
//               Environment { id: .., variables: {..}, lookup: {..}, next_idx: .. }
//
// `fmt` under Plain (the environment has no Display of its own) and under
// PySol are internal faults.

#include <string>

#include "engine/core/environment.hpp"
#include "engine/io/format_opt.hpp"

namespace vexa {

void fmt(std::string& out, const Environment& env, const FormatOpt& opt);
void dbg(std::string& out, const Environment& env, const FormatOpt& opt);

}  // namespace vexa
