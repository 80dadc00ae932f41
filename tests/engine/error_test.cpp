/*
 * Tests the user-facing error type: the display template of each ErrorKind, the debug form,
 * escaping of text in debug output, and conversions from I/O, formatting and uniform-sampling
 * failures. The message table is indexed by kind, so it also pins the order and count of the enum.
 * Wrapping an error with a cause keeps the inner error's display text, and the cause shows only in
 * the debug form.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/error/error.hpp"

namespace vexa {
namespace {

// One row: an error as constructed, and the exact display text expected for it.
struct Case {
    VexaModelError error;
    const char* message;
};

TEST(ErrorMessages, EveryKindPrintsItsTemplate) {
    using K = ErrorKind;
    // Rows follow the enum order, one per kind, with the WithCause row last.
    const Case cases[] = {
        {VexaModelError(K::DifferentEnvironments), "different environments encountered"},
        {VexaModelError(K::VariableExists, "x"), "variable exists: x"},
        {VexaModelError(K::VariableNotExisting, "x"), "variable does not exist: x"},
        {VexaModelError(K::VariableNameInvalid, "n", "m"), "variable name 'n' invalid: m"},
        {VexaModelError(K::ConstraintNameInvalid, "m"), "constraint name invalid: m"},
        {VexaModelError(K::InvalidBounds, "m"), "invalid bounds: m"},
        {VexaModelError(K::InvalidInversion, "m"), "invalid inversion: m"},
        {VexaModelError(K::Compression, "m"), "compression failed: m"},
        {VexaModelError(K::Decoding, "m"), "decoding failed: m"},
        {VexaModelError(K::Formatter, "m"), "formatting failed: m"},
        {VexaModelError(K::UnsupportedOperation, "m"), "unsupported operation: m"},
        {VexaModelError(K::Internal, "x"), "internal VexaModel error: 'x'"},
        {VexaModelError(K::Dtype, "m"), "invalid data type: m"},
        {VexaModelError(K::Computation, "m"), "error during computation: m"},
        {VexaModelError(K::NoConstraintForKey, "m"), "no constraint for key: m"},
        {VexaModelError(K::DuplicateConstraintName, "m"), "duplicate constraint name: m"},
        {VexaModelError(K::ModelNotQuadratic), "the model is not linear or quadratic"},
        {VexaModelError(K::ModelNotUnconstrained), "the model is not unconstrained"},
        {VexaModelError(K::ModelSenseNotMinimize), "the model's sense is not Minimize"},
        {VexaModelError(K::Vtype, "m"), "unexpected Vtype: m"},
        {VexaModelError(K::Translation, "m"), "translation error: m"},
        {VexaModelError(K::IndexOutOfBounds, "m"), "index out of bounds: m"},
        {VexaModelError(K::Evaluation, "m"), "error in evaluation: m"},
        {VexaModelError(K::SampleIncorrectLength, "m"), "sample incorrect length: m"},
        {VexaModelError(K::SampleUnexpectedVariable, "m"), "sample contains unexpected variable: m"},
        {VexaModelError(K::SampleIncompatibleVtype), "sample contains incompatible variable assignments"},
        {VexaModelError(K::VariableNames, "a, b"), "a, b"},
        {VexaModelError(K::TransformationPass, "p", "m"), "error in Transformation pass 'p': m"},
        {VexaModelError(K::AnalysisPass, "p", "m"), "error in Analysis pass 'p': m"},
        {VexaModelError(K::IfElsePass, "m"), "error in IfElse pass: m"},
        {VexaModelError(K::MetaAnalysisPass, "p", "m"), "error in MetaAnalysis pass 'p': m"},
        {VexaModelError(K::Compilation, "m"), "compilation error: m"},
        {VexaModelError(K::RandomSampling, "m"), "random sampling failed due to: m"},
        {VexaModelError::with_cause(VexaModelError(K::AnalysisPass, "p", "m"), nullptr),
         "error in Analysis pass 'p': m"},
    };
    // Adding a kind without adding a row here, or dropping a row, fails this assert before any
    // message is compared.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(ERROR_KIND_COUNT));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Row i must hold kind i, so a row out of place fails here.
        EXPECT_EQ(static_cast<std::size_t>(cases[i].error.kind()), i);
        // kind_name labels a failing row with its kind.
        EXPECT_EQ(cases[i].error.display(), cases[i].message) << kind_name(cases[i].error.kind());
    }
}

TEST(ErrorMessages, EmptyMessageLeavesTheSlotEmpty) {
    // An empty payload leaves nothing after the colon and space; the separator is not dropped.
    EXPECT_EQ(VexaModelError(ErrorKind::VariableExists, "").display(), "variable exists: ");
}

TEST(ErrorMessages, NestedCausesShowTheFirstPlainError) {
    // A cause wrapping another cause is unwrapped down to the plain Compilation error for display.
    auto inner = VexaModelError::with_cause(VexaModelError(ErrorKind::Compilation, "c"), nullptr);
    EXPECT_EQ(VexaModelError::with_cause(inner, nullptr).display(), "compilation error: c");
}

// Serves as the cause in the debug test and supplies only its debug text.
struct FakeCause : ErrorCause {
    std::string debug() const override { return "Exc"; }
};

TEST(ErrorDebugForm, ShowsKindAndPayload) {
    EXPECT_EQ(VexaModelError(ErrorKind::DifferentEnvironments).debug(), "DifferentEnvironments");
    // Text payloads are wrapped in ErrString, while the name in VariableNameInvalid appears as a
    // bare quoted string.
    EXPECT_EQ(VexaModelError(ErrorKind::VariableNotExisting, "x").debug(), "VariableNotExisting(ErrString(\"x\"))");
    EXPECT_EQ(VexaModelError(ErrorKind::VariableNameInvalid, "n", "m").debug(),
              "VariableNameInvalid(\"n\", ErrString(\"m\"))");
    auto caused =
        VexaModelError::with_cause(VexaModelError(ErrorKind::ModelNotQuadratic), std::make_shared<FakeCause>());
    EXPECT_EQ(caused.debug(), "WithCause(ModelNotQuadratic, PyErrW { err: Exc })");
}

TEST(ErrorDebugForm, EscapesTexts) {
    EXPECT_EQ(debug_text("a\"b\\c\n\r\t"), "\"a\\\"b\\\\c\\n\\r\\t\"");
    EXPECT_EQ(debug_text(std::string("\0", 1)), "\"\\0\"");
    EXPECT_EQ(debug_text("\x01"), "\"\\u{1}\"");
    // Valid multi-byte characters pass through unescaped.
    EXPECT_EQ(debug_text("\u00e9\u4e2d"), "\"\u00e9\u4e2d\"");
    // Malformed UTF-8 shows as bytes, never as the character it resembles.
    EXPECT_EQ(debug_text("\xE9"), "\"\\xe9\"");
    EXPECT_EQ(debug_text("\xC0\xAF"), "\"\\xc0\\xaf\"");
}

TEST(ErrorConversions, ForeignFailures) {
    auto io = VexaModelError::from_io_error(std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(io.kind(), ErrorKind::Compression);
    // An I/O error maps to Compression and shows the system message with the OS error number.
    EXPECT_EQ(io.display(), "compression failed: No such file or directory (os error 2)");
    EXPECT_EQ(VexaModelError::from_format_error().display(),
              "formatting failed: an error occurred when formatting an argument");
    EXPECT_EQ(VexaModelError::from_uniform_error(VexaModelError::UniformFailure::EmptyRange).display(),
              "random sampling failed due to: low > high (or equal if exclusive) in uniform distribution");
    EXPECT_EQ(VexaModelError::from_uniform_error(VexaModelError::UniformFailure::NonFiniteRange).display(),
              "random sampling failed due to: Non-finite range in uniform distribution");
}

}  // namespace
}  // namespace vexa
