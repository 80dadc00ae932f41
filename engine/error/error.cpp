/*
 * Turns an error kind and its payload into text, and makes each kind carry exactly the payload its
 * table row names. One table indexed by ErrorKind gives each kind's name, payload shape and
 * message template: constructors check against it, `display` fills the template, and `debug`
 * prints the name with the payload quoted by `debug_text`. A WithCause error wraps another error
 * and a foreign cause; `display` shows the innermost plain error, `debug` shows both. `what`
 * builds the display text on first use and keeps it.
 */
#include "engine/error/error.hpp"

#include <array>
#include <charconv>
#include <cstring>

#include "engine/error/utf8.hpp"
#include "engine/unwind/decimal.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// One table row per kind: the name for `debug`, the payload shape its constructors must match, and
// the display template.
struct KindInfo {
    std::string_view name;
    Payload payload;
    // The message template; `{}` marks a payload slot.
    std::string_view templ;
};

// Indexed by the numeric value of ErrorKind, so rows must stay in enum order; WithCause is the
// only InnerAndCause row, which `display` relies on.
constexpr std::array<KindInfo, ERROR_KIND_COUNT> KINDS{{
    {"DifferentEnvironments", Payload::None, "different environments encountered"},
    {"VariableExists", Payload::Message, "variable exists: {}"},
    {"VariableNotExisting", Payload::Message, "variable does not exist: {}"},
    {"VariableNameInvalid", Payload::NameAndMessage, "variable name '{}' invalid: {}"},
    {"ConstraintNameInvalid", Payload::Message, "constraint name invalid: {}"},
    {"InvalidBounds", Payload::Message, "invalid bounds: {}"},
    {"InvalidInversion", Payload::Message, "invalid inversion: {}"},
    {"Compression", Payload::Message, "compression failed: {}"},
    {"Decoding", Payload::Message, "decoding failed: {}"},
    {"Formatter", Payload::Message, "formatting failed: {}"},
    {"UnsupportedOperation", Payload::Message, "unsupported operation: {}"},
    {"Internal", Payload::Message, "internal VexaModel error: '{}'"},
    {"Dtype", Payload::Message, "invalid data type: {}"},
    {"Computation", Payload::Message, "error during computation: {}"},
    {"NoConstraintForKey", Payload::Message, "no constraint for key: {}"},
    {"DuplicateConstraintName", Payload::Message, "duplicate constraint name: {}"},
    {"ModelNotQuadratic", Payload::None, "the model is not linear or quadratic"},
    {"ModelNotUnconstrained", Payload::None, "the model is not unconstrained"},
    {"ModelSenseNotMinimize", Payload::None, "the model's sense is not Minimize"},
    {"Vtype", Payload::Message, "unexpected Vtype: {}"},
    {"Translation", Payload::Message, "translation error: {}"},
    {"IndexOutOfBounds", Payload::Message, "index out of bounds: {}"},
    {"Evaluation", Payload::Message, "error in evaluation: {}"},
    {"SampleIncorrectLength", Payload::Message, "sample incorrect length: {}"},
    {"SampleUnexpectedVariable", Payload::Message, "sample contains unexpected variable: {}"},
    {"SampleIncompatibleVtype", Payload::None, "sample contains incompatible variable assignments"},
    {"VariableNames", Payload::Message, "{}"},
    {"TransformationPass", Payload::NameAndMessage, "error in Transformation pass '{}': {}"},
    {"AnalysisPass", Payload::NameAndMessage, "error in Analysis pass '{}': {}"},
    {"IfElsePass", Payload::Message, "error in IfElse pass: {}"},
    {"MetaAnalysisPass", Payload::NameAndMessage, "error in MetaAnalysis pass '{}': {}"},
    {"Compilation", Payload::Message, "compilation error: {}"},
    {"RandomSampling", Payload::Message, "random sampling failed due to: {}"},
    {"WithCause", Payload::InnerAndCause, ""},
}};

