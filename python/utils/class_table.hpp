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

// Every class, in the order the module adds them, then the returned-only ones.
// clang-format off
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
// clang-format on

struct ClassInfo {
    // The row's own id: a row out of place fails the build. ClassId::Count
    // for a row of its own, outside the table (development hooks).
    ClassId id;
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

inline constexpr std::size_t CLASS_COUNT = static_cast<std::size_t>(ClassId::Count);

namespace class_rows {
constexpr Exposure RETURNED = Exposure::ReturnedOnly;
}  // namespace class_rows

// clang-format off
inline constexpr std::array<ClassInfo, CLASS_COUNT> CLASSES{{
    {.id = ClassId::ValueSource, .name = "PyValueSource"},
    {.id = ClassId::Vtype, .name = "PyVtype", .hash = Hash::None},
    {.id = ClassId::Sense, .name = "PySense", .hash = Hash::None},
    {.id = ClassId::Ctype, .name = "PyCtype", .hash = Hash::None},
    {.id = ClassId::Comparator, .name = "PyComparator", .hash = Hash::None},
    {.id = ClassId::TranslationTarget, .name = "PyTranslationTarget", .hash = Hash::None},
    {.id = ClassId::Unbounded, .name = "PyUnbounded", .signature = "PyUnbounded()", .subclassable = true},
    {.id = ClassId::Expression, .name = "PyExpression", .signature = "PyExpression(env=None)", .carrier = "_expr",
     .expected = "Expected (Py)Expression", .subclassable = true, .hash = Hash::None, .number_slots = true},
    {.id = ClassId::Variable, .name = "PyVariable", .signature = "PyVariable(name, vtype, bounds=None, env=None)",
     .carrier = "_v", .expected = "Expected (Py)Variable", .hash = Hash::Own, .number_slots = true},
    {.id = ClassId::Environment, .name = "PyEnvironment", .signature = "PyEnvironment()", .carrier = "_env",
     .expected = "Expected (Py)Environment", .hash = Hash::None},
    {.id = ClassId::Bounds, .name = "PyBounds", .signature = "PyBounds(lower=..., upper=...)", .carrier = "_b",
     .expected = "Expected (Py)Bounds", .hash = Hash::None},
    {.id = ClassId::Model, .name = "PyModel", .signature = "PyModel(name, sense, env)", .carrier = "_m",
     .expected = "Expected (Py)Model", .hash = Hash::Own},
    {.id = ClassId::ModelMetadata, .name = "PyModelMetadata", .signature = "PyModelMetadata()", .subclassable = true},
    {.id = ClassId::Constraint, .name = "PyConstraint", .signature = "PyConstraint(lhs, rhs, cmp, name=None)",
     .carrier = "_c", .expected = "Expected (Py)Constraint", .subclassable = true, .hash = Hash::None},
    {.id = ClassId::ModelSpecs, .name = "PyModelSpecs",
     .signature = "PyModelSpecs(sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables)",
     .carrier = "_sp", .expected = "Expected (Py)ModelSpecs"},
    {.id = ClassId::ConstraintCollection, .name = "PyConstraintCollection", .signature = "PyConstraintCollection()",
     .carrier = "_cc", .expected = "Expected (Py)ConstraintCollection", .hash = Hash::None},
    {.id = ClassId::Solution, .name = "PySolution",
     .signature = "PySolution(samples, counts, raw_energies, obj_values, feasible, constraints, variables_bounds, "
                  "timing, sense, env, vtypes, tol)",
     .carrier = "_s", .expected = "Expected (Py)Solution", .hash = Hash::None},
    {.id = ClassId::Timer, .name = "PyTimer"},
    {.id = ClassId::ConstraintCollectionIterator, .name = "PyConstraintCollectionIterator"},
    {.id = ClassId::ExpressionIterator, .name = "PyExpressionIterator"},
    {.id = ClassId::Constant, .name = "PyConstant", .subclassable = true},
    {.id = ClassId::Linear, .name = "PyLinear", .subclassable = true},
    {.id = ClassId::Quadratic, .name = "PyQuadratic", .subclassable = true},
    {.id = ClassId::HigherOrder, .name = "PyHigherOrder", .subclassable = true},
    {.id = ClassId::LpTranslator, .name = "PyLpTranslator"},
    {.id = ClassId::MpsTranslator, .name = "PyMpsTranslator"},
    {.id = ClassId::BqmTranslator, .name = "PyBqmTranslator"},
    {.id = ClassId::QuboTranslator, .name = "PyQuboTranslator"},
    {.id = ClassId::Qubo, .name = "PyQubo"},
    {.id = ClassId::PassManager, .name = "PyPassManager", .signature = "PyPassManager(passes)",
     .class_path = "vexamodel_python::transform::pass_manager::PyPassManager", .thread_bound = true},
    {.id = ClassId::Pipeline, .name = "PyPipeline", .signature = "PyPipeline(passes, name=None)",
     .class_path = "vexamodel_python::transform::pipeline::PyPipeline", .subclassable = true, .thread_bound = true},
    {.id = ClassId::IfElsePass, .name = "PyIfElsePass",
     .signature = "PyIfElsePass(requires, condition, then, otherwise, name=None)",
     .class_path = "vexamodel_python::transform::ifelse::PyIfElsePass", .subclassable = true, .thread_bound = true},
    {.id = ClassId::IR, .name = "PyIR"},
    {.id = ClassId::AnalysisCache, .name = "PyAnalysisCache", .signature = "PyAnalysisCache()"},
    {.id = ClassId::LogElement, .name = "PyLogElement"},
    {.id = ClassId::ActionType, .name = "PyActionType", .hash = Hash::None},
    {.id = ClassId::TransformationOutcome, .name = "PyTransformationOutcome",
     .signature = "PyTransformationOutcome(model, action, analysis=None)"},
    {.id = ClassId::TransformationPass, .name = "PyTransformationPass",
     .signature = "PyTransformationPass(*args, **kwargs)", .subclassable = true},
    {.id = ClassId::AnalysisPass, .name = "PyAnalysisPass", .signature = "PyAnalysisPass(*args, **kwargs)",
     .subclassable = true},
    {.id = ClassId::MetaAnalysisPass, .name = "PyMetaAnalysisPass", .signature = "PyMetaAnalysisPass(*args, **kwargs)",
     .subclassable = true},
    {.id = ClassId::ChangeSensePass, .name = "PyChangeSensePass", .signature = "PyChangeSensePass(sense)"},
    {.id = ClassId::MaxBiasAnalysis, .name = "PyMaxBiasAnalysis", .signature = "PyMaxBiasAnalysis()"},
    {.id = ClassId::BinarySpinPass, .name = "PyBinarySpinPass", .signature = "PyBinarySpinPass(vtype, prefix)"},
    {.id = ClassId::ToUnconstrainedBinaryPipeline, .name = "PyToUnconstrainedBinaryPipeline"},
    {.id = ClassId::ToBinaryMinimizationPipeline, .name = "PyToBinaryMinimizationPipeline"},
    {.id = ClassId::IntegerToBinaryPass, .name = "PyIntegerToBinaryPass", .signature = "PyIntegerToBinaryPass()"},
    {.id = ClassId::CheckModelSpecsAnalysis, .name = "PyCheckModelSpecsAnalysis",
     .signature = "PyCheckModelSpecsAnalysis(specs)"},
    {.id = ClassId::EqualityConstraintsToQuadraticPenaltyPass, .name = "PyEqualityConstraintsToQuadraticPenaltyPass",
     .signature = "PyEqualityConstraintsToQuadraticPenaltyPass(penalty_scaling)"},
    {.id = ClassId::GeToLeConstraintsPass, .name = "PyGeToLeConstraintsPass", .signature = "PyGeToLeConstraintsPass()"},
    {.id = ClassId::LeToEqConstraintsPass, .name = "PyLeToEqConstraintsPass", .signature = "PyLeToEqConstraintsPass()"},
    {.id = ClassId::MinValueForConstraintsAnalysis, .name = "PyMinValueForConstraintsAnalysis",
     .signature = "PyMinValueForConstraintsAnalysis()"},
    {.id = ClassId::SpecsAnalysis, .name = "PySpecsAnalysis", .signature = "PySpecsAnalysis()"},
    {.id = ClassId::Timing, .name = "PyTiming", .exposure = class_rows::RETURNED, .hash = Hash::None},
    {.id = ClassId::ResultView, .name = "PyResultView", .exposure = class_rows::RETURNED},
    {.id = ClassId::ResultIterator, .name = "PyResultIterator", .exposure = class_rows::RETURNED},
    {.id = ClassId::SampleView, .name = "PySampleView", .exposure = class_rows::RETURNED},
    {.id = ClassId::SampleIterator, .name = "PySampleIterator", .exposure = class_rows::RETURNED},
    {.id = ClassId::SamplesIterator, .name = "PySamplesIterator", .exposure = class_rows::RETURNED},
    {.id = ClassId::BinarySpinInfo, .name = "PyBinarySpinInfo", .exposure = class_rows::RETURNED},
    {.id = ClassId::MaxBias, .name = "MaxBias", .exposure = class_rows::RETURNED},
    {.id = ClassId::MinConstraintValues, .name = "MinConstraintValues", .exposure = class_rows::RETURNED},
    {.id = ClassId::IfElseInfo, .name = "IfElseInfo", .exposure = class_rows::RETURNED},
    {.id = ClassId::IntegerToBinaryInfo, .name = "IntegerToBinaryInfo", .exposure = class_rows::RETURNED},
}};
// clang-format on

constexpr const ClassInfo& class_info(ClassId id) { return CLASSES[static_cast<std::size_t>(id)]; }

// Conventions the table must keep; a wrong row fails the build.
consteval bool table_is_consistent() {
    for (std::size_t row = 0; row < CLASS_COUNT; ++row) {
        const ClassInfo& info = CLASSES[row];
        if (info.id != static_cast<ClassId>(row) || info.name == nullptr) return false;
        if ((info.carrier == nullptr) != (info.expected == nullptr)) return false;
        if (info.thread_bound != (info.class_path != nullptr)) return false;
    }
    return true;
}
static_assert(table_is_consistent());

// The classes the module adds: the rows before the returned-only ones.
consteval std::size_t module_class_count() {
    std::size_t count = 0;
    for (const ClassInfo& row : CLASSES) count += row.exposure == Exposure::Module ? 1 : 0;
    return count;
}
inline constexpr std::size_t MODULE_CLASS_COUNT = module_class_count();

}  // namespace vexa::py
