#pragma once
// The walks over the variable ids an expression's stores hold, for every
// caller that lists, counts, checks or writes them.
//
// They go chunk by chunk, through the stores' own walks: the stores'
// iterators cost several times the work most callers feed them. An id the
// environment does not hold has no record to read; each caller says what it
// makes of one (`MissingId`), as the building operations keep every id held
// and only a substitution into another model of the environment, a fault or
// a foreign input breaks that.

#include <cstdint>
#include <span>

#include "engine/core/expression.hpp"

namespace vexa {

// Every id the stores hold, repeats included: the linear ids ascending, both
// ids of each pair (row, then neighbour) in the pairs' order, the ids of each
// higher-order term in the store's order; zero biases count.
template <class Fn>
void for_each_id(const Expression& e, Fn&& fn) {
    e.linear().terms().for_each([&](const OneVarTerm& t) { fn(t.idx); });
    if (e.quadratic()) {
        e.quadratic()->pairs().for_each([&](const PairTerm& t) {
            fn(t.row());
            fn(t.col());
        });
    }
    if (e.higher_order()) {
        e.higher_order()->for_each([&](std::span<const VarId> ids, double) {
            for (VarId id : ids) fn(id);
        });
    }
}

// The largest id of `e`, 0 when it has none: the last linear one, the larger
// of each pair, those of the higher-order terms.
VarId largest_id(const Expression& e);

// Throws VariableNotExisting (the id in decimal) for the first id of `e`, in
// the order of for_each_id, that `env` (e's, read) no longer holds: one
// removed by a substitution into another model of the environment, say.
// Nothing is walked when the environment removed none.
void require_held_ids(const Expression& e, const Environment& env);

// What a look-up makes of an id that the environment does not hold.
enum class MissingId : std::uint8_t {
    // VariableNotExisting (the id in decimal): the variable was removed by a
    // substitution into another model of the environment.
    NotExisting,
    // A variable of its own, of no known type (so not an inverted binary):
    // a record written from it counts every id it holds, and reads nothing
    // out of bounds.
    Variable,
};

// Throws VariableNotExisting (the id in decimal). Out of line, so that the
// walks that look ids up keep their loops small.
[[noreturn, gnu::cold]] void refuse_missing_id(VarId id);

// The record of `id` in `env`; for an id `env` lacks, nullptr under
// MissingId::Variable, VariableNotExisting under MissingId::NotExisting.
inline const Variable* variable_record(const Environment& env, VarId id, MissingId missing) {
    const Variable* var = env.try_get(id);
    if (var == nullptr && missing == MissingId::NotExisting) refuse_missing_id(id);
    return var;
}

// Whether an id with record `var` (as variable_record found it) is one of an
// expression's variables: every one but an inverted binary.
inline bool counts_as_variable(const Variable* var) noexcept {
    return var == nullptr || var->vtype != Vtype::InvertedBinary;
}

// fn(id, record) for every variable of `e` (counts_as_variable) whose id
// `first_sight(id)` admits, in the order of for_each_id; `env` is `e`'s,
// read. Each id's record is looked up once admitted: a repeat costs the
// caller's test only.
template <class FirstSight, class Fn>
void for_each_variable(const Expression& e, const Environment& env, MissingId missing, FirstSight&& first_sight,
                       Fn&& fn) {
    for_each_id(e, [&](VarId id) {
        if (!first_sight(id)) return;
        const Variable* var = variable_record(env, id, missing);
        if (counts_as_variable(var)) fn(id, var);
    });
}

}  // namespace vexa
