/*
 * Writes the two printed forms of a variable reference. Plain uses the reference's own text and
 * PySol faults. Other modes look the record up in the environment while holding its read side,
 * writing either the name-and-type form or a deleted form that still reports the ids. Bounds
 * appear only for Integer and Real variables.
 */
#include "engine/io/variable_text.hpp"

#include <charconv>

#include "engine/io/bounds_text.hpp"
#include "engine/unwind/fault.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa {
namespace {

// "(lower=.., upper=..)", with only the bounded sides; nothing when neither is.
void append_bounds_suffix(std::string& out, const Bounds& bounds) {
    const bool lower = bounds.lower.is_bounded();
    const bool upper = bounds.upper.is_bounded();
    // With both sides unbounded nothing is added, giving for example "n: Integer".
    if (!lower && !upper) return;
    out += '(';
    if (lower) {
        out += "lower=";
        append_concrete_bound(out, bounds.lower);
    }
    if (upper) {
        // The separating comma appears only when a lower bound was written.
        out += lower ? ", upper=" : "upper=";
        append_concrete_bound(out, bounds.upper);
    }
    out += ')';
}

}  // namespace

void fmt(std::string& out, const VarRef& var, const FormatOpt& opt) {
    if (opt.is_py_sol()) raise_fault("cannot format VarRef as Solution.");
    if (opt.is_plain()) {
        out += var.display();
        return;
    }
    // The read guard must outlive `record`. try_get yields null once the id is no longer held,
    // which selects the deleted form.
    auto env = var.env().read();
    const Variable* record = env->try_get(var.id());
    if (!record) {
        out += "<deleted>";
        return;
    }
    out += record->name.view();
    out += ": ";
    out += to_string(record->vtype);
    // Binary and Spin print their type alone.
    if (record->vtype == Vtype::Integer || record->vtype == Vtype::Real) append_bounds_suffix(out, record->bounds);
}

void dbg(std::string& out, const VarRef& var, const FormatOpt& opt) {
    if (opt.is_py_sol()) raise_fault("cannot format VarRef as Solution.");
    if (opt.is_plain()) {
        out += var.debug();
        return;
    }
    auto env = var.env().read();
    const Variable* record = env->try_get(var.id());
    if (!record) {
        out += "DeletedVariable(id=";
        // A deleted variable still reports its id and the environment's id.
        append_decimal(out, var.id());
        out += ", env=";
        append_decimal(out, env->id());
        out += ')';
        return;
    }
    out += "Variable(name=\"";
    out += record->name.view();
    out += "\", vtype=";
    out += to_string(record->vtype);
    out += ", id=";
    append_decimal(out, var.id());
    out += ", env=";
    append_decimal(out, env->id());
    out += ')';
}

}  // namespace vexa
