/*
 * Builds the module's Python exception classes lazily from a fixed table and turns engine errors
 * into Python exceptions. CLASSES, indexed by ExcClass, gives each class its name, base and
 * docstring. exception_class creates a class on first request, after first creating its base by
 * recursion, and caches it in cells for the life of the process. class_of_kind and class_for_kind
 * map an ErrorKind to a class. set_error uses them to make an engine error the current Python
 * exception, and builds a cause chain through exception_for for WithCause errors. PyErrW carries a
 * Python exception inside an engine error as its cause, and error_with_current_cause wraps the
 * current Python exception into one.
 */
#include "python/errors/exceptions.hpp"

#include <array>

#include "engine/unwind/fault.hpp"

namespace vexa::py {
namespace {

// One row of CLASSES: the unqualified class name, the class it derives from, and the docstring
// handed to the interpreter, which may be null.
struct ClassInfo {
    const char* name;
    ExcClass base;  // VexaModel's own base is Python's Exception
    const char* doc;
};

// Base of every class that has no more specific parent. exception_class gives this class
// PyExc_Exception instead of reading its own base field, so ROOT naming itself as base is never
// followed.
constexpr ExcClass ROOT = ExcClass::VexaModel;

// In the order the module adds them; every base comes before its subclasses.
const std::array<ClassInfo, EXCEPTION_CLASS_COUNT> CLASSES{{
    {"PyVexaModelError", ROOT, "The based VexaModel error type."},
    {"PyUnsupportedOperationError", ROOT, "Raised when an operation is used on an unsupported type."},
    {"PyCompressionError", ROOT, "Raised when an error occurred during the compression step of encoding."},
    {"PyInternalPanicError", ROOT, "Raised when an internal and unrecoverable error occurred."},
    {"PyComputationError", ROOT, "Raised when an error occurred in an internal computation."},
    {"PyDuplicateConstraintNameError", ROOT, "Raised when a duplicate constraint name is used."},
    {"PyVariableOutOfRangeError", ROOT,
     "Raised when a variable referenced in an expression is out of bounds for the environment.\n"
     "\n"
     "This error typically occurs when querying coefficients (linear, quadratic,\n"
     "or higher-order) from an `Expression` using a `Variable` whose index does not\n"
     "exist in the environment's internal registry.\n"
     "\n"
     "This may happen if:\n"
     "    - A variable is used from a different environment\n"
     "    - A variable was removed or never registered properly\n"
     "    - A raw index or tuple refers to a non-existent variable ID"},
    {"PyVariableExistsError", ROOT,
     "Raised when trying to create a variable with a name that already exists.\n"
     "\n"
     "Variable names must be unique within an `Environment`. Attempting to redefine\n"
     "a variable with the same name will raise this exception."},
    {"PyVariableNotExistingError", ROOT, "Raised when trying to get a variable with a name that does not exist."},
    {"PyVariableCreationError", ROOT,
     "Raised when an error occurs during the creation of a variable.\n"
     "\n"
     "For example, binary and spin variables cannot be created with bounds."},
    {"PyVariablesFromDifferentEnvsError", ROOT,
     "Raised when multiple variables from different environments are used together.\n"
     "\n"
     "All variables in an expression or constraint must belong to the same\n"
     "`Environment`. Mixing across environments is disallowed to ensure consistency."},
    {"PyDifferentEnvsError", ROOT,
     "Raised when two incompatible environments are passed to a model or operation.\n"
     "\n"
     "Unlike `VariablesFromDifferentEnvsError`, this error may occur at the model level\n"
     "or in structural operations that require consistency across multiple environments."},
    {"PyNoActiveEnvironmentFoundError", ROOT,
     "Raised when a variable or expression is created without an active environment context.\n"
     "\n"
     "This typically happens when not using `with Environment(): ...` and no environment\n"
     "was explicitly provided."},
    {"PyMultipleActiveEnvironmentsError", ROOT,
     "Raised when multiple environments are active simultaneously.\n"
     "\n"
     "This is a logic error, since `vexa_model` only supports one active environment\n"
     "at a time. This is enforced to maintain clarity and safety."},
    {"PyDecodeError", ROOT,
     "Raised when decoding or deserialization of binary data fails.\n"
     "\n"
     "This can occur if the encoded data is corrupted, incompatible, or not generated\n"
     "by `.encode()`."},
    {"PyIllegalConstraintNameError", ROOT, "Raised when a constraint is tried to be created with an illegal name."},
    {"PyTranslationError", ROOT, "Raised when an error occurred during translation."},
    {"PyModelNotQuadraticError", ExcClass::Translation,
     "Raised when a model is expected to be quadratic but contains higher-order terms.\n"
     "\n"
     "Some solvers or transformations require the model to have at most quadratic\n"
     "expressions. This error signals that unsupported terms were detected."},
    {"PyModelNotUnconstrainedError", ExcClass::Translation,
     "Raised when an operation requires an unconstrained model, but constraints are present.\n"
     "\n"
     "Some solution methods may only work on unconstrained models, such as when\n"
     "transforming a symbolic model to a low-level format."},
    {"PyModelSenseNotMinimizeError", ExcClass::Translation,
     "Raised when an operation requires a model with minimization sense, but has maximization sense.\n"
     "\n"
     "Some model formats only work with minimization sense. In this case, consider\n"
     "setting the sense to `minimize` before the transformation, and multiplying the\n"
     "objective by `-1` if necessary."},
    {"PyModelVtypeError", ExcClass::Translation,
     "Raised when an operation has certain constraints on a model's variable types that are violated.\n"
     "\n"
     "Some solution methods may only work on models where all variables have the same\n"
     "type, or where only certain variable types are permitted."},
    {"PyVariableNamesError", ExcClass::Translation,
     "Raised when the QuboTranslator tries to create a model from a QUBO matrix, but the provided variable "
     "names are invalid.\n"
     "\n"
     "If variable names are provided to the QuboTranslator, they have to be unique, and the number of names "
     "has to match the number of variables in the QUBO matrix."},
    {"PyEvaluationError", ROOT, "Raised when an error occured during evaluation of a model."},
    {"PySolutionTranslationError", ROOT, nullptr},
    {"PySampleIncorrectLengthError", ExcClass::SolutionTranslation,
     "Raised when a sample length is different from the number of model variables.\n"
     "\n"
     "When an external solution format is translated to an VexaModel Solution, the number of\n"
     "variable assignments in the solution's sample has to exactly match the number of\n"
     "variables in the model environment that is passed to the translator."},
    {"PySampleUnexpectedVariableError", ExcClass::SolutionTranslation,
     "Raised when a sample contains a variable with a name that is not present in the environment.\n"
     "\n"
     "When a sample is translated to an VexaModel Result, the currently active environment has to\n"
     "contain the same variables as the sample."},
    {"PySampleIncompatibleVtypeError", ExcClass::SolutionTranslation,
     "Raised when a sample's assignments have variable types incompatible with the model's variable types.\n"
     "\n"
     "When an external solution format is translated to a VexaModel Solution, the variable\n"
     "assignments are tried to be converted into the model's corresponding variable type.\n"
     "This may fail when the assignment types are incompatible.\n"
     "\n"
     "Note that conversions with precision loss or truncation are admitted, but\n"
     "conversions of variables outside the permitted range will fail."},
    {"PyStartCannotBeInferredError", ROOT, "To be raised when the start value in the quicksum cannot be inferred."},
    {"PySampleColCreationError", ROOT, "Raised when an error occured during creation of a sample column."},
    {"PyNoConstraintForKeyError", ROOT, "Raised getting a constraint from the constraints that does not exist."},
    {"PyTransformationError", ROOT, "Raised when an error occured during a transformation."},
    {"PyTransformationPassError", ExcClass::Transformation,
     "Raised when an error occured during execution of a transformation pass."},
    {"PyAnalysisPassError", ExcClass::Transformation,
     "Raised when an error occured during execution of an analysis pass."},
    {"PyIfElsePassError", ExcClass::Transformation,
     "Raised when an error occured during execution of an analysis pass."},
    {"PyMetaAnalysisPassError", ExcClass::Transformation,
     "Raised when an error occured during execution of a meta analysis pass."},
    {"PyCompilationError", ExcClass::Transformation, "Raised when an error occured during compilation."},
    {"PyRandomSamplingError", ROOT, "Raised when an error occured during random sampling."},
}};

// One cell per class; filled once, never released.
std::array<PyObject*, EXCEPTION_CLASS_COUNT> cells{};

// Converts the enum to its CLASSES position and faults on a value at or past
// EXCEPTION_CLASS_COUNT, so CLASSES and cells are only indexed in range.
std::size_t index_of(ExcClass which) {
    auto index = static_cast<std::size_t>(which);
    check(index < CLASSES.size(), "exception class out of range");
    return index;
}

// Maps each engine error kind to the class it raises. Several kinds share a class: Formatter and
// Internal both give the root VexaModel class, and InvalidInversion and UnsupportedOperation both
// give UnsupportedOperation.
ExcClass class_of_kind(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::DifferentEnvironments: return ExcClass::DifferentEnvs;
    case ErrorKind::VariableExists: return ExcClass::VariableExists;
    case ErrorKind::VariableNotExisting: return ExcClass::VariableNotExisting;
    case ErrorKind::VariableNameInvalid: return ExcClass::VariableNames;
    case ErrorKind::ConstraintNameInvalid: return ExcClass::IllegalConstraintName;
    case ErrorKind::InvalidBounds: return ExcClass::VariableCreation;
    case ErrorKind::InvalidInversion: return ExcClass::UnsupportedOperation;
    case ErrorKind::Compression: return ExcClass::Compression;
    case ErrorKind::Decoding: return ExcClass::Decode;
    case ErrorKind::Formatter: return ExcClass::VexaModel;
    case ErrorKind::UnsupportedOperation: return ExcClass::UnsupportedOperation;
    case ErrorKind::Internal: return ExcClass::VexaModel;
    case ErrorKind::Dtype: return ExcClass::SampleColCreation;
    case ErrorKind::Computation: return ExcClass::Computation;
    case ErrorKind::NoConstraintForKey: return ExcClass::NoConstraintForKey;
    case ErrorKind::DuplicateConstraintName: return ExcClass::DuplicateConstraintName;
    case ErrorKind::ModelNotQuadratic: return ExcClass::ModelNotQuadratic;
    case ErrorKind::ModelNotUnconstrained: return ExcClass::ModelNotUnconstrained;
    case ErrorKind::ModelSenseNotMinimize: return ExcClass::ModelSenseNotMinimize;
    case ErrorKind::Vtype: return ExcClass::ModelVtype;
    case ErrorKind::Translation: return ExcClass::Translation;
    case ErrorKind::Evaluation: return ExcClass::Evaluation;
    case ErrorKind::SampleIncorrectLength: return ExcClass::SampleIncorrectLength;
    case ErrorKind::SampleUnexpectedVariable: return ExcClass::SampleUnexpectedVariable;
    case ErrorKind::SampleIncompatibleVtype: return ExcClass::SampleIncompatibleVtype;
    case ErrorKind::VariableNames: return ExcClass::VariableNames;
    case ErrorKind::TransformationPass: return ExcClass::TransformationPass;
    case ErrorKind::AnalysisPass: return ExcClass::AnalysisPass;
    case ErrorKind::IfElsePass: return ExcClass::IfElsePass;
    case ErrorKind::MetaAnalysisPass: return ExcClass::MetaAnalysisPass;
    case ErrorKind::Compilation: return ExcClass::Compilation;
    case ErrorKind::RandomSampling: return ExcClass::RandomSampling;
    // These two kinds are answered before this function is reached: IndexOutOfBounds by
    // class_for_kind with the builtin IndexError, and WithCause by exception_for, which converts
    // the wrapped error instead.
    case ErrorKind::IndexOutOfBounds:
    case ErrorKind::WithCause: break;
    }
    raise_fault("error kind without an exception class");
}

// Converts the error's display text to a Python str of exactly its byte length. If the interpreter
// cannot build it, the result is an invalid object and the Python error stays pending for the
// caller.
nb::object message_object(const VexaModelError& error) {
    std::string text = error.display();
    return nb::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// A new exception object for a plain (not WithCause) error.
nb::object exception_object(const VexaModelError& error) {
    nb::object message = message_object(error);
    // An invalid message means the str could not be made; throwing python_error carries the
    // pending error up to the catch in set_error.
    if (!message.is_valid()) throw nb::python_error();
    // Calling the class with the message as its only argument makes the exception instance.
    PyObject* result = PyObject_CallOneArg(class_for_kind(error.kind()), message.ptr());
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

// The exception object for any error; WithCause attaches its carried
// exception as the cause, the outermost cause winning in a nested chain.
nb::object exception_for(const VexaModelError& error) {
    // Plain errors end the recursion. For WithCause, the wrapped error is converted first and then
    // receives this level's cause.
    if (error.kind() != ErrorKind::WithCause) return exception_object(error);
    check(error.inner() != nullptr, "WithCause error without an inner error");
    // Each level calls itself on its inner error. For a chain A(WithCause) -> B(WithCause) -> C,
    // this first builds C's exception, sets B's cause on it, and then overwrites that with A's
    // cause.
    nb::object inner = exception_for(*error.inner());
    // A cause that is not a PyErrW is dropped, and the inner exception is returned without a
    // cause.
    if (auto* cause = dynamic_cast<const PyErrW*>(error.cause().get())) {
        // PyException_SetCause steals its argument and sets __suppress_context__.
        PyException_SetCause(inner.ptr(), nb::borrow(cause->exception()).release().ptr());
    }
    return inner;
}

}  // namespace

// Range-checked lookup of the bare name, without the builtins.errors prefix that the created class
// carries.
const char* exception_name(ExcClass which) { return CLASSES[index_of(which)].name; }

// Classes are created only here, and a request for a subclass recurses through its base chain. For
// example, exception_class(SampleIncorrectLength) creates VexaModel, then SolutionTranslation,
// then SampleIncorrectLength; every later request for any of the three returns the cached pointer.
PyObject* exception_class(ExcClass which) {
    std::size_t index = index_of(which);
    if (cells[index]) return cells[index];
    const ClassInfo& info = CLASSES[index];
    // The root is detected by its enum value rather than by its base field, because ROOT names
    // itself as base and following it would recurse without end.
    PyObject* base = which == ExcClass::VexaModel ? PyExc_Exception : exception_class(info.base);
    // PyErr_NewExceptionWithDoc splits the dotted name at its last dot into __module__ and the
    // class name, so PyDecodeError gets module builtins.errors and name PyDecodeError.
    std::string qualified = std::string("builtins.errors.") + info.name;
    PyObject* created = PyErr_NewExceptionWithDoc(qualified.c_str(), info.doc, base, nullptr);
    if (!created) {
        std::string reason = "Failed to initialize new exception type.";
        // Constructing python_error fetches and clears the pending interpreter error. Its text
        // goes into the fault message, and no Python error is left set.
        if (PyErr_Occurred()) {
            nb::python_error error;
            reason += ' ';
            reason += error.what();
        }
        raise_fault(reason);
    }
    // Creating a class can run Python code; keep the first one stored.
    if (cells[index])
        Py_DECREF(created);
    else
        cells[index] = created;
    return cells[index];
}

PyObject* class_for_kind(ErrorKind kind) {
    // IndexOutOfBounds maps to the builtin IndexError, so Python code catching IndexError also
    // catches these engine errors; every other kind goes through the module's own classes.
    if (kind == ErrorKind::IndexOutOfBounds) return PyExc_IndexError;
    return exception_class(class_of_kind(kind));
}

void set_error(const VexaModelError& error) {
    // Plain errors set their class with the message str as the exception value.
    if (error.kind() != ErrorKind::WithCause) {
        nb::object message = message_object(error);
        // If the message str could not be made, the error from that failure is left as the current
        // exception instead.
        if (message.is_valid()) PyErr_SetObject(class_for_kind(error.kind()), message.ptr());
        return;
    }
    // The WithCause path builds a full instance with its cause chain. A Python failure anywhere in
    // between surfaces as python_error and is restored as the current exception.
    try {
        nb::object exception = exception_for(error);
        // Passing the instance's own type along with the instance keeps the class chosen by
        // exception_for and the cause already attached to it.
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    } catch (nb::python_error& failure) {
        failure.restore();
    }
}

// Creates the class on first use, then raises through the py::raise overload that takes a class
// object.
void raise(ExcClass which, const std::string& message) { py::raise(exception_class(which), message); }

PyErrW::PyErrW(nb::object exception) : exception_(std::move(exception)) {}

// The error and its cause may be destroyed on a thread that does not hold the GIL.
// PyGILState_Ensure takes it only if needed so the reference drop is legal, and Release restores
// the previous state.
PyErrW::~PyErrW() {
    // The carried exception is released with the interpreter lock held.
    PyGILState_STATE state = PyGILState_Ensure();
    exception_.reset();
    PyGILState_Release(state);
}

// Returns the exception's repr for engine-side debug text, falling back to <exception> if repr or
// its UTF-8 conversion fails. PyErr_Clear then discards any such failure, so this call never
// leaves a Python error pending.
std::string PyErrW::debug() const {
    PyGILState_STATE state = PyGILState_Ensure();
    std::string text = "<exception>";
    if (PyObject* repr = PyObject_Repr(exception_.ptr())) {
        if (const char* utf8 = PyUnicode_AsUTF8(repr)) text = utf8;
        Py_DECREF(repr);
    }
    PyErr_Clear();
    PyGILState_Release(state);
    return text;
}

// The python_error constructor takes and clears the interpreter's current exception. Its value is
// borrowed into a PyErrW so the new error owns a reference, and set_error later attaches it as
// __cause__ of the inner error's exception.
VexaModelError error_with_current_cause(VexaModelError inner) {
    nb::python_error current;
    return VexaModelError::with_cause(std::move(inner), std::make_shared<PyErrW>(nb::borrow(current.value())));
}

}  // namespace vexa::py
