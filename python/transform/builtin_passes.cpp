// The built-in passes as Python classes, one call at a time: the six
// transformations (`run` gives an outcome, `backwards` a solution), the four
// analyses (`run` gives the result object or None) and the two predefined
// pipelines (`create` gives a PyPipeline). They are not pass-manager items.

#include "engine/transform/binary_spin.hpp"
#include "engine/transform/change_sense.hpp"
#include "engine/transform/equality_penalty.hpp"
#include "engine/transform/ge_to_le.hpp"
#include "engine/transform/integer_to_binary.hpp"
#include "engine/transform/le_to_eq.hpp"
#include "engine/transform/max_bias.hpp"
#include "engine/transform/min_value.hpp"
#include "engine/transform/predefined_pipelines.hpp"
#include "engine/transform/specs_analysis.hpp"
#include "python/model/model.hpp"
#include "python/sol/solution.hpp"
#include "python/specs/specs.hpp"
#include "python/transform/outcome.hpp"
#include "python/transform/passes.hpp"
#include "python/transform/results.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// Holds one engine pass by value next to the class id given as CLASS; each alias below is one
// Python class built from an engine pass type.
template <class Engine, ClassId id>
struct Builtin : Instance {
    static constexpr ClassId CLASS = id;
    Engine pass;
};

using PyChangeSensePass = Builtin<ChangeSensePass, ClassId::ChangeSensePass>;
using PyGeToLeConstraintsPass = Builtin<GeToLeConstraintsPass, ClassId::GeToLeConstraintsPass>;
using PyLeToEqConstraintsPass = Builtin<LeToEqConstraintsPass, ClassId::LeToEqConstraintsPass>;
using PyIntegerToBinaryPass = Builtin<IntegerToBinaryPass, ClassId::IntegerToBinaryPass>;
using PyBinarySpinPass = Builtin<BinarySpinPass, ClassId::BinarySpinPass>;
using PyPenaltyPass =
    Builtin<EqualityConstraintsToQuadraticPenalty, ClassId::EqualityConstraintsToQuadraticPenaltyPass>;
using PyMaxBiasAnalysis = Builtin<MaxBiasAnalysis, ClassId::MaxBiasAnalysis>;
using PyMinValueAnalysis = Builtin<MinValueForConstraintAnalysis, ClassId::MinValueForConstraintsAnalysis>;
using PySpecsAnalysis = Builtin<SpecsAnalysis, ClassId::SpecsAnalysis>;
using PyCheckSpecsAnalysis = Builtin<CheckModelSpecsAnalysis, ClassId::CheckModelSpecsAnalysis>;

// These two classes hold no state and get no constructor; they only carry the static create method
// bound below.
struct PyToBinaryMinimizationPipeline : Instance {
    static constexpr ClassId CLASS = ClassId::ToBinaryMinimizationPipeline;
};
struct PyToUnconstrainedBinaryPipeline : Instance {
    static constexpr ClassId CLASS = ClassId::ToUnconstrainedBinaryPipeline;
};

// Arguments of these classes are instances (a subclass included); objects
// that only carry one in an attribute are refused.
const PyModel* model_instance(nb::handle object) { return &find_or_raise<PyModel>(object); }
const PySolution* solution_instance(nb::handle object) { return &find_or_raise<PySolution>(object); }
const PyAnalysisCache* cache_instance(nb::handle object) { return &find_or_raise<PyAnalysisCache>(object); }
// The Specs value is returned out of the shared borrow, so the analysis built from it keeps its
// own Specs and needs no borrow of the Python specs object afterwards.
Specs specs_instance(nb::handle object) {
    const PyModelSpecs& specs = find_or_raise<PyModelSpecs>(object);
    SharedBorrow borrow(specs);
    return specs.specs;
}

// Shared by transformations and analyses: name comes straight from the engine pass, and requires
// is turned into a Python list of strings.
template <class Self>
void bind_identity(nb::class_<Self>& cls) {
    cls.def(getter("name", [](const Self& self) { return self.pass.name(); }))
        .def(getter("requires", [](const Self& self) { return string_list(self.pass.requirements()); }));
}

// Adds invalidates, run and backwards to a transformation class, then completes it; each pass is
// given the engine cache held inside the PyAnalysisCache argument.
template <class Self>
void bind_transformation(nb::module_& module, nb::class_<Self>& cls) {
    bind_identity(cls);
    cls.def(getter("invalidates", [](const Self& self) { return string_list(self.pass.invalidates()); }))
        .def(method(
            "run",
            [](const Self& self, const PyModel* model, const PyAnalysisCache* cache) {
                // The borrow lives only inside this lambda, so it ends once the deep clone exists;
                // the pass then consumes the clone and the caller's model object is left as it
                // was.
                Model source = [&] {
                    SharedBorrow borrow(*model);
                    return model->model->read()->deep_clone();
                }();
                // Held until the lambda returns, so it covers both the pass and the conversion of
                // its analysis into a Python object.
                SharedBorrow cache_borrow(*cache);
                TransformationOutcome outcome = self.pass.run(std::move(source), cache->cache);
                std::optional<nb::object> analysis;
                // An analysis the pass produced becomes a Python object here; without one,
                // analysis stays empty and the outcome reports None.
                if (outcome.analysis) analysis = element_to_python(std::move(*outcome.analysis));
                // The slack list is there even when no slack was added.
                if constexpr (std::is_same_v<Self, PyLeToEqConstraintsPass>)
                    if (!analysis) analysis = nb::list();
                return make_outcome(std::move(outcome.model), outcome.action, std::move(analysis));
            },
            param("model", &model_instance), param("cache", &cache_instance)))
        .def(method(
            "backwards",
            [](const Self& self, const PySolution* solution, const PyAnalysisCache* cache) {
                // Both borrows last for the whole call; the solution is copied out of its read
                // lock so the engine pass works on its own value.
                SharedBorrow solution_borrow(*solution);
                SharedBorrow cache_borrow(*cache);
                Solution copy = *solution->solution->read();
                return make_solution(self.pass.backwards(std::move(copy), cache->cache));
            },
            param("solution", &solution_instance), param("cache", &cache_instance)));
    finish_class(module, cls);
}

