/*
 * Writes environments as text: a short fmt listing of the id and variable names, and a structured
 * dbg listing of every variable. append_debug_float chooses between positional and exponent
 * notation by magnitude. append_bound and append_variable build on it for each entry. fmt faults
 * under both PySol and Plain. dbg walks the entries twice, first for the variables and then for
 * the name lookup, both in entry order.
 */
#include "engine/io/environment_text.hpp"

#include <charconv>
#include <cmath>

#include "engine/error/error.hpp"
#include "engine/types/number_text.hpp"
#include "engine/unwind/fault.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa {
namespace {

// A float in the structured listing: positional with at least one fraction
// digit between 1e-4 and 1e16 (and for zero), exponent form outside it
// ("1e16", "1.5e-7"), "NaN", "inf" and "-inf".
void append_debug_float(std::string& out, double value) {
    const double magnitude = std::fabs(value);
    // Non-finite values, zero, and magnitudes in [1e-4, 1e16) take the positional path. Everything
    // else is written in exponent form below.
    if (!std::isfinite(value) || magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
        const std::size_t start = out.size();
        append_number(out, value);
        // Only the text written from start is searched. An integral result such as "3" becomes
        // "3.0", while "NaN" and "inf" are left as they are.
        if (std::isfinite(value) && out.find('.', start) == std::string::npos) out += ".0";
        return;
    }
    char buffer[64];
    // to_chars in scientific form gives text such as "1.5e-07" or "1e+16", which the following
    // steps trim.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    check(ec == std::errc(), "number formatting failed");
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = text.find('e');
    check(e != std::string_view::npos, "number formatting lost its exponent");
    out += text.substr(0, e);
    out += 'e';
    std::string_view exponent = text.substr(e + 1);
    // Drops a plus sign, keeps a minus, and strips leading exponent zeros while keeping at least
    // one digit: "1.5e-07" becomes "1.5e-7" and "1e+16" becomes "1e16".
    if (exponent.front() == '+') exponent.remove_prefix(1);
    if (exponent.front() == '-') {
        out += '-';
        exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
    out += exponent;
}

void append_bound(std::string& out, const Bound& side) {
    if (!side.is_bounded()) {
        out += "Unbounded";
        return;
    }
    out += "Bounded(";
    append_debug_float(out, side.value());
    out += ')';
}

void append_variable(std::string& out, const Variable& variable) {
    out += "Variable { bounds: Bounds { lower: ";
    append_bound(out, variable.bounds.lower);
    out += ", upper: ";
    append_bound(out, variable.bounds.upper);
    out += " }, name: VarName(";
    // Names go through debug_text here, so they appear quoted or escaped, unlike the bare names in
    // fmt.
    out += debug_text(variable.name.view());
    out += "), partner: ";
    // The partner is optional: Some(n) when present, None otherwise.
    if (variable.partner) {
        out += "Some(";
        append_decimal(out, *variable.partner);
        out += ')';
    } else {
        out += "None";
    }
    out += ", vtype: ";
    out += to_string(variable.vtype);
    out += " }";
}

}  // namespace

void fmt(std::string& out, const Environment& env, const FormatOpt& opt) {
    if (opt.is_py_sol()) raise_fault("cannot format Environment for PySol opts");
    // Plain has no readable environment text, so it faults just as PySol does.
    if (opt.is_plain()) raise_fault("not implemented");
    out += "Environment ";
    append_decimal(out, env.id());
    out += "\n  ";
    bool first = true;
    // The names follow entry order, separated by ", ", with no trailing separator.
    for (const Environment::Entry& entry : env.entries()) {
        if (!first) out += ", ";
        first = false;
        out += entry.variable.name.view();
    }
}

// dbg ignores the options, so every mode gets the same listing.
void dbg(std::string& out, const Environment& env, const FormatOpt&) {
    out += "Environment { id: ";
    append_decimal(out, env.id());
    out += ", variables: {";
    bool first = true;
    for (const Environment::Entry& entry : env.entries()) {
        if (!first) out += ", ";
        first = false;
        append_decimal(out, entry.id);
        out += ": ";
        append_variable(out, entry.variable);
    }
    // The name index holds exactly the entries' names; listed in entry order.
    out += "}, lookup: {";
    first = true;
    for (const Environment::Entry& entry : env.entries()) {
        if (!first) out += ", ";
        first = false;
        out += debug_text(entry.variable.name.view());
        out += ": ";
        append_decimal(out, entry.id);
    }
    out += "}, next_idx: ";
    append_decimal(out, env.next_idx());
    out += " }";
}

}  // namespace vexa
