// The one-line summary form of a solution (its repr) and its derived listing.

#include "engine/error/error.hpp"
#include "engine/io/solution_text.hpp"
#include "engine/io/timing_text.hpp"
#include "engine/unwind/decimal.hpp"
#include "engine/types/number_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// "[a, b, c]" with `item(out, i)` writing item i.
template <class Item>
void append_list(std::string& out, std::size_t count, Item&& item) {
    // Each item is written with ", " between items; a count of 0 gives "[]".
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        item(out, i);
    }
    out += ']';
}

// Python-style spellings, used by the summary form.
void append_truth(std::string& out, bool value) { out += value ? "True" : "False"; }

void append_numbers(std::string& out, const std::optional<std::vector<double>>& values) {
    // A missing list prints as None.
    if (!values) {
        out += "None";
        return;
    }
    append_list(out, values->size(), [&](std::string& o, std::size_t i) { append_number(o, (*values)[i]); });
}

bool flag_at(const Flags& flags, std::size_t row) {
    // A row past the end of the flags is a check failure, not an out-of-range read.
    check(row < flags.size(), "a flag list is shorter than the solution");
    return flags[row];
}

// Debug texts of the derived listing.
void append_debug_numbers(std::string& out, const std::vector<double>& values) {
    // The listing prints every value with no cutting.
    append_list(out, values.size(), [&](std::string& o, std::size_t i) { append_number(o, values[i]); });
}

void append_debug_flags(std::string& out, const Flags& flags) {
    // Lowercase spellings, unlike append_truth.
    append_list(out, flags.size(), [&](std::string& o, std::size_t i) { o += flags[i] ? "true" : "false"; });
}

void append_debug_flag_map(std::string& out, const NamedMap<Flags>& map) {
    // Entries follow the map's iteration order, and names go through debug_text.
    out += '{';
    bool first = true;
    for (const auto& [name, flags] : map) {
        if (!first) out += ", ";
        first = false;
        out += debug_text(name);
        out += ": ";
        append_debug_flags(out, flags);
    }
    out += '}';
}

template <class T, class Append>
void append_debug_optional(std::string& out, const std::optional<T>& value, Append&& append) {
    // Writes None, or Some(...) around the text that append writes for the value.
    if (!value) {
        out += "None";
        return;
    }
    out += "Some(";
    append(out, *value);
    out += ')';
}

void append_debug_instant(std::string& out, const Instant& instant) {
    // Seconds and nanoseconds are printed as two separate integer fields.
    out += "SystemTime { tv_sec: ";
    append_decimal(out, instant.seconds);
    out += ", tv_nsec: ";
    append_decimal(out, instant.nanoseconds);
    out += " }";
}

const char* column_kind_name(ColumnKind kind) {
    // A kind value outside the four cases falls through to a fault.
    switch (kind) {
    case ColumnKind::Binary: return "Binary";
    case ColumnKind::Spin: return "Spin";
    case ColumnKind::Integer: return "Integer";
    case ColumnKind::Real: return "Real";
    }
    raise_fault("unknown column kind");
}

void append_listing(std::string& out, const Solution& s) {
    // Every stored field is written in storage order, including the raw column values and each
    // per-row list in full, with no sorting or cutting.
    out += "Solution { samples: {";
    bool first = true;
    for (const auto& [name, col] : s.samples) {
        if (!first) out += ", ";
        first = false;
        out += debug_text(name);
        out += ": ";
        out += column_kind_name(col.kind());
        out += "(ColElement { data: ";
        append_debug_numbers(out, col.values());
        out += " })";
    }
    out += "}, counts: ";
    append_list(out, s.counts.size(), [&](std::string& o, std::size_t i) { append_decimal(o, s.counts[i]); });
    out += ", raw_energies: ";
    append_debug_optional(out, s.raw_energies, append_debug_numbers);
    out += ", obj_values: ";
    append_debug_optional(out, s.obj_values, append_debug_numbers);
    out += ", feasible: ";
    append_debug_optional(out, s.feasible, append_debug_flags);
    out += ", constraints: ";
    append_debug_flag_map(out, s.constraints);
    out += ", variable_bounds: ";
    append_debug_flag_map(out, s.variable_bounds);
    out += ", timing: ";
    append_debug_optional(out, s.timing, [](std::string& o, const Timing& t) {
        o += "Timing { start: ";
        append_debug_instant(o, t.start);
        o += ", end: ";
        append_debug_instant(o, t.end);
        o += ", qpu: ";
        append_debug_optional(o, t.qpu, [](std::string& oo, double q) { append_number(oo, q); });
        o += " }";
    });
    out += ", sense: ";
    // Any sense other than Min prints as Max.
    out += s.sense == Sense::Min ? "Min" : "Max";
    out += " }";
}

}  // namespace

