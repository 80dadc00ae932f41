// PyModel: objective, sense, name, constraints and metadata.

#include "engine/core/ops.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/sequence.hpp"
#include "python/constraint/collection.hpp"
#include "python/model/model.hpp"
#include "python/types/enums.hpp"
#include "python/utils/properties.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

using ModelClass = nb::class_<PyModel>;

// A property whose value is converted before the receiver is borrowed
// exclusively; deleting it is refused.
template <class Get, class Convert, class Set>
void writable(ModelClass& cls, const char* name, const char* argument, Get get, Convert convert, Set set) {
    cls.def_prop_rw(
        name,
        [get](nb::handle self_handle) {
            const PyModel& self = cast_or_raise<PyModel>(self_handle);
            SharedBorrow borrow(self);
            return guarded([&] { return get(self); });
        },
        [argument, convert, set](nb::handle self_handle, nb::handle value) {
            auto converted = convert_argument(argument, [&] { return convert(value); });
            PyModel& self = cast_or_raise<PyModel>(self_handle);
            ExclusiveBorrow borrow(self);
            guarded([&] { set(self, converted); });
        },
        nb::arg("value").none());
    refuse_deletion(cls, name);
}

// An operand made into an objective, before the model's write side is taken:
// an expression copied out under its own lock (which may be this model's), a
// variable as 1.0 x, a number as a constant in the model's environment.
Expression objective_from(const PyModel& self, const Operand& operand) {
    if (const auto* content = std::get_if<ExprContent>(&operand)) return content->copy_out();
    if (const auto* var = std::get_if<VarRef>(&operand)) return *var * 1.0;
    ArcEnv env = self.model->read()->environment();
    return Expression(std::move(env), std::get<double>(operand));
}

void set_objective(const PyModel& self, const Operand& operand, std::optional<Sense> sense) {
    Expression objective = objective_from(self, operand);
    self.model->write()->set_objective(std::move(objective), sense);
}

nb::object objective_view(const PyModel& self) {
    return make_object(PyExpression{{}, ExprContent::objective_of(self.model)});
}

}  // namespace

void bind_model_parts(ModelClass& cls) {
    using Self = const PyModel&;
    writable(cls, "objective", "obj", objective_view, &extract_operand,
             [](PyModel& self, Operand& operand) { set_objective(self, operand, std::nullopt); });
    writable(
        cls, "sense", "sense", [](Self self) { return to_python(self.model->read()->sense()); }, &extract_sense,
        [](PyModel& self, Sense sense) { self.model->write()->set_sense(sense); });
    writable(
        cls, "name", "name", [](Self self) { return self.model->read()->name(); }, &extract_text,
        [](PyModel& self, std::string& name) { self.model->write()->set_name(std::move(name)); });
    writable(
        cls, "constraints", "coll", [](Self self) { return make_collection_view(self.model); },
        [](nb::handle value) { return extract_arg<PyConstraintCollection>(value).copy_out(); },
        [](PyModel& self, ConstraintCollection& copy) { self.model->write()->set_constraints(std::move(copy)); });

    cls
        .def(changing_method(
            "set_objective",
            [](PyModel& self, Operand& operand, std::optional<Sense>& sense) { set_objective(self, operand, sense); },
            param("expression", &extract_operand), optional_param("sense", &extract_sense)))
        .def(changing_method(
            "add_objective",
            [](PyModel& self, ExprContent& expression) {
                Expression copy = expression.copy_out();
                self.model->write()->add_objective(std::move(copy));
            },
            param("expression",
                  [](nb::handle value) {
                      // An expression object itself: no carrier, no variable, no number.
                      const PyExpression& e = cast_or_raise<PyExpression>(value);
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
                add_constraint_to(self.model, constraint, std::move(name));
            },
            arg<PyConstraint>("constraint"), optional_param("name", &extract_text)))
        .def(changing_method(
            "add_constraints",
            [](PyModel& self, ManyConstraints& many, ManyNames& names) {
                return string_list(add_constraints_to(self.model, many, names));
            },
            param("constraints", &extract_many_constraints), param("name", &extract_many_names)));

    cls.def_prop_rw(
        "_metadata",
        [](nb::handle self_handle) {
            const PyModel& self = cast_or_raise<PyModel>(self_handle);
            SharedBorrow borrow(self);
            return guarded([&] { return make_metadata(self.metadata); });
        },
        [](nb::handle self_handle, nb::handle value) {
            SharedMetadata map = convert_argument("metadata", [&] {
                const PyModelMetadata& md = cast_or_raise<PyModelMetadata>(value);
                SharedBorrow borrow(md);
                return md.map;
            });
            PyModel& self = cast_or_raise<PyModel>(self_handle);
            ExclusiveBorrow borrow(self);
            std::swap(self.metadata, map);
        },
        nb::arg("value").none());
    refuse_deletion(cls, "_metadata");
}

}  // namespace vexa::py
