#pragma once
// The one error type of the engine.
//
// Every fallible engine operation throws a `VexaModelError`; it travels up
// unchanged and is turned into a Python exception only at the Python boundary.
// Its message is fixed by its kind (see `display`).

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace vexa {

enum class ErrorKind : std::uint8_t {
    DifferentEnvironments = 0,
    VariableExists = 1,
    VariableNotExisting = 2,
    VariableNameInvalid = 3,
    ConstraintNameInvalid = 4,
    InvalidBounds = 5,
    InvalidInversion = 6,
    Compression = 7,
    Decoding = 8,
    Formatter = 9,
    UnsupportedOperation = 10,
    Internal = 11,
    Dtype = 12,
    Computation = 13,
    NoConstraintForKey = 14,
    DuplicateConstraintName = 15,
    ModelNotQuadratic = 16,
    ModelNotUnconstrained = 17,
    ModelSenseNotMinimize = 18,
    Vtype = 19,
    Translation = 20,
    IndexOutOfBounds = 21,
    Evaluation = 22,
    SampleIncorrectLength = 23,
    SampleUnexpectedVariable = 24,
    SampleIncompatibleVtype = 25,
    VariableNames = 26,
    TransformationPass = 27,
    AnalysisPass = 28,
    IfElsePass = 29,
    MetaAnalysisPass = 30,
    Compilation = 31,
    RandomSampling = 32,
    WithCause = 33,
};

inline constexpr int ERROR_KIND_COUNT = 34;

// What a kind carries besides its kind.
enum class Payload : std::uint8_t { None, Message, NameAndMessage, InnerAndCause };

std::string_view kind_name(ErrorKind kind) noexcept;
Payload payload_of(ErrorKind kind) noexcept;

// The exception that an error carries as its cause (kind `WithCause`). The
// engine knows nothing about it but how to show it in the debug form; the
// Python layer supplies the concrete holder.
class ErrorCause {
public:
    virtual ~ErrorCause() = default;
    // The record form used inside the debug form of an error.
    virtual std::string debug() const = 0;
};

class VexaModelError : public std::exception {
public:
    // Kinds without payload.
    explicit VexaModelError(ErrorKind kind);
    // Kinds with one message.
    VexaModelError(ErrorKind kind, std::string message);
    // Kinds with a name and a message (VariableNameInvalid and the pass errors).
    VexaModelError(ErrorKind kind, std::string name, std::string message);

    static VexaModelError with_cause(VexaModelError inner, std::shared_ptr<const ErrorCause> cause);

    // Conversions from foreign failures.
    static VexaModelError from_io_error(std::error_code code);
    static VexaModelError from_io_error(std::string description);
    static VexaModelError from_decode_error(std::string description);
    static VexaModelError from_format_error();
    enum class UniformFailure { EmptyRange, NonFiniteRange };
    static VexaModelError from_uniform_error(UniformFailure failure);

    ErrorKind kind() const noexcept { return kind_; }
    const std::string& name() const noexcept { return name_; }
    const std::string& message() const noexcept { return message_; }
    // Set for WithCause only.
    const VexaModelError* inner() const noexcept { return inner_.get(); }
    const std::shared_ptr<const ErrorCause>& cause() const noexcept { return cause_; }

    // The message of the error as its kind's template gives it.
    std::string display() const;
    void display(std::string& out) const;
    // The debug form, shown in the text of internal faults.
    std::string debug() const;

    const char* what() const noexcept override;

private:
    ErrorKind kind_;
    std::string name_;
    std::string message_;
    std::shared_ptr<const VexaModelError> inner_;
    std::shared_ptr<const ErrorCause> cause_;
    mutable std::shared_ptr<const std::string> what_;
};

// A text in debug form: quoted, with \" \\ \n \r \t \0 escaped and other
// non-printable characters as \u{hex}.
std::string debug_text(std::string_view text);

}  // namespace vexa
