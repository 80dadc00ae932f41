#pragma once
// The module's exception classes and the conversion of engine errors into them.

#include <memory>
#include <string>

#include "engine/error/error.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

enum class ExcClass : int {
    VexaModel,
    UnsupportedOperation,
    Compression,
    InternalPanic,
    Computation,
    DuplicateConstraintName,
    VariableOutOfRange,
    VariableExists,
    VariableNotExisting,
    VariableCreation,
    VariablesFromDifferentEnvs,
    DifferentEnvs,
    NoActiveEnvironmentFound,
    MultipleActiveEnvironments,
    Decode,
    IllegalConstraintName,
    Translation,
    ModelNotQuadratic,
    ModelNotUnconstrained,
    ModelSenseNotMinimize,
    ModelVtype,
    VariableNames,
    Evaluation,
    SolutionTranslation,
    SampleIncorrectLength,
    SampleUnexpectedVariable,
    SampleIncompatibleVtype,
    StartCannotBeInferred,
    SampleColCreation,
    NoConstraintForKey,
    Transformation,
    TransformationPass,
    AnalysisPass,
    IfElsePass,
    MetaAnalysisPass,
    Compilation,
    RandomSampling,
};

// RandomSampling is the last member.
inline constexpr int EXCEPTION_CLASS_COUNT = static_cast<int>(ExcClass::RandomSampling) + 1;

// The class object (borrowed, lives for the process), created with its bases
// on first request. Faults if the interpreter refuses to create it.
PyObject* exception_class(ExcClass which);
// The class name, e.g. "PyDecodeError".
const char* exception_name(ExcClass which);

// Sets the Python exception for an engine error as the current exception.
void set_error(const VexaModelError& error);
// The class an error kind raises (IndexOutOfBounds: IndexError).
PyObject* class_for_kind(ErrorKind kind);

// Raises `which` with one message argument.
[[noreturn]] void raise(ExcClass which, const std::string& message);

// A Python exception carried through the engine as the cause of an error.
class PyErrW final : public ErrorCause {
public:
    explicit PyErrW(nb::object exception);
    ~PyErrW() override;
    std::string debug() const override;
    nb::handle exception() const { return exception_; }

private:
    nb::object exception_;
};

// Wraps the current Python exception (which the call clears) into an engine
// error of the given kind's class, keeping the exception as its cause.
VexaModelError error_with_current_cause(VexaModelError inner);

}  // namespace vexa::py