// Unlike `kind_name` and `payload_of`, an out-of-range kind fails the check instead of falling
// back.
const KindInfo& info(ErrorKind kind) {
    auto index = static_cast<std::size_t>(kind);
    check(index < KINDS.size(), "error kind out of range");
    return KINDS[index];
}

// Called by each public constructor; e.g. VexaModelError(ErrorKind::Internal) fails here because
// Internal takes a Message.
void expect_payload(ErrorKind kind, Payload payload) {
    check(info(kind).payload == payload, "error kind built with the wrong payload");
}

// Writes `templ` with its `{}` slots filled by `first` and `second`, in order.
void fill(std::string& out, std::string_view templ, std::string_view first, std::string_view second) {
    // The first `{}` takes `first`, every later one `second`; with "x" and "bad", "variable name
    // '{}' invalid: {}" becomes "variable name 'x' invalid: bad". A `{` not followed by `}` is
    // copied as is.
    int slot = 0;
    for (std::size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == '{' && i + 1 < templ.size() && templ[i + 1] == '}') {
            out += slot++ == 0 ? first : second;
            ++i;
        } else {
            out += templ[i];
        }
    }
}

// Lowercase hex without prefix or padding; a 32-bit value needs at most 8 digits, so the buffer
// always suffices.
void append_hex(std::string& out, std::uint32_t value) {
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    (void)ec;
    out.append(buffer, end);
}

bool printable(std::uint32_t cp) {
    if (cp < 0x20 || cp == 0x7F) return false;
    if (cp >= 0x80 && cp < 0xA0) return false;
    if (cp == 0xAD) return false;
    if (cp >= 0xD800 && cp < 0xE000) return false;
    if (cp >= 0x2028 && cp <= 0x2029) return false;
    if (cp >= 0x200B && cp <= 0x200F) return false;
    if (cp == 0xFEFF) return false;
    return cp <= 0x10FFFF;
}

}  // namespace

// Never fails: a value outside the table gives "?", and `payload_of` then gives None.
std::string_view kind_name(ErrorKind kind) noexcept {
    auto index = static_cast<std::size_t>(kind);
    return index < KINDS.size() ? KINDS[index].name : std::string_view("?");
}

Payload payload_of(ErrorKind kind) noexcept {
    auto index = static_cast<std::size_t>(kind);
    return index < KINDS.size() ? KINDS[index].payload : Payload::None;
}

VexaModelError::VexaModelError(ErrorKind kind) : kind_(kind) { expect_payload(kind, Payload::None); }

