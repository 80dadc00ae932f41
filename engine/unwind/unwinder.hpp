#pragma once
// The per-thread fault record and the fault report.
//
// A guarded call marks its thread with a `GuardScope`; a fault raised while the
// thread is marked is recorded in that thread's last-fault record as
// "panicked at FILE:LINE:COL:\nMESSAGE\n<backtrace>". Every fault is reported on
// standard error once, when it is raised.

#include <optional>
#include <string>

#include "engine/unwind/fault.hpp"

namespace vexa::unwind {

class GuardScope {
public:
    GuardScope() noexcept;
    ~GuardScope();
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;
};

bool inside_guard() noexcept;

// The text of the last fault recorded on the calling thread, if any.
std::optional<std::string> last_panic();

// "panicked at FILE:LINE:COL" and, for a fault with text, ":\nMESSAGE".
std::string fault_description(const InternalFault& fault);

// The calling thread's backtrace, one numbered line per frame.
std::string capture_backtrace();

// Called by raise_fault: the default report, then the record when guarded.
void report_fault(const InternalFault& fault) noexcept;

}  // namespace vexa::unwind
