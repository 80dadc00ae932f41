// The solution table in row layout: one line per variable, one column per
// sample, the metadata as four labelled lines beside a rule.

#include <algorithm>

#include "engine/error/utf8.hpp"
#include "engine/io/solution_cells.hpp"
#include "engine/io/solution_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// One box-drawing character, which is several bytes in UTF-8 but a single code point, so the
// rule's length counts in characters.
constexpr std::string_view RULE = "─";

// The widths of the table's columns: index 0 the labels, index k the k-th
// shown sample; a column that has no cell yet has no width.
class Widths {
public:
    std::optional<std::int64_t> at(std::size_t column) const {
        // A column created by a resize but never grown holds -1. at reports it, like a column past
        // the end, as having no width.
        if (column >= widths_.size() || widths_[column] < 0) return std::nullopt;
        return widths_[column];
    }
    std::int64_t or_zero(std::size_t column) const { return at(column).value_or(0); }
    void grow(std::size_t column, std::int64_t width) {
        if (column >= widths_.size()) widths_.resize(column + 1, -1);
        // A width only ever grows: each cell raises its column to the widest cell seen so far.
        widths_[column] = std::max(widths_[column], width);
    }

private:
    std::vector<std::int64_t> widths_;
};

// State for building one table: the limits taken from the options, the column widths collected
// while cells are made, and the cell lines for the variables and the metadata.
struct Layout {
    std::int64_t max_line;
    std::int64_t cell_limit;
    std::int64_t shown_limit;  // k: columns that may be shown, the label column included
    Widths widths;
    std::vector<std::vector<std::string>> variable_lines;
    std::vector<std::vector<std::string>> metadata_lines;

    // Adds `make(i)` for samples i = 0, 1, ... to `line` while they fit: a line
    // ends at a sample past the limit or when its running sum of cell widths
    // would pass the line length, and then lowers the limit to that sample.
    template <class Make>
    void fill(std::vector<std::string>& line, std::size_t samples, Make&& make) {
        // sum counts each sample cell plus one blank; the label cell is not included. Example:
        // max_line 20 and cells 4 wide give sums 5, 10, 15, 20. The fifth cell would make 25 > 20,
        // so the line stops at i=4 and shown_limit falls to at most 4.
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < samples; ++i) {
            std::string cell = make(i);
            const std::int64_t width = text_width(cell);
            const auto index = static_cast<std::int64_t>(i);
            // shown_limit can only fall, so no later line runs past the point where an earlier
            // line stopped.
            if (index > shown_limit || sum + width + 1 > max_line) {
                shown_limit = std::min(shown_limit, index);
                return;
            }
            sum += width + 1;
            // The sample at i widens column i+1, because column 0 holds the labels.
            widths.grow(i + 1, width);
            line.push_back(std::move(cell));
        }
    }
};

std::string padded(std::string_view text, std::int64_t width) {
    std::string out;
    append_right_aligned(out, text, width);
    return out;
}

// A value cell of the row layout: binary and spin padded to the cell's limit.
std::string value_cell(const Assignment& value, std::int64_t limit) {
    // Binary and spin cells are padded to the limit. Integer and real cells are shortened to it by
    // the cell formatters.
    switch (value.kind()) {
    case ColumnKind::Binary: return padded(value.as_binary() != 0 ? "1" : "0", limit);
    case ColumnKind::Spin: return padded(value.as_spin() == 1 ? "1" : "-1", limit);
    case ColumnKind::Integer: return format_int_cell(value.as_integer(), limit);
    case ColumnKind::Real: return format_float_cell(value.as_real(), limit);
    }
    raise_fault("unknown column kind");
}

// A raw energy or objective value cell, "?" when the list is absent.
std::string float_cell(const std::optional<std::vector<double>>& list, std::size_t row, std::int64_t limit) {
    // A missing list shows "?" in every cell. A list that exists but is too short is a check
    // failure.
    if (!list) return "?";
    check(row < list->size(), "a per-row list is shorter than the solution");
    return format_float_cell((*list)[row], limit);
}

void append_line(std::string& out, const std::vector<std::string>& cells, std::size_t shown, const Widths& widths) {
    // Cells at or past shown are dropped, and " ..." marks the cut. Each kept cell is padded to
    // its column's width, or 0 for a column with no width.
    const std::size_t count = std::min(shown, cells.size());
    for (std::size_t j = 0; j < count; ++j) {
        if (j > 0) out += ' ';
        append_right_aligned(out, cells[j], widths.or_zero(j));
    }
    if (cells.size() > shown) out += " ...";
}

void append_lines(std::string& out, const std::vector<std::vector<std::string>>& lines, std::size_t shown,
                  const Widths& widths) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        append_line(out, lines[i], shown, widths);
    }
}

}  // namespace

