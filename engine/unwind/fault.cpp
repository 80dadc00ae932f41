/*
 * Builds InternalFault values and throws them. Both raise functions first report the fault through
 * unwind::report_fault, while resume_fault throws with an empty location and makes no report.
 */
#include "engine/unwind/fault.hpp"

#include "engine/unwind/unwinder.hpp"

namespace vexa {

InternalFault::InternalFault(std::optional<std::string> message, FaultLocation location)
    : message_(std::move(message)), location_(std::move(location)) {}

const std::string& InternalFault::message() const noexcept {
    // A function-local static, so the returned reference outlives the call and what() can hand out
    // its c_str.
    static const std::string fallback(FAULT_WITHOUT_TEXT);
    return message_ ? *message_ : fallback;
}

const char* InternalFault::what() const noexcept { return message().c_str(); }

static FaultLocation location_of(const std::source_location& where) {
    return FaultLocation{where.file_name(), where.line(), where.column()};
}

void raise_fault(std::string message, std::source_location where) {
    InternalFault fault(std::move(message), location_of(where));
    unwind::report_fault(fault);
    throw fault;
}

void raise_fault_without_text(std::source_location where) {
    InternalFault fault(std::nullopt, location_of(where));
    unwind::report_fault(fault);
    throw fault;
}

void resume_fault(std::string message) { throw InternalFault(std::move(message), FaultLocation{}); }

}  // namespace vexa
