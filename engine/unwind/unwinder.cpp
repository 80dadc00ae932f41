#include "engine/unwind/unwinder.hpp"

#include <charconv>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include "engine/unwind/decimal.hpp"

namespace vexa::unwind {
namespace {

thread_local int guard_depth = 0;

// The record lives in a thread-local optional: it is created empty on first use
// and destroyed with the thread.
thread_local std::optional<std::string> last_panic_record;

std::string thread_name() {
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0] != '\0') return name;
    return "<unnamed>";
}

}  // namespace

GuardScope::GuardScope() noexcept { ++guard_depth; }
GuardScope::~GuardScope() { --guard_depth; }

bool inside_guard() noexcept { return guard_depth > 0; }

std::optional<std::string> last_panic() { return last_panic_record; }

std::string fault_description(const InternalFault& fault) {
    const FaultLocation& at = fault.location();
    std::string text = "panicked at ";
    text += at.file;
    text += ':';
    text += decimal(at.line);
    text += ':';
    text += decimal(at.column);
    if (fault.has_text()) {
        text += ":\n";
        text += fault.message();
    }
    return text;
}

void report_fault(const InternalFault& fault) noexcept {
    try {
        std::string report = "\nthread '" + thread_name() + "' " + fault_description(fault);
        if (!fault.has_text()) {
            report += ":\n";
            report += fault.message();
        }
        report += '\n';
        std::fputs(report.c_str(), stderr);
        std::fflush(stderr);
        if (inside_guard()) {
            std::string record = fault_description(fault);
            record += '\n';
            record += capture_backtrace();
            last_panic_record = std::move(record);
        }
    } catch (...) {
        // Reporting must never fault again; a lost report is the lesser harm.
    }
}

}  // namespace vexa::unwind