VexaModelError::VexaModelError(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {
    expect_payload(kind, Payload::Message);
}

VexaModelError::VexaModelError(ErrorKind kind, std::string name, std::string message)
    : kind_(kind), name_(std::move(name)), message_(std::move(message)) {
    expect_payload(kind, Payload::NameAndMessage);
}

VexaModelError VexaModelError::with_cause(VexaModelError inner, std::shared_ptr<const ErrorCause> cause) {
    // Built as DifferentEnvironments because that kind has no payload and so passes the
    // constructor's check; the kind is replaced next, as no constructor accepts WithCause.
    VexaModelError error(ErrorKind::DifferentEnvironments);
    error.kind_ = ErrorKind::WithCause;
    error.inner_ = std::make_shared<const VexaModelError>(std::move(inner));
    error.cause_ = std::move(cause);
    return error;
}

// Every IO failure becomes a Compression error; for system or generic codes the number follows the
// message, e.g. code 2 adds " (os error 2)".
VexaModelError VexaModelError::from_io_error(std::error_code code) {
    std::string description = code.message();
    if (code.category() == std::system_category() || code.category() == std::generic_category()) {
        description += " (os error ";
        append_decimal(description, static_cast<std::int64_t>(code.value()));
        description += ')';
    }
    return VexaModelError(ErrorKind::Compression, std::move(description));
}

VexaModelError VexaModelError::from_io_error(std::string description) {
    return VexaModelError(ErrorKind::Compression, std::move(description));
}

VexaModelError VexaModelError::from_decode_error(std::string description) {
    return VexaModelError(ErrorKind::Decoding, std::move(description));
}

VexaModelError VexaModelError::from_format_error() {
    return VexaModelError(ErrorKind::Formatter, "an error occurred when formatting an argument");
}

// EmptyRange gets the empty-range text; any other value gets the non-finite text.
VexaModelError VexaModelError::from_uniform_error(UniformFailure failure) {
    return VexaModelError(ErrorKind::RandomSampling, failure == UniformFailure::EmptyRange
                                                         ? "low > high (or equal if exclusive) in uniform distribution"
                                                         : "Non-finite range in uniform distribution");
}

void VexaModelError::display(std::string& out) const {
    // A chain of WithCause errors shows the message of its first plain error.
    const VexaModelError* error = this;
    // Each WithCause link must have an inner error; a chain of any depth ends at the first error
    // of another kind, whose template is used.
    while (error->kind_ == ErrorKind::WithCause) {
        check(error->inner_ != nullptr, "WithCause error without an inner error");
        error = error->inner_.get();
    }
    const KindInfo& kind = info(error->kind_);
    switch (kind.payload) {
    case Payload::None: out += kind.templ; break;
    case Payload::Message: fill(out, kind.templ, error->message_, {}); break;
    case Payload::NameAndMessage: fill(out, kind.templ, error->name_, error->message_); break;
    // Only WithCause has this payload, and the loop above has unwrapped every WithCause.
    case Payload::InnerAndCause: raise_fault("unreachable: WithCause after unwrapping");
    }
}

std::string VexaModelError::display() const {
    std::string out;
    display(out);
    return out;
}

// The kind name, then the payload in parentheses with texts quoted by `debug_text`; e.g.
// VariableExists with message x gives VariableExists(ErrString("x")). WithCause recurses into the
// inner error and the cause, printing "?" for either when absent.
std::string VexaModelError::debug() const {
    std::string out(kind_name(kind_));
    switch (payload_of(kind_)) {
    case Payload::None: break;
    case Payload::Message: out.append("(ErrString(").append(debug_text(message_)).append("))"); break;
    case Payload::NameAndMessage:
        out.append("(").append(debug_text(name_)).append(", ErrString(").append(debug_text(message_)).append("))");
        break;
    case Payload::InnerAndCause:
        out += "(";
        out += inner_ ? inner_->debug() : std::string("?");
        out += ", PyErrW { err: ";
        out += cause_ ? cause_->debug() : std::string("?");
        out += " })";
        break;
    }
    return out;
}

const char* VexaModelError::what() const noexcept {
    // Formed on first request: most errors are converted without ever being asked.
    if (!what_) {
        // If building the text throws, a fixed name is returned so `what` stays noexcept; `what_`
        // stays empty, so the next call tries again.
        try {
            what_ = std::make_shared<const std::string>(display());
        } catch (...) {
            return "VexaModelError";
        }
    }
    return what_->c_str();
}

// Walks the text with the strict decoder: a well-formed code point is escaped or copied, a
// malformed byte becomes \x and its hex. E.g. a, tab, b and a stray byte 80 give "a\tb\x80" in
// quotes.
std::string debug_text(std::string_view text) {
    std::string out = "\"";
    utf8::Reader reader(text);
    while (!reader.done()) {
        const utf8::Decoded decoded = reader.peek();
        const std::string_view bytes = text.substr(reader.position(), decoded.ok() ? decoded.length : 1);
        // A malformed byte is shown as the byte it is, so it cannot pass for a
        // character; the bytes after it are looked at afresh.
        reader.skip(bytes.size());
        if (!decoded.ok()) {
            out += "\\x";
            if (decoded.value < 0x10) out += '0';
            append_hex(out, decoded.value);
            continue;
        }
        const std::uint32_t cp = decoded.value;
        switch (cp) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\0': out += "\\0"; continue;
        default: break;
        }
        if (!printable(cp)) {
            out += "\\u{";
            append_hex(out, cp);
            out += '}';
            continue;
        }
        // A printable code point is copied as its own bytes, with no re-encoding.
        out += bytes;
    }
    out += '"';
    return out;
}

}  // namespace vexa
