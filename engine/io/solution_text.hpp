#pragma once
// Printed forms of a solution.
//
//   fmt Py      the table in column layout with the default print options
//   fmt PySol   the table in the layout and with the options given
//   dbg Py      the summary form, one line listing everything:
//   dbg PySol     "Solution(samples=[[1, 3], [0, 5]], obj_values=[-1.5, 4], ...)"
//   dbg Plain   the derived listing "Solution { samples: .., sense: .. }"
//   fmt Plain   an internal fault: a solution has no text of its own
//
// Tables: one line per sample (column layout) or per variable (row layout),
// samples best first, numbers shortened to `max_col_len`, lines kept within
// `max_line_len` with "..." where something was left out, and the summary of
// totals and timing at the end.

#include <string>

#include "engine/core/solution.hpp"
#include "engine/io/custom_format.hpp"

namespace vexa {

void fmt(std::string& out, const Solution& solution, const FormatOpt& opt);
void dbg(std::string& out, const Solution& solution, const FormatOpt& opt);

// The whole table text, summary included.
std::string write_solution_columns(const Solution& solution, const SolutionPrintOptions& options);
std::string write_solution_rows(const Solution& solution, const SolutionPrintOptions& options);

// "Solution(samples=..., sense=...)" (see above).
void append_solution_summary_form(std::string& out, const Solution& solution);

}  // namespace vexa
