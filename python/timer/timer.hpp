#pragma once
// PyTimer and PyTiming: measuring a run from Python.
//
// A PyTimer holds the start instant; `stop()` gives a PyTiming, a record of
// start, end and an optional QPU time, held by value. A timing entering or
// leaving a solution or the log is copied, so each PyTiming owns its record.

#include "engine/core/timing.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

struct PyTimer : Instance {
    static constexpr ClassId CLASS = ClassId::Timer;
    Timer timer{Instant{}};
};

struct PyTiming : Instance {
    static constexpr ClassId CLASS = ClassId::Timing;
    Timing timing;
};

// A new PyTiming holding a copy of `timing`.
nb::object make_timing(const Timing& timing);
// The record of a PyTiming argument (copied under a short shared borrow);
// otherwise the cast error naming PyTiming.
Timing extract_timing(nb::handle object);

void bind_timer(nb::module_& module);
void bind_timing(nb::module_& module);

}  // namespace vexa::py
