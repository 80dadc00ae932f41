// The solution table in column layout (one line per sample), and the mode
// dispatch of a solution's printed forms.

#include <algorithm>

#include "engine/io/solution_cells.hpp"
#include "engine/io/solution_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// One table column: its heading, the width that the heading and every cell are right-aligned to,
// and one cell per shown sample, in the order of `shown`.
struct TableColumn {
    std::string heading;
    std::int64_t width = 0;
    std::vector<std::string> cells;  // one per shown sample
};

// Returns the largest text_width among the cells, never less than at_least. With no cells it
// returns at_least unchanged.
std::int64_t widest(const std::vector<std::string>& cells, std::int64_t at_least) {
    for (const std::string& cell : cells) at_least = std::max(at_least, text_width(cell));
    return at_least;
}

// Builds a "raw" or "obj" column. When the per-row list is absent, every shown row gets "?"
// instead of failing. The starting width of 3 keeps the three-letter heading covered.
TableColumn value_column(const char* heading, const std::optional<std::vector<double>>& values,
                         const std::vector<std::size_t>& shown, std::int64_t limit) {
    TableColumn column{heading, 3, {}};
    for (std::size_t row : shown) {
        if (!values) {
            column.cells.emplace_back("?");
            continue;
        }
        // A shown row index must lie inside the list; otherwise the check faults before anything
        // is read.
        check(row < values->size(), "a per-row list is shorter than the solution");
        column.cells.push_back(format_float_cell((*values)[row], limit));
    }
    column.width = widest(column.cells, 3);
    return column;
}

// Returns four columns in the fixed order feas, raw, obj, count; write_solution_columns reads
// indexes 1 to 3 by position. The feasibility width stays 4 because its cells ("t", "f", "?") are
// one wide, so it is never widened.
std::vector<TableColumn> metadata_columns(const Solution& s, const std::vector<std::size_t>& shown,
                                          std::int64_t limit) {
    TableColumn feasible{"feas", 4, {}};
    for (std::size_t row : shown) {
        // A missing feasibility list marks each row "?". Counts have no such fallback and must
        // cover every shown row.
        if (!s.feasible) {
            feasible.cells.emplace_back("?");
            continue;
        }
        check(row < s.feasible->size(), "the feasibility is shorter than the solution");
        feasible.cells.emplace_back((*s.feasible)[row] ? "t" : "f");
    }
    TableColumn count{"count", 5, {}};
    for (std::size_t row : shown) {
        check(row < s.counts.size(), "the counts are shorter than the solution");
        count.cells.push_back(format_int_cell(s.counts[row], limit));
    }
    count.width = widest(count.cells, 5);
    return {std::move(feasible), value_column("raw", s.raw_energies, shown, limit),
            value_column("obj", s.obj_values, shown, limit), std::move(count)};
}

// Binary prints "1" for any nonzero byte. Spin prints "1" only for exactly 1 and "-1" for anything
// else. Integer and Real cells are shortened to `limit`. A kind outside the four faults.
std::string value_cell(const Column& column, std::size_t row, std::int64_t limit) {
    switch (column.kind()) {
    case ColumnKind::Binary: return column.datum<std::uint8_t>(row) != 0 ? "1" : "0";
    case ColumnKind::Spin: return column.datum<std::int8_t>(row) == 1 ? "1" : "-1";
    case ColumnKind::Integer: return format_int_cell(column.datum<std::int64_t>(row), limit);
    case ColumnKind::Real: return format_float_cell(column.datum<double>(row), limit);
    }
    raise_fault("unknown column kind");
}

// Headings (or the cells of one sample) of `columns`, right-aligned and
// joined with blanks, after a blank when `out` already holds something.
void append_joined(std::string& out, const std::vector<TableColumn>& columns, std::size_t sample, bool headings,
                   bool& first) {
    // `first` is shared across calls, so the separator and metadata continue the same line with
    // one blank between columns. For a cell line, `sample` must be below cells.size().
    for (const TableColumn& column : columns) {
        if (!first) out += ' ';
        first = false;
        append_right_aligned(out, headings ? column.heading : column.cells[sample], column.width);
    }
}

}  // namespace

