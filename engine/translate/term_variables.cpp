/*
 * Checks what the array translations require of a model and builds an id-indexed table that maps
 * each term variable to the variable carrying it. The constructor fills one slot per environment
 * entry, then meets every id of the linear, pair and higher-order stores, collecting distinct
 * carrying ids and their types in first-seen order. resolve answers from the table alone.
 */
#include "engine/translate/term_variables.hpp"

#include <algorithm>
#include <string>

#include "engine/unwind/decimal.hpp"

namespace vexa {

void check_unconstrained_quadratic_minimisation(const Model& model) {
    if (model.objective().has_higher_order()) throw VexaModelError(ErrorKind::ModelNotQuadratic);
    if (!model.constraints().empty()) throw VexaModelError(ErrorKind::ModelNotUnconstrained);
    if (model.sense() != Sense::Min) throw VexaModelError(ErrorKind::ModelSenseNotMinimize);
}

// Slots span the environment's next id, so removed or unregistered ids stay Absent.
TermVariables::TermVariables(const Environment& env, const Expression& objective) : slots_(env.next_idx()) {
    for (const Environment::Entry& entry : env.entries()) {
        check(entry.id < slots_.size(), "a variable id at or past the environment's next id");
        const Variable& var = entry.variable;
        Slot& slot = slots_[entry.id];
        if (var.vtype == Vtype::InvertedBinary && var.partner) {
            const VarId partner = *var.partner;
            if (env.try_get(partner) == nullptr) {
                // The partner was removed: kept as Dangling so that a term on this variable fails
                // in resolve, naming the partner's id.
                slot = {partner, State::Dangling, Vtype::Binary};
            } else {
                slot = {partner, State::Inverted, env[partner].vtype};
            }
        } else {
            // A partnerless InvertedBinary reads as Binary, so it counts with the binaries in
            // vtypes.
            const Vtype reads_as = var.vtype == Vtype::InvertedBinary ? Vtype::Binary : var.vtype;
            slot = {entry.id, State::Plain, reads_as};
        }
    }

    // Marks by the ids met in the stores, and by carrying variable: an id
    // that shows up again (a pair row, above all) costs one byte test.
    std::vector<std::uint8_t> met(slots_.size(), 0);
    std::vector<std::uint8_t> carried(slots_.size(), 0);
    auto meet = [&](VarId id) {
        // An id past the table skips the mark test and reaches resolve, which throws before met is
        // indexed.
        if (id < met.size() && met[id]) return;
        const Target t = resolve(id);
        met[id] = 1;
        folds_ = folds_ || t.inverted;
        // Two ids that resolve to the same carrier, say ~x and x, add x only once.
        if (carried[t.id]) return;
        carried[t.id] = 1;
        ids_.push_back(t.id);
        const Vtype vtype = slots_[t.id].vtype;
        if (std::find(vtypes_.begin(), vtypes_.end(), vtype) == vtypes_.end()) vtypes_.push_back(vtype);
    };
    for (const OneVarTerm& t : objective.linear()) meet(t.idx);
    if (const auto& quadratic = objective.quadratic()) {
        quadratic->pairs().for_each([&](const PairTerm& t) {
            meet(t.row());
            meet(t.col());
        });
    }
    if (const auto& higher_order = objective.higher_order()) {
        higher_order->for_each([&](std::span<const VarId> ids, double) {
            for (VarId id : ids) meet(id);
        });
    }
}

TermVariables::Target TermVariables::resolve(VarId id) const {
    const Slot* slot = id < slots_.size() ? &slots_[id] : nullptr;
    if (slot == nullptr || slot->state == State::Absent)
        throw VexaModelError(ErrorKind::VariableNotExisting, decimal(id));
    switch (slot->state) {
    case State::Plain: return {id, false};
    case State::Inverted: return {slot->target, true};
    // The error names the removed partner's id, not the id the term used.
    case State::Dangling: throw VexaModelError(ErrorKind::VariableNotExisting, decimal(slot->target));
    case State::Absent: break;
    }
    raise_fault("invalid term variable state");
}

}  // namespace vexa
