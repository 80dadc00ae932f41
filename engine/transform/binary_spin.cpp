/*
 * Converts between binary and spin variables. run first plans a new name for each variable of the
 * old type under one read lock. It then inserts each new variable under a short write lock and
 * substitutes an affine expression of it for the old variable, all in one substitution over the
 * model. The old-to-new name map is returned as the pass's record. backwards reads that record
 * back from the cache under name(), rebuilds old columns from new ones and drops the new columns.
 */
#include "engine/transform/binary_spin.hpp"

#include <cstdint>
#include <vector>

#include "engine/core/environment.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/substitute.hpp"
#include "engine/hashing/sqids.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// The message shared by binary_spin_info and run, so both fail with the same text.
std::string not_supported(Vtype vtype) {
    std::string message = "Vtype '";
    message += to_string(vtype);
    message += "' not supported.";
    return message;
}

// The new variable `target`, just inserted in `env`, times `slope`, plus
// 0.5 or 1.0.
Expression affine(const ArcEnv& env, VarId target, double slope, double offset) {
    Expression e(env);
    e.linear_mut().add(target, 1.0);
    mul_assign(e, slope);
    add_assign(e, offset);
    return e;
}

}  // namespace

// old_vtype is the type being replaced, the opposite of the target; the map starts empty and is
// filled by run.
BinarySpinInfo binary_spin_info(Vtype vtype) {
    if (vtype == Vtype::Binary) return {{}, Vtype::Spin, Vtype::Binary};
    if (vtype == Vtype::Spin) return {{}, Vtype::Binary, Vtype::Spin};
    throw VexaModelError(ErrorKind::Internal, not_supported(vtype));
}

void BinarySpinPass::debug(std::string& out) const {
    out += "BinarySpinPass { vtype: ";
    out += to_string(vtype_);
    out += ", prefix: ";
    if (prefix_) {
        out += "Some(";
        out += debug_text(*prefix_);
        out += ')';
    } else {
        out += "None";
    }
    out += " }";
}

TransformationOutcome BinarySpinPass::run(Model model, const AnalysisCache&) const {
    // Checked before the try block, so binary_spin_info just below cannot throw.
    if (vtype_ != Vtype::Binary && vtype_ != Vtype::Spin) throw error(not_supported(vtype_));
    model.require_held_ids();
    BinarySpinInfo record = binary_spin_info(vtype_);
    const std::string prefix = prefix_.value_or(vtype_ == Vtype::Binary ? "x" : "s");
    const ArcEnv& env = model.environment();
    try {
        // Plan every name first, all read under one lock; an extended name is
        // not looked up again. `replaced` holds the variables (and their
        // inverted partners) in the order of the record's map.
        struct Replaced {
            VarId id;
            std::optional<VarId> partner;
        };
        std::vector<Replaced> replaced;
        {
            const auto reading = env.read();
            for (const Environment::Entry& entry : reading->entries()) {
                if (entry.variable.vtype != record.old_vtype) continue;
                std::string old_name = entry.variable.name.str();
                // For example, prefix "s" and old name "a" plan "s_a" after legal_variable_name.
                // If that name already exists, "_" and the variable's id passed through
                // sqids_encode are appended.
                std::string new_name = legal_variable_name(prefix + "_" + old_name);
                if (reading->contains(new_name)) {
                    const std::uint64_t id[1] = {entry.id};
                    new_name += "_";
                    new_name += sqids_encode(id);
                }
                record.map.insert_or_assign(std::move(old_name), std::move(new_name));
                replaced.push_back({entry.id, entry.variable.partner});
            }
        }
        // No variable of the old type: the model comes back untouched and no record is stored, so
        // backwards has nothing to map.
        if (record.map.empty()) return {std::move(model), std::nullopt, ActionType::DidNothing};
        // replaced[i] is paired with the map's i-th entry below. A repeated old name would
        // overwrite its map entry and break that pairing, and this check catches that.
        check(replaced.size() == record.map.size(), "binary-spin plan out of step with its record");

        Replacements replacements;
        for (std::size_t i = 0; i < replaced.size(); ++i) {
            const Replaced& old = replaced[i];
            VarId fresh = 0;
            bool partner_held = false;
            {
                const auto writing = env.write();
                // The write lock covers only this insert and the partner lookup, which is made
                // after the insert.
                fresh = writing->insert(record.map.entries()[i].second, vtype_);
                partner_held = old.partner && writing->contains(*old.partner);
            }
            if (vtype_ == Vtype::Binary) {
                // Target Binary: s = 1 - 2x. Spin variables get no partner replacement.
                replacements.add(old.id, affine(env, fresh, -2.0, 1.0));
                continue;
            }
            replacements.add(old.id, affine(env, fresh, -0.5, 0.5));
            // ~x = 1 - x = (1 + s) / 2, so that nothing refers to ~x once x
            // is gone.
            if (partner_held) replacements.add(*old.partner, affine(env, fresh, 0.5, 0.5));
        }
        // Every old variable is replaced in one call, after all new variables exist.
        model.substitute(replacements);
    } catch (const VexaModelError& failure) {
        // Rewraps any model error with this pass's name.
        throw error(failure.display());
    }
    // DidTransform with the record, so the pass manager stores it under name() for backwards.
    return {std::move(model), std::move(record), ActionType::DidTransform};
}

Solution BinarySpinPass::backwards(Solution solution, const AnalysisCache& cache) const {
    const auto* record = std::get_if<BinarySpinInfo>(cache.get(name()));
    // Without a record under this pass's name, the solution comes back unchanged.
    if (record == nullptr) return solution;
    std::vector<std::string> replaced;
    replaced.reserve(record->map.size());
    for (const auto& [old_name, new_name] : record->map) {
        replaced.push_back(new_name);
        if (const Column* column = solution.samples.find(new_name)) {
            // The arithmetic of 8-bit values: clamped and truncated on the
            // way in, wrapping inside.
            if (record->old_vtype == Vtype::Spin && column->kind() == ColumnKind::Binary) {
                std::vector<double> spins;
                spins.reserve(column->size());
                for (std::uint8_t b : column->data<std::uint8_t>())
                    spins.push_back(static_cast<std::int8_t>(static_cast<std::uint8_t>(1u - 2u * b)));
                // The rebuilt column goes under the old name; the new one is removed below.
                solution.samples.insert(old_name, Column(ColumnKind::Spin, std::move(spins)));
            } else if (record->old_vtype == Vtype::Binary && column->kind() == ColumnKind::Spin) {
                std::vector<double> binaries;
                binaries.reserve(column->size());
                for (std::int8_t s : column->data<std::int8_t>())
                    binaries.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(1 - s) >> 1));
                solution.samples.insert(old_name, Column(ColumnKind::Binary, std::move(binaries)));
            }
        }
    }
    // Dropped whether converted or not: an absent column changes nothing, one
    // of the other kind goes without replacement.
    solution.remove_cols(replaced);
    return solution;
}

}  // namespace vexa
