// PyModel: checks, substitution, comparison, copies and printed forms.

#include "engine/core/evaluation.hpp"
#include "engine/core/ops.hpp"
#include "engine/io/model_text.hpp"
#include "python/args/union.hpp"
#include "python/constraint/collection.hpp"
#include "python/model/model.hpp"
#include "python/sol/views.hpp"
#include "python/specs/specs.hpp"
#include "python/utils/shell.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

// The replacement of `substitute`: an expression (tried first) or a variable.
using Replacement = std::variant<ExprContent, VarRef>;

// The expression form is tried first, then the variable form. Only when both fail is each
// extraction run again to catch its Python error, so the raised union error gives the reason each
// alternative was rejected; failure.raise() throws and never returns.
Replacement extract_replacement(nb::handle value) {
    if (auto content = try_arg<PyExpression>(value)) return std::move(*content);
    if (auto var = try_arg<PyVariable>(value)) return std::move(*var);
    UnionFailure failure("Replacement", {"Expr", "Var"});
    try {
        // The result is thrown away; the call is made only to capture the exception it raises.
        extract_arg<PyExpression>(value);
    } catch (nb::python_error& error) {
        failure.record(0, error);
    }
    try {
        extract_arg<PyVariable>(value);
    } catch (nb::python_error& error) {
        failure.record(1, error);
    }
    failure.raise();
}

// A sample view's solution and row, copied out under a short borrow; no
// other form is taken.
struct SampleRow {
    SharedSolution solution;
    std::uint64_t row;
};

// Anything but a sample view raises in find_or_raise. The borrow lasts only while the solution
// handle and the row number are copied.
SampleRow extract_sample_view(nb::handle object) {
    const PySampleView& view = find_or_raise<PySampleView>(object);
    SharedBorrow borrow(view);
    return {view.solution, view.row};
}

// Both read sides are held together while the evaluation runs, and the result is wrapped in a new
// solution object.
nb::object evaluate(const PyModel& self, const SharedSolution& solution) {
    auto model = self.model->read();
    auto input = solution->read();
    return make_solution(evaluate_solution(*model, *input));
}

nb::object evaluate_sample(const PyModel& self, const SampleRow& sample) {
    // Only the one row is copied, and the two locks are never held together.
    const Solution one = sample.solution->read()->extract(static_cast<std::size_t>(sample.row));
    // The solution's read guard was a temporary of the previous statement, so it has already ended
    // when the model's read side is taken here.
    Solution evaluated = evaluate_solution(*self.model->read(), one);
    // The evaluated solution has exactly one row, so the returned view points at row 0.
    return make_result_view(SharedSolution::make(std::move(evaluated)), 0);
}

// Unlike evaluate_sample, both read sides are held at once (the solution's first, then the
// model's), and the row is checked in place through a SampleView rather than copied.
nb::object violated_constraints(const PyModel& self, const SampleRow& sample) {
    auto solution = sample.solution->read();
    auto model = self.model->read();
    const SampleView view(*solution, static_cast<std::size_t>(sample.row));
    return make_collection(vexa::violated_constraints(*model, view));
}

// Print is any callable taking the output string, the model and format options; the whole text is
// built while the model's read side is held.
template <class Print>
std::string text_of(const PyModel& self, Print print) {
    std::string out;
    auto model = self.model->read();
    print(out, *model, FormatOpt::py());
    return out;
}

}  // namespace

void bind_model_general(nb::class_<PyModel>& cls) {
    using Self = const PyModel&;
    // evaluate_sample and violated_constraints share the sample parser, which accepts only sample
    // views.
    cls.def(method("evaluate", evaluate, arg<PySolution>("solution")))
        .def(method("evaluate_sample", evaluate_sample, param("sample", &extract_sample_view)))
        .def(method("violated_constraints", violated_constraints, param("sample", &extract_sample_view)))
        .def(method(
            "satisfies", [](Self self, const Specs& specs) { return self.model->read()->satisfies(specs); },
            arg<PyModelSpecs>("specs")))
        .def(method("get_specs", [](Self self) { return make_specs(self.model->read()->specs()); }))
        .def(changing_method(
            "substitute",
            [](PyModel& self, const VarRef& target, Replacement& replacement) {
                // The replacement is made before the model is locked: it may
                // be a view of this very model.
                Expression with = std::holds_alternative<VarRef>(replacement)
                                      ? std::get<VarRef>(replacement) * 1.0
                                      : std::get<ExprContent>(replacement).copy_out();
                // A variable replacement reaches this point as the expression 1.0 times the
                // variable, so substitute always receives an expression.
                self.model->write()->substitute(target, with);
            },
            arg<PyVariable>("target"), param("replacement", &extract_replacement)))
        .def(method(
            "equal_contents",
            [](Self self, PyModel& other) {
                // The two models are read under their own locks at the same time for the
                // comparison.
                auto mine = self.model->read();
                auto theirs = other.model->read();
                return mine->equal_contents(*theirs);
            },
            arg<PyModel>("other")))
        .def(method("deep_clone",
                    [](Self self) {
                        // A copy over a variable its environment removed
                        // would hold ids its own environment lacks.
                        const auto model = self.model->read();
                        model->require_held_ids();
                        // make_model goes through PyModel::from, so the clone gets its own lock
                        // and new empty metadata.
                        return make_model(model->deep_clone());
                    }))
        .def(method("__str__",
                    [](Self self) {
                        // __str__ and __repr__ differ only in the printer, fmt or dbg, and both
                        // use the Python format options.
                        return text_of(
                            self, [](std::string& out, const Model& m, const FormatOpt& opt) { fmt(out, m, opt); });
                    }))
        .def(method("__repr__", [](Self self) {
            return text_of(self, [](std::string& out, const Model& m, const FormatOpt& opt) { dbg(out, m, opt); });
        }));
}

}  // namespace vexa::py