template <class Self>
void bind_analysis(nb::module_& module, nb::class_<Self>& cls) {
    bind_identity(cls);
    cls.def(method(
        "run",
        [](const Self& self, const PyModel* model, const PyAnalysisCache* cache) -> nb::object {
            SharedBorrow model_borrow(*model);
            SharedBorrow cache_borrow(*cache);
            // The read guard lives only inside the lambda, so the model's lock is released before
            // the result is converted, while the borrow of the model object remains.
            std::optional<AnalysisCacheElement> result = [&] {
                auto locked = model->model->read();
                return self.pass.run(*locked, cache->cache);
            }();
            // An analysis that produced nothing is reported to Python as None rather than raising.
            if (!result) return nb::none();
            return element_to_python(*result);
        },
        param("model", &model_instance), param("cache", &cache_instance)));
    finish_class(module, cls);
}

}  // namespace

// Each block declares one class, gives it a constructor or a static create, then adds the shared
// members; classes with a constructor taking no arguments just build a default engine pass.
void bind_builtin_passes(nb::module_& module) {
    {
        auto cls = declare_class<PyChangeSensePass>();
        // The sense argument is converted by extract_sense before the engine pass is built with
        // it.
        cls.def(constructor([](Sense sense) { return PyChangeSensePass{{}, ChangeSensePass(sense)}; },
                            param("sense", &extract_sense)));
        bind_transformation(module, cls);
    }
    {
        auto cls = declare_class<PyMaxBiasAnalysis>();
        cls.def(constructor([] { return PyMaxBiasAnalysis{{}, MaxBiasAnalysis()}; }));
        bind_analysis(module, cls);
    }
    {
        auto cls = declare_class<PyBinarySpinPass>();
        cls.def(constructor(
            [](Vtype vtype, std::optional<std::string>& prefix) {
                // The prefix arrives as an optional string and is moved into the engine pass
                // unchanged.
                return PyBinarySpinPass{{}, BinarySpinPass(vtype, std::move(prefix))};
            },
            param("vtype", &extract_vtype), nullable_param("prefix", &extract_text)));
        bind_transformation(module, cls);
    }
    {
        auto cls = declare_class<PyToUnconstrainedBinaryPipeline>();
        cls.def(static_method(
            "create",
            [](double penalty_factor) {
                // Every call builds a new engine pipeline from penalty_factor and wraps it in a
                // fresh PyPipeline.
                return make_object(PyPipeline(to_unconstrained_binary_pipeline(penalty_factor)));
            },
            number("penalty_factor")));
        finish_class(module, cls);
    }
    {
        auto cls = declare_class<PyToBinaryMinimizationPipeline>();
        cls.def(static_method("create", [] { return make_object(PyPipeline(to_binary_minimization_pipeline())); }));
        finish_class(module, cls);
    }
    {
        auto cls = declare_class<PyIntegerToBinaryPass>();
        cls.def(constructor([] { return PyIntegerToBinaryPass{{}, IntegerToBinaryPass()}; }));
        bind_transformation(module, cls);
    }
    {
        auto cls = declare_class<PyCheckSpecsAnalysis>();
        // The specs argument is already a copy taken by specs_instance, so the analysis never
        // refers to the Python specs object.
        cls.def(constructor([](Specs& specs) { return PyCheckSpecsAnalysis{{}, CheckModelSpecsAnalysis(specs)}; },
                            param("specs", &specs_instance)));
        bind_analysis(module, cls);
    }
    {
        auto cls = declare_class<PyPenaltyPass>();
        // The Python keyword is penalty_scaling; its number becomes the scaling of the equality
        // penalty pass.
        cls.def(constructor(
            [](double scaling) { return PyPenaltyPass{{}, EqualityConstraintsToQuadraticPenalty(scaling)}; },
            number("penalty_scaling")));
        bind_transformation(module, cls);
    }
    {
        auto cls = declare_class<PyGeToLeConstraintsPass>();
        cls.def(constructor([] { return PyGeToLeConstraintsPass{{}, GeToLeConstraintsPass()}; }));
        bind_transformation(module, cls);
    }
    {
        auto cls = declare_class<PyLeToEqConstraintsPass>();
        cls.def(constructor([] { return PyLeToEqConstraintsPass{{}, LeToEqConstraintsPass()}; }));
        bind_transformation(module, cls);
    }
    {
        auto cls = declare_class<PyMinValueAnalysis>();
        cls.def(constructor([] { return PyMinValueAnalysis{{}, MinValueForConstraintAnalysis()}; }));
        bind_analysis(module, cls);
    }
    {
        auto cls = declare_class<PySpecsAnalysis>();
        cls.def(constructor([] { return PySpecsAnalysis{{}, SpecsAnalysis()}; }));
        bind_analysis(module, cls);
    }
}

}  // namespace vexa::py
