#pragma once
// The conventions of every Python class of the module, one row per class.
//
// All classes share: base `object`, "builtins" as their module (the type's
// full name is "builtins.<Name>"), no instance dict, no weak references, no
// cycle-collector support, a borrow state in every instance. What differs is
// declared here and nowhere else: the constructor's text signature (a class
// without one refuses instantiation, also through `C.__new__(C)`), whether
// Python code may subclass it, whether its instances belong to the thread
// that made them, its hash, whether the module adds it, and, for the classes
// that method arguments accept in a wrapped form, the carrier attribute and
// the refusal text. The argument extractors of `python/args/fallback.hpp` and
// the class builder of `python/utils/classes.hpp` read this table.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vexa::py {

// `__hash__`: the interpreter's identity hash, none (`__hash__ = None`, for a
// class with equality of its own), or the class's own slot.
enum class Hash : std::uint8_t { Identity, None, Own };
enum class Exposure : std::uint8_t { Module, ReturnedOnly };

struct ClassInfo {
    const char* name;
    // "PyBounds(lower=..., upper=...)"; null: no constructor.
    const char* signature = nullptr;
    // Object arguments: the attribute a wrapper carries the instance in, and
    // the TypeError text when nothing fits.
    const char* carrier = nullptr;
    const char* expected = nullptr;
    // Thread-bound classes: the path their owning-thread messages name.
    const char* class_path = nullptr;
    bool subclassable = false;
    bool thread_bound = false;
    Exposure exposure = Exposure::Module;
    Hash hash = Hash::Identity;
    // Its operators are native number slots (python/expression/number_slots.cpp).
    bool number_slots = false;
};

// Every class, in the order the module adds them, then the returned-only ones.
enum class ClassId : std::uint8_t {
    ValueSource, Vtype, Sense, Ctype, Comparator, TranslationTarget, Unbounded, Expression, Variable,
    Environment, Bounds, Model, ModelMetadata, Constraint, ModelSpecs, ConstraintCollection, Solution, Timer,
    ConstraintCollectionIterator, ExpressionIterator, Constant, Linear, Quadratic, HigherOrder, LpTranslator,
    MpsTranslator, BqmTranslator, QuboTranslator, Qubo, PassManager, Pipeline, IfElsePass, IR, AnalysisCache,
    LogElement, ActionType, TransformationOutcome, TransformationPass, AnalysisPass, MetaAnalysisPass,
    ChangeSensePass, MaxBiasAnalysis, BinarySpinPass, ToUnconstrainedBinaryPipeline, ToBinaryMinimizationPipeline,
    IntegerToBinaryPass, CheckModelSpecsAnalysis, EqualityConstraintsToQuadraticPenaltyPass, GeToLeConstraintsPass,
    LeToEqConstraintsPass, MinValueForConstraintsAnalysis, SpecsAnalysis,
    Timing, ResultView, ResultIterator, SampleView, SampleIterator, SamplesIterator, BinarySpinInfo, MaxBias,
    MinConstraintValues, IfElseInfo, IntegerToBinaryInfo,
    Count
};

inline constexpr std::size_t CLASS_COUNT = static_cast<std::size_t>(ClassId::Count);

namespace class_rows {
constexpr Exposure RETURNED = Exposure::ReturnedOnly;
}  // namespace class_rows

