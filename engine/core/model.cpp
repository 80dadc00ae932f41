/*
 * Implements Model's operations. Every store first passes admit, which checks that each expression
 * shares the model's environment and then, under one read of it, that every id is still held; only
 * then does it hand off to ConstraintCollection or the environment. Queries walk the objective,
 * then each constraint's left side, with a first-sight bitmap for distinct ids. Both substitutions
 * compute every new expression before storing any, so a failure leaves the model unchanged.
 */
#include "engine/core/model.hpp"

#include <algorithm>
#include <type_traits>

#include "engine/core/content_comparison.hpp"
#include "engine/core/debug_text.hpp"
#include "engine/core/env_check.hpp"
#include "engine/core/expression_ids.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/substitute.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa {

// Delegates with a fresh environment from ArcEnv::make_default().
Model::Model(std::optional<std::string> name, Sense sense) : Model(std::move(name), sense, ArcEnv::make_default()) {}

// objective_ is declared before environment_, so it is built from env before env is moved;
// reordering these members would hand it a moved-from env.
Model::Model(std::optional<std::string> name, Sense sense, ArcEnv env)
    : name_(name ? std::move(*name) : std::string(UNNAMED_MODEL)),
      objective_(env),
      environment_(std::move(env)),
      sense_(sense) {}

namespace {

// The checks of Model::admit over every expression that `each(check)` hands
// to `check`: all environments first, then every id under one read side.
template <class Each>
void admit_all(const ArcEnv& env, Each&& each) {
    // The environment pass covers every expression before any id pass, so a group reports
    // DifferentEnvironments ahead of any VariableNotExisting.
    each([&env](const Expression& e) { require_same_env(env, e.env()); });
    // When nothing was ever removed every id is still held, and the read side is not taken.
    if (env.none_removed()) return;
    // One read guard serves the id checks of the whole group.
    const auto reading = env.read();
    each([&reading](const Expression& e) { require_held_ids(e, *reading); });
}

}  // namespace

void Model::admit(const Expression& e) const {
    admit_all(environment_, [&e](auto&& check) { check(e); });
}

void Model::admit(const ConstraintCollection& constraints) const {
    admit_all(environment_, [&constraints](auto&& check) {
        // Only left sides are checked: they are the part of a constraint that names variables.
        for (const auto& entry : constraints) check(entry.constraint.lhs());
    });
}

void Model::admit(const NamedConstraints& items) const {
    admit_all(environment_, [&items](auto&& check) {
        for (const auto& item : items) check(item.first.lhs());
    });
}

void Model::set_objective(Expression objective, std::optional<Sense> sense) {
    // Checked before the move, so a refused objective leaves the old one in place.
    admit(objective);
    objective_ = std::move(objective);
    if (sense) sense_ = *sense;
}

void Model::add_objective(Expression addend) {
    admit(addend);
    add_assign(objective_, std::move(addend));
}

std::string Model::add_constraint(Constraint constraint, std::optional<std::string> name) {
    admit(constraint.lhs());
    return constraints_.add_constraint(std::move(constraint), std::move(name));
}

std::vector<std::string> Model::add_constraints(NamedConstraints items) {
    // The whole group is checked before the collection adds its first item.
    admit(items);
    return constraints_.add_constraints(std::move(items));
}

std::vector<std::string> Model::add_collection(ConstraintCollection other, const std::optional<std::string>& prefix) {
    admit(other);
    return constraints_.add_collection(std::move(other), prefix);
}

void Model::set_constraint(std::string_view key, Constraint constraint) {
    admit(constraint.lhs());
    constraints_.set_constraint(key, std::move(constraint));
}

void Model::set_constraints(ConstraintCollection constraints) {
    admit(constraints);
    constraints_ = std::move(constraints);
}

VarRef Model::add_var(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds) const {
    // Const, because the environment is shared through ArcEnv and insertion goes through it.
    return environment_.insert(name, vtype, bounds);
}

VarRef Model::add_var_with_fallback(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds,
                                    const std::optional<std::vector<std::uint64_t>>& fallback) const {
    return environment_.insert_with_fallback(name, vtype, bounds, fallback);
}

VarRef Model::var(std::string_view name) const { return environment_.lookup(name); }

void Model::require_held_ids() const {
    if (environment_.none_removed()) return;
    const auto env = environment_.read();
    vexa::require_held_ids(objective_, *env);
    // The objective is checked before the constraints, in their order, which fixes which missing
    // id is reported first.
    for (const auto& entry : constraints_) vexa::require_held_ids(entry.constraint.lhs(), *env);
}

std::vector<VarId> Model::var_ids() const {
    std::vector<VarId> ids = objective_.var_ids();
    std::vector<bool> seen;
    // Marks the objective's ids as seen, so constraint ids already listed are not appended again.
    for (VarId id : ids) first_sight(seen, id);
    // Example: objective ids [2, 5] and a constraint with [5, 1] give [2, 5, 1].
    for (const auto& entry : constraints_)
        for (VarId id : entry.constraint.lhs().var_ids())
            if (first_sight(seen, id)) ids.push_back(id);
    return ids;
}

