// PyModel: objective, sense, name, constraints and metadata.

#include "engine/core/ops.hpp"
#include "python/args/sequence.hpp"
#include "python/constraint/collection.hpp"
#include "python/model/model.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

using ModelClass = nb::class_<PyModel>;

// An operand made into an objective, before the model's write side is taken:
// an expression copied out under its own lock (which may be this model's), a
// variable as 1.0 x, a number as a constant in the model's environment.
Expression objective_from(const PyModel& self, const Operand& operand) {
    // An expression is copied under its own lock; a number takes the model's read side only long
    // enough to copy its environment handle.
    if (const auto* content = std::get_if<ExprContent>(&operand)) return content->copy_out();
    if (const auto* var = std::get_if<VarRef>(&operand)) return *var * 1.0;
    ArcEnv env = self.model->read()->environment();
    return Expression(std::move(env), std::get<double>(operand));
}

// Whether an objective given to `self` is its own view: the second half of
// `m.objective += e`, which hands the changed view back, changes nothing.
bool own_objective(const PyModel& self, const Operand& operand) {
    const auto* content = std::get_if<ExprContent>(&operand);
    // Only an objective view has a model(); same() compares the identity of the shares, not their
    // contents.
    return content && content->model() && content->model()->same(self.model);
}

// The same of the constraints (`m.constraints += c`).
bool own_constraints(const PyModel& self, const CollectionContent& constraints) {
    // The owner holds a SharedModel only for a model's constraints view.
    const auto* model = std::get_if<SharedModel>(&constraints.owner());
    return model && model->same(self.model);
}

void set_objective(const PyModel& self, const Operand& operand, std::optional<Sense> sense) {
    // The objective is built before the write side is taken, because copying this model's own
    // objective view needs its read side.
    Expression objective = objective_from(self, operand);
    self.model->write()->set_objective(std::move(objective), sense);
}

nb::object objective_view(const PyModel& self) {
    // The view holds a share of the same locked model, so later changes made through it change
    // this model.
    return make_object(PyExpression{{}, ExprContent::objective_of(self.model)});
}

}  // namespace

void bind_model_parts(ModelClass& cls) {
    using Self = const PyModel&;
    cls.def(property(
                "objective", objective_view,
                [](PyModel& self, Operand& operand) {
                    // Assigning the model its own objective view is skipped, so `m.objective += e`
                    // does not copy the objective back onto itself.
                    if (!own_objective(self, operand)) set_objective(self, operand, std::nullopt);
                },
                param("obj", &extract_operand)))
        .def(property(
            "sense", [](Self self) { return to_python(self.model->read()->sense()); },
            [](PyModel& self, Sense sense) { self.model->write()->set_sense(sense); }, param("sense", &extract_sense)))
        .def(property(
            "name", [](Self self) { return self.model->read()->name(); },
            [](PyModel& self, std::string& name) { self.model->write()->set_name(std::move(name)); }, text("name")))
        .def(property(
            "constraints", [](Self self) { return make_collection_view(self.model); },
            [](PyModel& self, CollectionContent& constraints) {
                if (own_constraints(self, constraints)) return;
                // The copy is made before the write side is taken, so the collection's own lock is
                // never held along with this model's.
                ConstraintCollection copy = constraints.copy_out();
                self.model->write()->set_constraints(std::move(copy));
            },
            arg<PyConstraintCollection>("coll")))
        .def(property(
            "_metadata", [](Self self) { return make_metadata(self.metadata); },
            [](PyModel& self, SharedMetadata& map) { std::swap(self.metadata, map); },
            param("metadata",
                  [](nb::handle value) {
                      const PyModelMetadata& md = find_or_raise<PyModelMetadata>(value);
                      // The borrow lasts only while the share is copied out of the metadata
                      // object.
                      SharedBorrow borrow(md);
                      return md.map;
                  })))
        .def(changing_method(
            "set_objective",
            [](PyModel& self, Operand& operand, std::optional<Sense>& sense) { set_objective(self, operand, sense); },
            param("expression", &extract_operand), optional_param("sense", &extract_sense)))
        .def(changing_method(
            "add_objective",
            [](PyModel& self, ExprContent& expression) {
                // The expression is copied out before the write side is taken, as with
                // set_objective.
                Expression copy = expression.copy_out();
                self.model->write()->add_objective(std::move(copy));
            },
            param("expression",
                  [](nb::handle value) {
                      // An expression object itself: no carrier, no variable, no number.
                      const PyExpression& e = find_or_raise<PyExpression>(value);
                      SharedBorrow borrow(e);
                      return e.content;
                  })))
        .def(changing_method(
            "set_sense", [](PyModel& self, Sense sense) { self.model->write()->set_sense(sense); },
            param("sense", &extract_sense)))
        .def(getter("num_constraints", [](Self self) { return self.model->read()->constraints().size(); }))
        .def(changing_method(
            "add_constraint",
            [](PyModel& self, const SharedConstraint& constraint, std::optional<std::string>& name) {
                // The shared model itself is handed to add_constraint_to, not a locked guard.
                add_constraint_to(self.model, constraint, std::move(name));
            },
            arg<PyConstraint>("constraint"), optional_param("name", &extract_text)))
        .def(changing_method(
            "add_constraints",
            [](PyModel& self, ManyConstraints& many, ManyNames& names) {
                // The list that add_constraints_to returns goes back to Python as a list of
                // strings.
                return string_list(add_constraints_to(self.model, many, names));
            },
            param("constraints", &extract_many_constraints), param("name", &extract_many_names)));
}

}  // namespace vexa::py
