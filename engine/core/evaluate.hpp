#pragma once
// The value of an expression on one sample.
//
// A dense sample is a list of doubles indexed by variable id. Built for an
// environment, it has one slot per id the environment ever gave out (its next
// id); a removed variable's slot holds 0.0 and an InvertedBinary variable's
// slot holds 1.0 minus the value of the Binary variable it inverts.

#include <concepts>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/expression.hpp"
#include "engine/core/expression_ids.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

// acc = offset; then bias * x[id] + acc for the linear terms by id; then
// acc + x[row] * x[neighbour] * bias for the quadratic pairs in order; then
// acc + (bias * x[id1] * x[id2] ...) for the higher-order terms in order.
// Zero-bias entries take part. A variable id at or past the end of `sample`
// fails with IndexOutOfBounds; nothing is read past the end.
double evaluate_sample_quick(const Expression& e, std::span<const double> sample);

// Fills `dense` from values given by name, for every variable of `env` in its
// order. `value_of(name)` returns the value of the variable named `name` or
// throws (VariableNotExisting naming it, for a sample view). `dense` grows to
// env.next_idx() with 0.0 entries and is never shortened. An InvertedBinary
// variable takes 1.0 minus the value of the Binary variable it inverts (one
// without a partner is read under its own name; one whose Binary was removed
// fails with VariableNotExisting carrying that id). The caller holds the
// environment's read side.
template <class ValueOf>
    requires std::invocable<ValueOf&, std::string_view>
void fill_dense_sample(const Environment& env, ValueOf&& value_of, std::vector<double>& dense) {
    if (dense.size() < env.next_idx()) dense.resize(env.next_idx(), 0.0);
    for (const Environment::Entry& entry : env.entries()) {
        const Variable& var = entry.variable;
        double value = 0.0;
        if (var.vtype == Vtype::InvertedBinary && var.partner) {
            const Variable* inverted = env.try_get(*var.partner);
            if (inverted == nullptr) throw VexaModelError(ErrorKind::VariableNotExisting, std::to_string(*var.partner));
            value = 1.0 - value_of(std::string_view(inverted->name.str()));
        } else {
            value = value_of(std::string_view(var.name.str()));
        }
        check(entry.id < dense.size(), "a variable id at or past the environment's next id");
        dense[entry.id] = value;
    }
}

// The value of `e` on a sample given by name: a dense sample is filled under
// one read side of e's environment (every variable of the environment must
// have a value), then evaluated. An id of `e` that the environment no longer
// holds fails first, with VariableNotExisting.
template <class ValueOf>
double evaluate_by_name(const Expression& e, ValueOf&& value_of) {
    std::vector<double> dense;
    {
        const auto env = e.env().read();
        require_held_ids(e, *env);
        fill_dense_sample(*env, value_of, dense);
    }
    return evaluate_sample_quick(e, dense);
}

}  // namespace vexa
