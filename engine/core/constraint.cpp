/*
 * Builds constraints, checks their names and compares them. A constructor checks a given name or
 * takes an automatic one from a process-wide counter, and moves the left side's constant to the
 * right. Name checking refuses empty names and names whose first character is not alphabetic. It
 * also lower-cases each name and tests it against the reserved prefixes, directly for ASCII heads
 * and through ICU's UTF-16 conversion and root-locale lower-casing otherwise. Equality comes in
 * two forms: eq compares names and variable ids, while equal_contents ignores names and goes
 * through a ContentComparison.
 */
#include "engine/core/constraint.hpp"

#include <atomic>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "engine/core/debug_text.hpp"
#include "engine/core/substitute.hpp"
#include "engine/error/error.hpp"
#include "engine/error/utf8.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa {
namespace {

// fetch_add hands each automatically named constraint a distinct number, even across threads.
// Relaxed order is enough because only distinctness is used.
std::atomic<std::uint64_t> CONSTRAINT_COUNTER{0};

constexpr std::string_view RESERVED_PREFIXES[] = {"inf", "nan"};

[[noreturn]] void refuse_name(std::string message) {
    throw VexaModelError(ErrorKind::ConstraintNameInvalid, std::move(message));
}

// The first character of `text` (not empty) and its length in bytes; a
// malformed sequence gives U+FFFD and length 0.
std::pair<UChar32, std::size_t> first_char(std::string_view text) {
    const utf8::Decoded c = utf8::decode(text, 0);
    // A length of 0 marks a malformed sequence for check_name, which then writes a fixed text in
    // place of the raw bytes.
    if (!c.ok()) return {0xFFFD, 0};
    return {static_cast<UChar32>(c.value), c.length};
}

bool is_alphabetic(UChar32 cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    // Non-ASCII code points below 0xAA are treated as non-alphabetic without asking ICU.
    return cp >= 0xAA && u_hasBinaryProperty(cp, UCHAR_ALPHABETIC);
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_starts_with_lowered(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(text[i]) != prefix[i]) return false;
    return true;
}

// Whether the full lower-case mapping of `name` starts with `prefix` (which
// is lower-case ASCII). Names whose first bytes are ASCII are decided
// directly: only ASCII letters lower-case to ASCII letters there.
bool lowered_starts_with(std::string_view name, std::string_view prefix) {
    const std::size_t head = std::min(name.size(), prefix.size());
    bool ascii = true;
    // Only the first prefix-length bytes decide the path. For example, "INFINITY" takes the ASCII
    // path, lowers to "inf..." and matches "inf".
    for (std::size_t i = 0; i < head; ++i) ascii = ascii && static_cast<unsigned char>(name[i]) < 0x80;
    if (ascii) return ascii_starts_with_lowered(name, prefix);

    // Through UTF-16 and the root locale's full mapping.
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t wide_length = 0;
    // This first call only measures. With no buffer it reports the UTF-16 length and sets
    // U_BUFFER_OVERFLOW_ERROR, which is the expected outcome here.
    u_strFromUTF8WithSub(nullptr, 0, &wide_length, name.data(), checked_cast<std::int32_t>(name.size()), 0xFFFD,
                         nullptr, &status);
    // Any other failure counts as not starting with the prefix, so the name is not refused for it.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    std::u16string wide(static_cast<std::size_t>(wide_length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide.data(), wide_length, nullptr, name.data(), checked_cast<std::int32_t>(name.size()),
                         0xFFFD, nullptr, &status);
    check(U_SUCCESS(status), "constraint name conversion failed");
    status = U_ZERO_ERROR;
    // The empty locale string selects the root locale. As with the conversion, a first call
    // measures and a second one fills.
    const std::int32_t lowered_length = u_strToLower(nullptr, 0, wide.data(), wide_length, "", &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    std::u16string lowered(static_cast<std::size_t>(lowered_length), u'\0');
    status = U_ZERO_ERROR;
    u_strToLower(lowered.data(), lowered_length, wide.data(), wide_length, "", &status);
    check(U_SUCCESS(status), "constraint name lower-casing failed");
    // The comparison runs one UTF-16 unit at a time, against the ASCII prefix widened to char16_t.
    if (lowered.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowered[i] != static_cast<char16_t>(prefix[i])) return false;
    return true;
}

}  // namespace