std::string write_solution_columns(const Solution& s, const SolutionPrintOptions& options) {
    const std::int64_t max_line = signed_limit(options.max_line_len);
    const std::int64_t cell_limit = cell_width_limit(options.max_col_len);
    const std::int64_t name_limit = signed_limit(options.max_var_name_len);
    const std::size_t n = s.num_rows();
    const std::vector<std::size_t> order = sample_order(s);
    // At most max_lines samples are shown, taken best first from `order`; for example, n = 10 and
    // max_lines = 3 show the first three entries of the order.
    const std::size_t shown_count = static_cast<std::size_t>(std::min<std::uint64_t>(n, options.max_lines));
    const std::vector<std::size_t> shown(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown_count));
    const ShowMetadata placement = options.show_metadata;

    std::vector<TableColumn> metadata;
    std::int64_t used = 0;
    // With metadata hidden, `used` stays 0 and no separator bar is written. Example: raw 3, obj 3
    // and count 5 wide give used = 3 + 3 + 5 + 9 = 20.
    if (placement != ShowMetadata::Hide) {
        metadata = metadata_columns(s, shown, cell_limit);
        // The feasibility column, three separating blanks, and " │".
        used = metadata[1].width + metadata[2].width + metadata[3].width + 9;
    }

    std::vector<TableColumn> variables;
    // Variables are taken in the order s.samples iterates. Each column costs its width plus one
    // leading blank.
    for (const auto& [name, col] : s.samples) {
        TableColumn column;
        // The column starts at the name's width capped at name_limit, and at least least_width for
        // non-binary kinds; its cells may then widen it.
        column.width = std::max(std::min(name_limit, text_width(name)),
                                col.kind() == ColumnKind::Binary ? 0 : least_width(col.kind()));
        for (std::size_t row : shown) column.cells.push_back(value_cell(col, row, cell_limit));
        column.width = widest(column.cells, column.width);
        // Example: max_line 80, used 70, width 9 gives 70 + 9 + 1 = 80, which fits, so used
        // becomes 80.
        if (used + column.width + 1 <= max_line) {
            // The heading is cut to the column width, which only shortens names longer than
            // name_limit whose cells are narrower.
            column.heading = std::string(first_chars(name, column.width));
            used += column.width + 1;
            variables.push_back(std::move(column));
            continue;
        }
        // A column that does not fit is replaced by a three-wide "..." column costing 4. If even
        // that overflows, at most one accepted column is dropped; for example, used 78 with
        // max_line 80 drops the last one. Later variables are not considered.
        if (used + 4 > max_line && !variables.empty()) variables.pop_back();
        variables.push_back(TableColumn{"   ", 3, std::vector<std::string>(shown.size(), "...")});
        break;
    }

    std::string out;
    bool first = true;
    // Both the heading and every cell are the bar itself, so the heading line carries the bar too.
    const TableColumn bar{"│", 0, std::vector<std::string>(shown.size(), "│")};
    const std::vector<TableColumn> separator{bar};
    // Resets `first` per line. Before puts metadata and bar ahead of the variables, After puts bar
    // and metadata behind them, and Hide writes variables only.
    auto append_line = [&](std::size_t sample, bool headings) {
        first = true;
        if (placement == ShowMetadata::Before) {
            append_joined(out, metadata, sample, headings, first);
            append_joined(out, separator, sample, headings, first);
        }
        append_joined(out, variables, sample, headings, first);
        if (placement == ShowMetadata::After) {
            append_joined(out, separator, sample, headings, first);
            append_joined(out, metadata, sample, headings, first);
        }
    };
    // The sample index is ignored for headings, so this works even when no rows are shown.
    append_line(0, true);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        out += '\n';
        append_line(i, false);
    }
    // The trailing "..." line appears only when rows were cut and there are variables.
    if (!s.samples.empty() && n > options.max_lines) out += "\n...";
    append_solution_summary(out, s);
    return out;
}

// Plain faults. Py ignores the options carried in `opt` and uses the defaults; other modes use
// opt.solution_options(). The layout picks the column or row writer.
void fmt(std::string& out, const Solution& solution, const FormatOpt& opt) {
    if (opt.is_plain()) raise_fault("not yet implemented");
    const SolutionPrintOptions options = opt.is_py() ? DEFAULT_SOLUTION_PRINT_OPTIONS : opt.solution_options();
    out += options.layout == PrintLayout::Column ? write_solution_columns(solution, options)
                                                 : write_solution_rows(solution, options);
}

}  // namespace vexa