// clang-format off
inline constexpr std::array<ClassInfo, CLASS_COUNT> CLASSES{{
    {.name = "PyValueSource"},
    {.name = "PyVtype", .hash = Hash::None},
    {.name = "PySense", .hash = Hash::None},
    {.name = "PyCtype", .hash = Hash::None},
    {.name = "PyComparator", .hash = Hash::None},
    {.name = "PyTranslationTarget", .hash = Hash::None},
    {.name = "PyUnbounded", .signature = "PyUnbounded()", .subclassable = true},
    {.name = "PyExpression", .signature = "PyExpression(env=None)", .carrier = "_expr",
     .expected = "Expected (Py)Expression", .subclassable = true, .hash = Hash::None, .number_slots = true},
    {.name = "PyVariable", .signature = "PyVariable(name, vtype, bounds=None, env=None)", .carrier = "_v",
     .expected = "Expected (Py)Variable", .hash = Hash::Own, .number_slots = true},
    {.name = "PyEnvironment", .signature = "PyEnvironment()", .carrier = "_env",
     .expected = "Expected (Py)Environment", .hash = Hash::None},
    {.name = "PyBounds", .signature = "PyBounds(lower=..., upper=...)", .carrier = "_b",
     .expected = "Expected (Py)Bounds", .hash = Hash::None},
    {.name = "PyModel", .signature = "PyModel(name, sense, env)", .carrier = "_m", .expected = "Expected (Py)Model",
     .hash = Hash::Own},
    {.name = "PyModelMetadata", .signature = "PyModelMetadata()", .subclassable = true},
    {.name = "PyConstraint", .signature = "PyConstraint(lhs, rhs, cmp, name=None)", .carrier = "_c",
     .expected = "Expected (Py)Constraint", .subclassable = true, .hash = Hash::None},
    {.name = "PyModelSpecs",
     .signature = "PyModelSpecs(sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables)",
     .carrier = "_sp", .expected = "Expected (Py)ModelSpecs"},
    {.name = "PyConstraintCollection", .signature = "PyConstraintCollection()", .carrier = "_cc",
     .expected = "Expected (Py)ConstraintCollection", .hash = Hash::None},
    {.name = "PySolution",
     .signature = "PySolution(samples, counts, raw_energies, obj_values, feasible, constraints, variables_bounds, "
                  "timing, sense, env, vtypes, tol)",
     .carrier = "_s", .expected = "Expected (Py)Solution", .hash = Hash::None},
    {.name = "PyTimer"},
    {.name = "PyConstraintCollectionIterator"},
    {.name = "PyExpressionIterator"},
    {.name = "PyConstant", .subclassable = true},
    {.name = "PyLinear", .subclassable = true},
    {.name = "PyQuadratic", .subclassable = true},
    {.name = "PyHigherOrder", .subclassable = true},
    {.name = "PyLpTranslator"},
    {.name = "PyMpsTranslator"},
    {.name = "PyBqmTranslator"},
    {.name = "PyQuboTranslator"},
    {.name = "PyQubo"},
    {.name = "PyPassManager", .signature = "PyPassManager(passes)",
     .class_path = "vexamodel_python::transform::pass_manager::PyPassManager", .thread_bound = true},
    {.name = "PyPipeline", .signature = "PyPipeline(passes, name=None)",
     .class_path = "vexamodel_python::transform::pipeline::PyPipeline", .subclassable = true, .thread_bound = true},
    {.name = "PyIfElsePass", .signature = "PyIfElsePass(requires, condition, then, otherwise, name=None)",
     .class_path = "vexamodel_python::transform::ifelse::PyIfElsePass", .subclassable = true, .thread_bound = true},
    {.name = "PyIR"},
    {.name = "PyAnalysisCache", .signature = "PyAnalysisCache()"},
    {.name = "PyLogElement"},
    {.name = "PyActionType", .hash = Hash::None},
    {.name = "PyTransformationOutcome", .signature = "PyTransformationOutcome(model, action, analysis=None)"},
    {.name = "PyTransformationPass", .signature = "PyTransformationPass(*args, **kwargs)", .subclassable = true},
    {.name = "PyAnalysisPass", .signature = "PyAnalysisPass(*args, **kwargs)", .subclassable = true},
    {.name = "PyMetaAnalysisPass", .signature = "PyMetaAnalysisPass(*args, **kwargs)", .subclassable = true},
    {.name = "PyChangeSensePass", .signature = "PyChangeSensePass(sense)"},
    {.name = "PyMaxBiasAnalysis", .signature = "PyMaxBiasAnalysis()"},
    {.name = "PyBinarySpinPass", .signature = "PyBinarySpinPass(vtype, prefix)"},
    {.name = "PyToUnconstrainedBinaryPipeline"},
    {.name = "PyToBinaryMinimizationPipeline"},
    {.name = "PyIntegerToBinaryPass", .signature = "PyIntegerToBinaryPass()"},
    {.name = "PyCheckModelSpecsAnalysis", .signature = "PyCheckModelSpecsAnalysis(specs)"},
    {.name = "PyEqualityConstraintsToQuadraticPenaltyPass",
     .signature = "PyEqualityConstraintsToQuadraticPenaltyPass(penalty_scaling)"},
    {.name = "PyGeToLeConstraintsPass", .signature = "PyGeToLeConstraintsPass()"},
    {.name = "PyLeToEqConstraintsPass", .signature = "PyLeToEqConstraintsPass()"},
    {.name = "PyMinValueForConstraintsAnalysis", .signature = "PyMinValueForConstraintsAnalysis()"},
    {.name = "PySpecsAnalysis", .signature = "PySpecsAnalysis()"},
    {.name = "PyTiming", .exposure = class_rows::RETURNED, .hash = Hash::None},
    {.name = "PyResultView", .exposure = class_rows::RETURNED},
    {.name = "PyResultIterator", .exposure = class_rows::RETURNED},
    {.name = "PySampleView", .exposure = class_rows::RETURNED},
    {.name = "PySampleIterator", .exposure = class_rows::RETURNED},
    {.name = "PySamplesIterator", .exposure = class_rows::RETURNED},
    {.name = "PyBinarySpinInfo", .exposure = class_rows::RETURNED},
    {.name = "MaxBias", .exposure = class_rows::RETURNED},
    {.name = "MinConstraintValues", .exposure = class_rows::RETURNED},
    {.name = "IfElseInfo", .exposure = class_rows::RETURNED},
    {.name = "IntegerToBinaryInfo", .exposure = class_rows::RETURNED},
}};
// clang-format on

constexpr const ClassInfo& class_info(ClassId id) { return CLASSES[static_cast<std::size_t>(id)]; }

// Conventions the table must keep; a wrong row fails the build.
consteval bool table_is_consistent() {
    std::size_t subclassable = 0;
    std::size_t constructible = 0;
    for (const ClassInfo& row : CLASSES) {
        if (row.name == nullptr) return false;
        if ((row.carrier == nullptr) != (row.expected == nullptr)) return false;
        if (row.thread_bound != (row.class_path != nullptr)) return false;
        subclassable += row.subclassable ? 1 : 0;
        constructible += row.signature != nullptr ? 1 : 0;
    }
    return subclassable == 13 && constructible == 29;
}
static_assert(CLASS_COUNT == 63);
static_assert(table_is_consistent());

}  // namespace vexa::py