std::string_view comparator_debug_name(Comparator comparator) {
    switch (comparator) {
    case Comparator::Eq: return "Eq";
    case Comparator::Le: return "Le";
    case Comparator::Ge: return "Ge";
    }
    raise_fault("invalid Comparator value");
}

void Constraint::check_name(std::optional<std::string_view> name) {
    if (!name) return;
    // Empty names are refused first, so first_char always gets at least one byte.
    if (name->empty()) refuse_name("constraint names cannot be empty strings");
    const auto [first, length] = first_char(*name);
    if (!is_alphabetic(first)) {
        std::string message = "constraint names must start with an alphabetical character, is ";
        if (length == 0)
            message += "\xEF\xBF\xBD";
        else
            message += name->substr(0, length);
        refuse_name(std::move(message));
    }
    // The first matching prefix throws, and the message lists every reserved prefix. For example,
    // "Nancy" gives "constraint names cannot start with one of 'inf, nan', is Nancy".
    for (std::string_view prefix : RESERVED_PREFIXES) {
        if (!lowered_starts_with(*name, prefix)) continue;
        std::string message = "constraint names cannot start with one of '";
        for (std::size_t i = 0; i < std::size(RESERVED_PREFIXES); ++i) {
            if (i != 0) message += ", ";
            message += RESERVED_PREFIXES[i];
        }
        message += "', is ";
        message += *name;
        refuse_name(std::move(message));
    }
}

Constraint::Constraint(Expression lhs, Comparator comparator, double rhs, std::optional<std::string> name)
    : lhs_(std::move(lhs)), rhs_(rhs), comparator_(comparator), auto_name_(!name) {
    // The check runs before any member is used for naming, so a refused name leaves the counter
    // untouched.
    check_name(name);
    const double c = lhs_.offset();
    lhs_.set_offset(c - c);
    // For example, x + 3 <= 5 is stored with left side x and right side 5 - 3 = 2.
    rhs_ = rhs - c;
    if (name) {
        name_ = std::move(*name);
    } else {
        // For example, counter value 7 gives the name "c7".
        name_.assign(1, 'c');
        append_decimal(name_, CONSTRAINT_COUNTER.fetch_add(1, std::memory_order_relaxed));
    }
}

Ctype Constraint::ctype() const noexcept {
    switch (comparator_) {
    case Comparator::Eq: return Ctype::Equality;
    case Comparator::Le: return Ctype::LessEqual;
    case Comparator::Ge: return Ctype::GreaterEqual;
    }
    return Ctype::Equality;
}

void Constraint::set_name(std::string name) {
    check_name(name);
    adopt_name(std::move(name));
}

void Constraint::adopt_name(std::string key) noexcept {
    name_ = std::move(key);
    auto_name_ = false;
}

void Constraint::substitute(const VarRef& target, const Expression& replacement) {
    // lhs_ is assigned only after substitute returns, so a throw leaves the old left side in
    // place.
    lhs_ = vexa::substitute(lhs_, target, replacement);
}

Constraint Constraint::deep_clone(ArcEnv env) const {
    // The private constructor keeps name_ and auto_name_ as they are, and skips the name check,
    // the counter and the offset move.
    return Constraint(lhs_.deep_clone(std::move(env)), rhs_, comparator_, name_, auto_name_);
}

bool Constraint::eq(const Constraint& other) const {
    // A NaN right side compares unequal to everything, so such a constraint is never eq, not even
    // to itself.
    return rhs_ == other.rhs_ && comparator_ == other.comparator_ && name_ == other.name_ && lhs_.eq(other.lhs_);
}

bool Constraint::equal_contents(const Constraint& other) const {
    // A fresh comparison, for a single call that shares nothing with other comparisons.
    ContentComparison compare;
    return equal_contents(other, compare);
}

bool Constraint::equal_contents(const Constraint& other, ContentComparison& compare) const {
    return rhs_ == other.rhs_ && comparator_ == other.comparator_ && compare.expressions(lhs_, other.lhs_);
}

std::string Constraint::debug() const {
    std::string out = "Constraint { lhs: ";
    out += lhs_.debug();
    out += ", rhs: ";
    append_debug_number(out, rhs_);
    out += ", comparator: ";
    out += comparator_debug_name(comparator_);
    out += ", name: ";
    out += debug_text(name_);
    out += ", auto_name: ";
    out += auto_name_ ? "true" : "false";
    out += " }";
    return out;
}

}  // namespace vexa
