/*
 * Builds an id-indexed copy of an environment's variables while holding one read guard, then
 * answers lookups by id from that copy without going back to the environment.
 */
#include "engine/translate/var_table.hpp"

#include "engine/error/error.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa {

VarTable::VarTable(const ArcEnv& env) {
    const auto guard = env.read();
    // Both vectors are sized to next_idx, so every id below it indexes directly; slots that no
    // entry fills stay absent and hold a default record.
    records_.resize(guard->next_idx());
    present_.resize(guard->next_idx());
    order_.reserve(guard->size());
    for (const Environment::Entry& entry : guard->entries()) {
        const auto at = static_cast<std::size_t>(entry.id);
        if (at >= records_.size()) {  // ids below next_idx by construction; stay safe anyway
            records_.resize(at + 1);
            present_.resize(at + 1);
        }
        records_[at] = entry.variable;
        present_[at] = true;
        order_.push_back(entry.id);
    }
}

const Variable& VarTable::at(VarId id) const {
    const auto at = static_cast<std::size_t>(id);
    // An id beyond the vectors and a slot that no entry filled both fail this test.
    if (at >= present_.size() || !present_[at]) throw VexaModelError(ErrorKind::VariableNotExisting, decimal(id));
    return records_[at];
}

bool has_line_break(std::string_view name) {
    return name.find_first_of("\n\r") != std::string_view::npos ||
           name.find("\xE2\x80\xA8") != std::string_view::npos || name.find("\xE2\x80\xA9") != std::string_view::npos;
}

}  // namespace vexa
