#include "engine/translate/term_variables.hpp"

#include <algorithm>
#include <string>

#include "engine/types/decimal.hpp"

namespace vexa {

TermVariables::TermVariables(const Environment& env, const Expression& objective) : slots_(env.next_idx()) {
    for (const Environment::Entry& entry : env.entries()) {
        check(entry.id < slots_.size(), "a variable id at or past the environment's next id");
        const Variable& var = entry.variable;
        Slot& slot = slots_[entry.id];
        if (var.vtype == Vtype::InvertedBinary && var.partner) {
            const VarId partner = *var.partner;
            if (env.try_get(partner) == nullptr) {
                slot = {partner, State::Dangling, Vtype::Binary};
            } else {
                slot = {partner, State::Inverted, env[partner].vtype};
            }
        } else {
            const Vtype reads_as = var.vtype == Vtype::InvertedBinary ? Vtype::Binary : var.vtype;
            slot = {entry.id, State::Plain, reads_as};
        }
    }

    std::vector<bool> seen(slots_.size(), false);
    for (const OneVarTerm& t : objective.linear()) meet(t.idx, seen);
    if (const auto& quadratic = objective.quadratic()) {
        for (const PairTerm& t : *quadratic) {
            meet(t.row(), seen);
            meet(t.col(), seen);
        }
    }
    if (const auto& higher_order = objective.higher_order()) {
        higher_order->for_each([&](std::span<const VarId> ids, double) {
            for (VarId id : ids) meet(id, seen);
        });
    }
}

void TermVariables::meet(VarId id, std::vector<bool>& seen) {
    const Target t = resolve(id);
    folds_ = folds_ || t.inverted;
    if (seen[t.id]) return;
    seen[t.id] = true;
    ids_.push_back(t.id);
    const Vtype vtype = slots_[t.id].vtype;
    if (std::find(vtypes_.begin(), vtypes_.end(), vtype) == vtypes_.end()) vtypes_.push_back(vtype);
}

TermVariables::Target TermVariables::resolve(VarId id) const {
    const Slot* slot = id < slots_.size() ? &slots_[id] : nullptr;
    if (slot == nullptr || slot->state == State::Absent)
        throw VexaModelError(ErrorKind::VariableNotExisting, decimal(id));
    switch (slot->state) {
    case State::Plain: return {id, false};
    case State::Inverted: return {slot->target, true};
    case State::Dangling: throw VexaModelError(ErrorKind::VariableNotExisting, decimal(slot->target));
    case State::Absent: break;
    }
    raise_fault("invalid term variable state");
}

}  // namespace vexa
