/*
 * Writes a constraint as "lhs comparator rhs" and a constraint collection as a brace-delimited map
 * of key to constraint. Both reject PySol options with a fault. Plain mode falls back to the core
 * types' debug text, or to a placeholder for a collection's fmt.
 */
#include "engine/io/constraint_text.hpp"

#include "engine/io/expression_text.hpp"
#include "engine/types/number_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// When zero_as_zero is set, a right side of 0.0 or -0.0 is written as "0"; otherwise append_number
// may keep the "-0".
void append_constraint(std::string& out, const Constraint& constraint, bool zero_as_zero) {
    out += format_expression(constraint.lhs());
    out += ' ';
    out += to_string(constraint.comparator());
    out += ' ';
    if (zero_as_zero && constraint.rhs() == 0.0)
        out += '0';
    else
        append_number(out, constraint.rhs());
}

}  // namespace

void fmt(std::string& out, const Constraint& constraint, const FormatOpt& opt) {
    if (opt.is_py_sol()) raise_fault("cannot format Constraint for PySol opts");
    // Only Py asks for zero_as_zero here; Plain passes false, so the signed zero is kept.
    append_constraint(out, constraint, opt.is_py());
}

void dbg(std::string& out, const Constraint& constraint, const FormatOpt& opt) {
    if (opt.is_py_sol()) raise_fault("cannot format Constraint for PySol opts");
    if (opt.is_plain()) {
        out += constraint.debug();
        return;
    }
    // Reached only in Py mode, because PySol faulted above and Plain returned.
    append_constraint(out, constraint, true);
}

void fmt(std::string& out, const ConstraintCollection& collection, const FormatOpt& opt) {
    if (opt.is_py_sol()) raise_fault("cannot format ConstraintCollection for PySol opts");
    if (opt.is_plain()) {
        out += "todo";
        return;
    }
    // Built whole before it is appended, so a fault leaves `out` untouched.
    std::string text;
    // Layout by size: empty gives "{}", one entry stays on a single line, and two or more give one
    // indented "key: text," line per entry, each with a trailing comma.
    if (collection.empty()) {
        text = "{}";
    } else if (collection.size() == 1) {
        const auto& entry = collection.entries().front();
        text += '{';
        text += entry.key;
        text += ": ";
        append_constraint(text, entry.constraint, true);
        text += '}';
    } else {
        text += "{\n";
        for (const auto& entry : collection) {
            text += "  ";
            text += entry.key;
            text += ": ";
            append_constraint(text, entry.constraint, true);
            text += ",\n";
        }
        text += '}';
    }
    out += text;
}

// No mode check here, so even PySol gets the collection's debug listing.
void dbg(std::string& out, const ConstraintCollection& collection, const FormatOpt&) { out += collection.debug(); }

}  // namespace vexa