std::string write_solution_rows(const Solution& s, const SolutionPrintOptions& options) {
    // All cell lines are built first, because every line can lower shown_limit and widen columns.
    // shown is then narrowed to the line length, and the lines, the rule and the summary are
    // written in the order show_metadata asks for.
    const std::size_t n = s.num_rows();
    const std::vector<std::size_t> order = sample_order(s);
    const std::int64_t name_limit = signed_limit(options.max_var_name_len);
    // With no variables only the label column may show; otherwise the n sample columns plus the
    // label.
    Layout layout{signed_limit(options.max_line_len),
                  cell_width_limit(options.max_col_len),
                  s.samples.empty() ? 1 : static_cast<std::int64_t>(n) + 1,
                  {},
                  {},
                  {}};
    const std::int64_t cell_limit = layout.cell_limit;

    // At most max_lines variables get a line. A "..." line stands for the rest.
    const std::size_t variable_count =
        static_cast<std::size_t>(std::min<std::uint64_t>(s.samples.size(), options.max_lines));
    for (std::size_t v = 0; v < variable_count; ++v) {
        const auto& [name, col] = s.samples.at(v);
        std::vector<std::string> line{std::string(first_chars(name, name_limit))};
        layout.widths.grow(0, text_width(line[0]));
        layout.fill(line, n, [&](std::size_t i) {
            const std::optional<std::int64_t> width = layout.widths.at(i + 1);
            // A cell is formatted to the larger of the cell limit and its column's width so far. A
            // column that is still empty uses the kind's least width instead. Example: with a cell
            // limit of 2, a real column with no width yet gets a limit of 4.
            const std::int64_t limit = std::max(cell_limit, width ? *width : least_width(col.kind()));
            return value_cell(col.as_assignment(order[i]), limit);
        });
        layout.variable_lines.push_back(std::move(line));
    }

    const bool metadata = options.show_metadata != ShowMetadata::Hide;
    if (metadata) {
        auto label = [&](std::string_view text) {
            // A label is cut to the name limit and then trimmed, so a cut that ends on a blank
            // drops it: "raw energy" cut to 4 becomes "raw".
            std::string cut(utf8::trim_white_space(first_chars(text, name_limit)));
            layout.widths.grow(0, text_width(cut));
            return std::vector<std::string>{std::move(cut)};
        };
        std::vector<std::string> feasible = label("feasible");
        std::vector<std::string> raw = label("raw energy");
        std::vector<std::string> objective = label("objective value");
        std::vector<std::string> count = label("count");
        // The feasibility cells take no part in the widths.
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(n) && i <= layout.shown_limit; ++i) {
            const std::size_t row = order[static_cast<std::size_t>(i)];
            if (!s.feasible) {
                feasible.emplace_back("?");
                continue;
            }
            check(row < s.feasible->size(), "the feasibility is shorter than the solution");
            feasible.emplace_back((*s.feasible)[row] ? "t" : "f");
        }
        // These cells use the plain cell limit, not the column widths.
        layout.fill(raw, n, [&](std::size_t i) { return float_cell(s.raw_energies, order[i], cell_limit); });
        layout.fill(objective, n, [&](std::size_t i) { return float_cell(s.obj_values, order[i], cell_limit); });
        layout.fill(count, n, [&](std::size_t i) {
            check(order[i] < s.counts.size(), "the counts are shorter than the solution");
            return format_int_cell(s.counts[order[i]], cell_limit);
        });
        layout.metadata_lines = {std::move(feasible), std::move(raw), std::move(objective), std::move(count)};
    }

    // Keep room for " ..." whether or not anything is cut.
    std::int64_t shown = layout.shown_limit;
    auto table_width = [&](std::int64_t columns) {
        // The sum of the first columns' widths, plus one blank per column.
        std::int64_t total = columns;
        for (std::int64_t j = 0; j < columns; ++j) total += layout.widths.or_zero(static_cast<std::size_t>(j));
        return total;
    };
    std::int64_t total = table_width(shown);
    while (total - 1 > layout.max_line - 4 && shown > 0) total = table_width(--shown);
    // When every sample column shows, no " ..." follows, so the rule spans the table less its
    // trailing blank. Otherwise the rule is four characters longer, to cover " ...".
    const std::int64_t rule_length = shown > static_cast<std::int64_t>(n) ? total - 1 : total + 3;
    std::string rule;
    for (std::int64_t i = 0; i < rule_length; ++i) rule += RULE;

    const auto shown_cells = static_cast<std::size_t>(shown);
    std::string out;
    // This compares against the option itself, matching the min taken for variable_count.
    const bool cut_variables = s.samples.size() > options.max_lines;
    auto append_variables = [&] {
        append_lines(out, layout.variable_lines, shown_cells, layout.widths);
        if (cut_variables) out += "\n...";
    };
    // Before and After join the metadata and the variables with the rule. Hide writes only the
    // variables; in that case metadata_lines stays empty.
    switch (options.show_metadata) {
    case ShowMetadata::Before:
        for (const auto& line : layout.metadata_lines) {
            append_line(out, line, shown_cells, layout.widths);
            out += '\n';
        }
        out += rule;
        out += '\n';
        append_variables();
        break;
    case ShowMetadata::After:
        append_variables();
        out += '\n';
        out += rule;
        out += '\n';
        append_lines(out, layout.metadata_lines, shown_cells, layout.widths);
        break;
    case ShowMetadata::Hide: append_variables(); break;
    }
    append_solution_summary(out, s);
    return out;
}

}  // namespace vexa
