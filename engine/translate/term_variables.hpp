#pragma once
// The objective of an unconstrained model read as a quadratic form, the way
// the array translations (dense QUBO matrix, binary quadratic model) hand it
// to samplers.
//
// A sampler sets only the variables that the arrays name, so an
// InvertedBinary variable ~x, which stands for 1 - x, is folded into its
// Binary partner x: its terms go to x's cells and the constant part to the
// offset, and the arrays' energies equal the model's. An InvertedBinary
// variable without a partner is a variable of its own, read like a binary
// (as evaluation reads it). A variable's square reduces by its type: a binary
// square is the variable, a spin square is 1.
//
// Variables are resolved through a table indexed by variable id, built once
// from the environment, so a walk over millions of terms does no lookups by
// name or hash.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/expression.hpp"
#include "engine/core/model.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

// What both array forms require of a model, checked in this order: no
// higher-order terms (ModelNotQuadratic), no constraints
// (ModelNotUnconstrained), sense Min (ModelSenseNotMinimize).
void check_unconstrained_quadratic_minimisation(const Model& model);

class TermVariables {
public:
    // The variable that carries a term's factor, and whether the factor is
    // its inversion (1 - x rather than x).
    struct Target {
        VarId id;
        bool inverted;
    };

    // Reads `env` (the caller holds its read side) and the variables of
    // `objective`'s stores. A term on a variable that `env` no longer holds,
    // or on an InvertedBinary whose Binary was removed, fails with
    // VariableNotExisting carrying that id.
    TermVariables(const Environment& env, const Expression& objective);

    // The distinct carrying variables in first-seen order: linear entries by
    // id, then pair rows and neighbours, then higher-order factors; entries
    // whose bias is zero count.
    const std::vector<VarId>& ids() const noexcept { return ids_; }
    // The distinct types of `ids` in first-seen order; an InvertedBinary
    // without partner counts as Binary.
    const std::vector<Vtype>& vtypes() const noexcept { return vtypes_; }
    // Whether some term is carried by an inverted factor.
    bool folds() const noexcept { return folds_; }
    // The number of ids the table covers (the environment's next id).
    std::size_t id_bound() const noexcept { return slots_.size(); }

    Target resolve(VarId id) const;
    // Whether `id` is an InvertedBinary whose partner the environment holds:
    // its terms are carried by that partner.
    bool folded(VarId id) const { return id < slots_.size() && slots_[id].state == State::Inverted; }
    // The type of a carrying variable as it reads (see vtypes).
    Vtype vtype_of(VarId target) const { return slots_.at(target).vtype; }

private:
    enum class State : std::uint8_t { Absent, Plain, Inverted, Dangling };
    struct Slot {
        VarId target = 0;  // the carrying variable; for Dangling the removed partner
        State state = State::Absent;
        Vtype vtype = Vtype::Binary;  // of the carrying variable, as it reads
    };

    std::vector<Slot> slots_;
    std::vector<VarId> ids_;
    std::vector<Vtype> vtypes_;
    bool folds_ = false;
};

// Calls, for every term of `objective` with a bias that is not zero, the
// folded parts of it on `sink`: sink.constant(bias), sink.linear(id, bias)
// and sink.pair(id_a, id_b, bias) with id_a != id_b, ids being carrying
// variables. The objective's own offset is not passed. A term on three or
// more variables fails with ModelNotQuadratic. Squares reduce by type:
// Binary (or a partnerless InvertedBinary) to linear, Spin to constant; any
// other square is an internal fault (the callers refuse such types first).
template <class Sink>
void fold_terms(const Expression& objective, const TermVariables& variables, Sink& sink) {
    auto square = [&](VarId id, double bias) {
        const Vtype vtype = variables.vtype_of(id);
        if (vtype == Vtype::Spin) {
            sink.constant(bias);
        } else {
            check(vtype == Vtype::Binary, "square of a variable that is neither binary nor spin");
            sink.linear(id, bias);
        }
    };
    auto pair = [&](VarId a, VarId b, double bias) {
        if (a == b)
            square(a, bias);
        else
            sink.pair(a, b, bias);
    };
    objective.for_each_item([&](std::span<const VarId> ids, double bias) {
        switch (ids.size()) {
        case 0: return;
        case 1: {
            const TermVariables::Target t = variables.resolve(ids[0]);
            if (t.inverted) {
                // b * (1 - x) = b - b * x
                sink.constant(bias);
                sink.linear(t.id, -bias);
            } else {
                sink.linear(t.id, bias);
            }
            return;
        }
        case 2: {
            const TermVariables::Target u = variables.resolve(ids[0]);
            const TermVariables::Target v = variables.resolve(ids[1]);
            if (!u.inverted && !v.inverted) {
                pair(u.id, v.id, bias);
            } else if (u.inverted != v.inverted) {
                // b * (1 - x) * y = b * y - b * x * y
                const VarId x = u.inverted ? u.id : v.id;
                const VarId y = u.inverted ? v.id : u.id;
                sink.linear(y, bias);
                pair(x, y, -bias);
            } else {
                // b * (1 - x) * (1 - y) = b - b * x - b * y + b * x * y
                sink.constant(bias);
                sink.linear(u.id, -bias);
                sink.linear(v.id, -bias);
                pair(u.id, v.id, bias);
            }
            return;
        }
        default: throw VexaModelError(ErrorKind::ModelNotQuadratic);
        }
    });
}

}  // namespace vexa
