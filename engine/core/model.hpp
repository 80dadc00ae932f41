#pragma once
// Model: an optimisation problem. A name, an objective with its sense, the
// constraints by name, and the environment that registers their variables.
//
// The objective and every constraint live in the model's environment: each
// store below refuses an expression or constraint of another environment
// (DifferentEnvironments), then one that names a variable the environment no
// longer holds (VariableNotExisting), before anything changes, so ids always
// mean the model's variables. `objective_mut` and `constraints_mut` are for the
// engine's own passes and readers, which build in the model's environment.
// The environment may hold more variables than the model uses: the model's
// variables are those its expressions refer to.
//
// A copy shares the environment; `deep_clone` makes an independent model.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/constraint_collection.hpp"
#include "engine/core/expression.hpp"
#include "engine/types/sense.hpp"
#include "engine/types/specs.hpp"

namespace vexa {

inline constexpr std::string_view UNNAMED_MODEL = "unnamed";

class Model {
public:
    // A model in a fresh environment (which takes the next environment id).
    explicit Model(std::optional<std::string> name = std::nullopt, Sense sense = Sense::Min);
    // A model in `env`: "unnamed" without a name (a given empty name stays
    // empty), an objective of 0.0 and no constraints.
    Model(std::optional<std::string> name, Sense sense, ArcEnv env);

    const std::string& name() const noexcept { return name_; }
    void set_name(std::string name) noexcept { name_ = std::move(name); }
    Sense sense() const noexcept { return sense_; }
    void set_sense(Sense sense) noexcept { sense_ = sense; }
    const ArcEnv& environment() const noexcept { return environment_; }

    const Expression& objective() const noexcept { return objective_; }
    Expression& objective_mut() noexcept { return objective_; }
    // Replaces the objective, and the sense when one is given.
    void set_objective(Expression objective, std::optional<Sense> sense = std::nullopt);
    // Adds `addend` to the objective in place.
    void add_objective(Expression addend);

    const ConstraintCollection& constraints() const noexcept { return constraints_; }
    ConstraintCollection& constraints_mut() noexcept { return constraints_; }
    // The stores of ConstraintCollection with the same names, results and
    // errors, each after the environment checks. The checks of a group cover
    // every entry before the first is added; the group's other errors keep
    // the collection's rule (the entries added before the failing one stay).
    std::string add_constraint(Constraint constraint, std::optional<std::string> name = std::nullopt);
    std::vector<std::string> add_constraints(NamedConstraints items);
    std::vector<std::string> add_collection(ConstraintCollection other,
                                            const std::optional<std::string>& prefix = std::nullopt);
    void set_constraint(std::string_view key, Constraint constraint);
    void remove_constraint(std::string_view key) { constraints_.remove_constraint(key); }
    // Replaces the whole collection.
    void set_constraints(ConstraintCollection constraints);

    // The environment's insertions and lookup, with their errors.
    VarRef add_var(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds = std::nullopt) const;
    VarRef add_var_with_fallback(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds,
                                 const std::optional<std::vector<std::uint64_t>>& fallback) const;
    VarRef var(std::string_view name) const;

    // Throws VariableNotExisting (the id in decimal) for the first id of the
    // objective, then of the constraints in order, that the environment no
    // longer holds: another model of the environment may have substituted
    // it away after it came in.
    void require_held_ids() const;

    // Throws DifferentEnvironments unless `e` is of the model's environment,
    // then VariableNotExisting for an id of it that the environment no longer
    // holds: the checks every store above passes, and what an in-place
    // operation on the objective adds.
    void admit(const Expression& e) const;

    // The distinct variables of the objective, then of the constraints, each
    // id at its first occurrence (InvertedBinary ones are not listed).
    std::vector<VarRef> vars() const;
    std::vector<VarId> var_ids() const;
    // The distinct types of the objective's variables, then the constraints'.
    std::vector<Vtype> vtypes() const;
    // The number of ids `vars` lists (not the environment's size).
    std::size_t num_variables() const { return var_ids().size(); }

    // Every field present; a model without constraints has the empty set of
    // constraint types and a maximum constraint degree of 0.
    Specs specs() const;
    bool satisfies(const Specs& required) const { return specs().satisfies(required); }

    // Substitutes in the objective and in every constraint, then removes the
    // target from the environment unless a term of the replacement holds it,
    // whatever its type. The replacement enters the model, so it passes the
    // stores' checks first. Every new expression is computed before any is
    // stored, so a failure changes nothing.
    void substitute(const VarRef& target, const Expression& replacement);
    // Substitutes many variables in one walk over the objective and each
    // constraint, then removes the replaced variables from the environment.
    // No replacement may hold a replaced variable. All or nothing, as above.
    void substitute(const Replacements& replacements);

    // The same name, the same environment id, objectives equal by
    // Expression::eq and collections by ConstraintCollection::eq; the sense
    // is not compared.
    bool eq(const Model& other) const;
    // The same name and sense, and environments, objectives and collections
    // equal in content.
    bool equal_contents(const Model& other) const;

    // An independent copy in a deep copy of the environment (same ids, new id).
    Model deep_clone() const;

    // "Model { name: \"..\", objective: Expression { .. }, constraints:
    // ConstraintCollection { .. }, environment_id: 3 }".
    std::string debug() const;

private:
    // admit over a group's left sides: every environment, then every id.
    void admit(const ConstraintCollection& constraints) const;
    void admit(const NamedConstraints& items) const;

    std::string name_;
    Expression objective_;
    ConstraintCollection constraints_;
    ArcEnv environment_;
    Sense sense_;
};

}  // namespace vexa