std::vector<VarRef> Model::vars() const {
    std::vector<VarRef> out;
    const std::vector<VarId> ids = var_ids();
    out.reserve(ids.size());
    for (VarId id : ids) out.emplace_back(environment_, id);
    return out;
}

std::vector<Vtype> Model::vtypes() const {
    std::vector<Vtype> out = objective_.vtypes();
    // A linear search is enough here; it keeps first-seen order, objective types first.
    for (Vtype v : constraints_.vtypes())
        if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    return out;
}

Specs Model::specs() const {
    Specs specs;
    specs.sense = sense_;
    // One walk over each expression's variables gives their types and the
    // count of distinct ids that num_variables gives (InvertedBinary ones
    // left out, as var_ids leaves them out). Each variable's record is read
    // at its first sight only: a term costs a look at the flags, not a lookup
    // in the environment.
    VtypeSet vtypes;
    std::vector<bool> seen;
    std::uint64_t num_variables = 0;
    // Each expression reads its own environment under a read guard, and first_sight decides
    // whether the second callback runs for an id.
    auto meet_all = [&](const Expression& e) {
        const auto env = e.env().read();
        for_each_variable(
            e, *env, MissingId::NotExisting, [&](VarId id) { return first_sight(seen, id); },
            [&](VarId, const Variable* var) {
                vtypes.insert(var->vtype);
                ++num_variables;
            });
    };
    meet_all(objective_);
    for (const auto& entry : constraints_) meet_all(entry.constraint.lhs());
    specs.vtypes = vtypes;
    CtypeSet ctypes;
    std::uint64_t max_constraint_degree = 0;
    // Constraint types and degrees come only from constraints, so an empty collection leaves the
    // set empty and the maximum at 0.
    for (const auto& entry : constraints_) {
        ctypes.insert(entry.constraint.ctype());
        max_constraint_degree = std::max<std::uint64_t>(max_constraint_degree, entry.constraint.lhs().degree());
    }
    specs.constraints = ctypes;
    // The objective's degree is kept apart from max_constraint_degree.
    specs.max_degree = objective_.degree();
    specs.max_constraint_degree = max_constraint_degree;
    specs.max_num_variables = num_variables;
    return specs;
}

void Model::substitute(const VarRef& target, const Expression& replacement) {
    // The replacement is admitted first, because its terms end up in the model's expressions.
    admit(replacement);
    // Both results are computed before anything is stored.
    Expression objective = vexa::substitute(objective_, target, replacement);
    auto sides = constraints_.substituted_sides(target, replacement);
    // The write side is taken before anything is stored, so a conflict
    // leaves the model as it was.
    std::optional<WriteGuard<Environment>> env;
    // The target is removed only when the replacement does not hold it: substituting x by x + 1
    // keeps x in the environment.
    if (!replacement.holds(target.id())) {
        env.emplace(environment_.write());
        // Fails before any store, with the model untouched.
        check((*env)->contains(target.id()), "the substituted variable is not in the model's environment");
    }
    objective_ = std::move(objective);
    constraints_.set_left_sides(std::move(sides));
    if (env) (*env)->remove(target.id());
}

// Guarantees that the moves of the new objective after the removal cannot throw.
static_assert(std::is_nothrow_move_assignable_v<Expression>);

void Model::substitute(const Replacements& replacements) {
    // An empty set changes nothing and takes no write side.
    if (replacements.empty()) return;
    Expression objective = vexa::substitute(objective_, replacements);
    auto sides = constraints_.substituted_sides(replacements);
    WriteGuard<Environment> env = environment_.write();
    // Every target is checked before any is removed.
    for (VarId target : replacements.targets())
        check(env->contains(target), "a substituted variable is not in the model's environment");
    // Removing allocates, and leaves the environment as it was when it fails;
    // the moves that store the new expressions after it cannot fail.
    env->remove_many(replacements.targets());
    objective_ = std::move(objective);
    constraints_.set_left_sides(std::move(sides));
}

bool Model::eq(const Model& other) const {
    // Compares the environment by id, not content, and leaves the sense out.
    return name_ == other.name_ && environment_.id() == other.environment_.id() && objective_.eq(other.objective_) &&
           constraints_.eq(other.constraints_);
}

bool Model::equal_contents(const Model& other) const {
    // One ContentComparison is passed to the environment, objective and constraint comparisons
    // alike.
    ContentComparison compare;
    return name_ == other.name_ && sense_ == other.sense_ && compare.environments(environment_, other.environment_) &&
           compare.expressions(objective_, other.objective_) &&
           constraints_.equal_contents(other.constraints_, compare);
}

Model Model::deep_clone() const {
    // The expressions are rebuilt in the copied environment, so the copy shares nothing with this
    // model.
    ArcEnv env = environment_.deep_clone();
    Model copy(name_, sense_, env);
    copy.objective_ = objective_.deep_clone(env);
    copy.constraints_ = constraints_.deep_clone(env);
    return copy;
}

std::string Model::debug() const {
    std::string out = "Model { name: ";
    out += debug_text(name_);
    out += ", objective: ";
    out += objective_.debug();
    out += ", constraints: ";
    out += constraints_.debug();
    out += ", environment_id: ";
    // The environment id is written in decimal.
    append_decimal(out, environment_.id());
    out += " }";
    return out;
}

}  // namespace vexa
