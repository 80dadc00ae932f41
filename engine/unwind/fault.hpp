#pragma once
// Internal faults: broken invariants and states that cannot occur.
//
// A fault is raised only through `raise_fault` or `check`, never through
// assert/abort. Raising one reports it on standard error and, on a thread that
// is inside a guarded call, records its text and a backtrace for that thread;
// then it unwinds as `InternalFault` until a guard (or the binding layer)
// catches it.

#include <cstdint>
#include <exception>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace vexa {

struct FaultLocation {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

class InternalFault : public std::exception {
public:
    // `message` is empty-optional for a fault whose payload carries no text.
    InternalFault(std::optional<std::string> message, FaultLocation location);

    const char* what() const noexcept override;
    bool has_text() const noexcept { return message_.has_value(); }
    // The message, or the fallback text for a fault without one.
    const std::string& message() const noexcept;
    const FaultLocation& location() const noexcept { return location_; }

private:
    std::optional<std::string> message_;
    FaultLocation location_;
};

// Text used for a fault whose payload carries no text.
inline constexpr std::string_view FAULT_WITHOUT_TEXT = "internal fault without a message";

[[noreturn]] void raise_fault(std::string message, std::source_location where = std::source_location::current());

// Raises a fault without a text payload (the rare case of a foreign payload).
[[noreturn]] void raise_fault_without_text(std::source_location where = std::source_location::current());

// Continues a fault that already was reported (for example one that crossed a
// call into Python and came back): no report, no record.
[[noreturn]] void resume_fault(std::string message);

inline void check(bool condition, std::string_view message,
                  std::source_location where = std::source_location::current()) {
    if (!condition) [[unlikely]]
        raise_fault(std::string(message), where);
}

// Narrowing conversions that fault instead of wrapping.
template <class To, class From>
To checked_cast(From value, std::source_location where = std::source_location::current());

// 2^63: a double d converts to std::int64_t in range exactly when
// -2^63 <= d < 2^63 (never for NaN), the test `fits_int64` makes.
inline constexpr double TWO_POW_63 = 9223372036854775808.0;
inline bool fits_int64(double value) noexcept { return value >= -TWO_POW_63 && value < TWO_POW_63; }

}  // namespace vexa

#include "engine/unwind/fault_inl.hpp"