void append_solution_summary_form(std::string& out, const Solution& s) {
    // Rows follow the stored index order, not sample_order. obj_values, raw_energies, counts and
    // feasible are each printed whole, at their own lengths; constraints and variable bounds are
    // written out row by row.
    const std::size_t rows = s.num_rows();
    out += "Solution(samples=";
    append_list(out, rows, [&](std::string& o, std::size_t i) { SampleView(s, i).append_text(o); });
    out += ", obj_values=";
    append_numbers(out, s.obj_values);
    out += ", raw_energies=";
    append_numbers(out, s.raw_energies);
    out += ", counts=";
    append_list(out, s.counts.size(), [&](std::string& o, std::size_t i) { append_decimal(o, s.counts[i]); });
    out += ", constraints=";
    // An empty constraint map prints as [] rather than one empty {} for each row.
    if (s.constraints.empty()) {
        out += "[]";
    } else {
        append_list(out, rows, [&](std::string& o, std::size_t i) {
            o += '{';
            bool first = true;
            for (const auto& [name, flags] : s.constraints) {
                if (!first) o += ", ";
                first = false;
                o += name;
                o += ": ";
                append_truth(o, flag_at(flags, i));
            }
            o += '}';
        });
    }
    out += ", variable_bounds=";
    if (s.variable_bounds.empty()) {
        out += "[]";
    } else {
        // Each column's flags, looked up once; a missing one is a fault when read.
        std::vector<const Flags*> column_flags;
        // Looking up each column once keeps the cost at one find per variable instead of one per
        // row and column.
        column_flags.reserve(s.samples.size());
        for (const auto& [name, column] : s.samples) column_flags.push_back(s.variable_bounds.find(name));
        // Each row becomes a list with one truth value per variable, in sample column order.
        append_list(out, rows, [&](std::string& o, std::size_t i) {
            append_list(o, column_flags.size(), [&](std::string& oo, std::size_t c) {
                const Flags* flags = column_flags[c];
                check(flags != nullptr, "a variable has no bound flags");
                append_truth(oo, flag_at(*flags, i));
            });
        });
    }
    out += ", feasible=";
    if (s.feasible)
        append_list(out, s.feasible->size(), [&](std::string& o, std::size_t i) { append_truth(o, (*s.feasible)[i]); });
    else
        out += "None";
    out += ", runtime=";
    if (!s.timing) {
        out += "None";
    } else {
        // When the total fails, the runtime field shows the error's own text instead of a number.
        try {
            append_seconds(out, s.timing->total());
        } catch (const VexaModelError& error) {
            error.display(out);
        }
    }
    out += ", n_samples=";
    append_decimal(out, s.n_samples());
    out += ", variable_names=";
    // Names are listed in column order.
    append_list(out, s.samples.size(), [&](std::string& o, std::size_t i) { o += s.samples.at(i).name; });
    out += ", sense=";
    out += to_string(s.sense);
    out += ')';
}

void dbg(std::string& out, const Solution& solution, const FormatOpt& opt) {
    // Plain gives the full listing; any other option gives the summary form.
    if (opt.is_plain())
        append_listing(out, solution);
    else
        append_solution_summary_form(out, solution);
}

}  // namespace vexa
