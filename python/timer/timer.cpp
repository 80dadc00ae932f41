/*
 * Binds the timer and timing classes. Timer.start records the current instant, and `stop` copies
 * the resulting record into a new PyTiming. Timing getters turn engine instants into aware UTC
 * datetimes and durations into timedeltas, truncating nanoseconds to microseconds. An inconsistent
 * start or end surfaces as RuntimeError, and the optional QPU time can be set, cleared or added
 * to, with negative values rejected before any change. Equality and extraction read another
 * timing's record through a short shared borrow.
 */
#include "python/timer/timer.hpp"

#include <string>

#include "engine/error/error.hpp"
#include "engine/io/timing_text.hpp"
#include "python/args/sequence.hpp"
#include "python/utils/properties.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

using namespace nb::literals;

// Imported on each call; after the first import, Python returns the module already loaded.
nb::object datetime_module() { return nb::module_::import_("datetime"); }

// The instant as an aware UTC datetime, cut to whole microseconds.
nb::object to_datetime(const Instant& instant) {
    nb::object datetime = datetime_module();
    nb::object utc = datetime.attr("timezone").attr("utc");
    nb::object epoch = datetime.attr("datetime")(1970, 1, 1, "tzinfo"_a = utc);
    nb::object span =
        datetime.attr("timedelta")("seconds"_a = instant.seconds, "microseconds"_a = instant.nanoseconds / 1000);
    return epoch + span;
}

// `timing.total()` throws VexaModelError when start and end are inconsistent. That error is
// rethrown as RuntimeError with the engine's display text appended.
Duration total_of(const Timing& timing) {
    try {
        return timing.total();
    } catch (const VexaModelError& error) {
        raise(PyExc_RuntimeError, "Solution timing could not be computed correctly. Reason: " + error.display());
    }
}

double checked_qpu(double value) {
    // Zero is accepted; only values below zero raise ValueError.
    if (value < 0.0) raise(PyExc_ValueError, "QPU time must not be negative.");
    return value;
}

// Returns nullopt both for an object that is not a PyTiming and for one whose shared borrow is
// refused. The record is copied while the borrow is held.
std::optional<Timing> try_timing(nb::handle object) {
    const PyTiming* instance = find<PyTiming>(object);
    if (!instance) return std::nullopt;
    TryBorrow borrow = TryBorrow::shared(*instance);
    if (!borrow) return std::nullopt;
    return instance->timing;
}

std::string timing_text(const PyTiming& self) { return fmt_string(self.timing, FormatOpt::py()); }

constexpr const char* START_DOC =
    "Create a timer that starts counting immediately.\n\nReturns\n-------\nTimer\n    The timer.";
constexpr const char* STOP_DOC =
    "Stop the timer, and get the resulting `Timing` object.\n\nReturns\n-------\nTiming\n    The timing object "
    "that holds the start and end time.";
constexpr const char* TOTAL_DOC =
    "The difference of the end and start time.\n\nRaises\n------\nRuntimeError\n    If total cannot be computed "
    "due to an inconsistent start or end time.";
constexpr const char* TOTAL_SECONDS_DOC =
    "The total time in seconds an algorithm needed to run. Computed as the\ndifference of end and start time.\n\n"
    "Raises\n------\nRuntimeError\n    If total_seconds cannot be computed due to an inconsistent start or end "
    "time.";
constexpr const char* QPU_DOC = "The qpu usage time of the algorithm this timing object was created for.";
constexpr const char* ADD_QPU_DOC =
    "Add qpu usage time to the qpu usage time already present. If the current value\nis None, this method acts "
    "like a setter.\n\nParameters\n----------\nvalue : float\n    The value to add to the already present qpu "
    "value.\n\nRaises\n------\nValueError\n    If `value` is negative.";

}  // namespace

// The record is copied into the new instance, so later changes to either side stay separate.
nb::object make_timing(const Timing& timing) {
    PyTiming value;
    value.timing = timing;
    return make_object(std::move(value));
}

// A refused borrow yields the same cast error as a wrong type, since try_timing reports both as
// nullopt.
Timing extract_timing(nb::handle object) {
    std::optional<Timing> timing = try_timing(object);
    if (!timing) raise_cast_error(object, info_of<PyTiming>().name);
    return *timing;
}

void bind_timer(nb::module_& module) {
    auto cls = declare_class<PyTimer>();
    cls.def(static_method("start",
                          [] {
                              PyTimer timer;
                              timer.timer = Timer::start();
                              return make_object(std::move(timer));
                          }),
            START_DOC)
        .def(method("stop", [](const PyTimer& self) { return make_timing(self.timer.stop()); }), STOP_DOC);
    finish_class(module, cls);
}

void bind_timing(nb::module_& module) {
    using Self = const PyTiming&;
    auto cls = declare_class<PyTiming>();
    cls.def(getter("start", [](Self self) { return to_datetime(self.timing.start); }))
        .def(getter("end", [](Self self) { return to_datetime(self.timing.end); }))
        .def(getter("total",
                    [](Self self) {
                        // Whole days are split off for timedelta. Example: 90061 seconds gives
                        // days=1 and seconds=3661, and microseconds come from the truncated
                        // nanoseconds.
                        const Duration total = total_of(self.timing);
                        return datetime_module().attr("timedelta")("days"_a = total.seconds / 86400,
                                                                   "seconds"_a = total.seconds % 86400,
                                                                   "microseconds"_a = total.nanoseconds / 1000);
                    }))
        .def(getter("total_seconds", [](Self self) { return total_of(self.timing).as_seconds(); }))
        .def(property(
            "qpu", [](Self self) { return self.timing.qpu; },
            [](PyTiming& self, std::optional<double>& qpu) {
                // None clears the QPU time. A value is checked first, so a negative one raises and
                // leaves the old value in place.
                if (qpu) checked_qpu(*qpu);
                self.timing.qpu = qpu;
            },
            nullable_param("value", &extract_float)))
        .def(changing_method(
                 "add_qpu",
                 [](PyTiming& self, double value) {
                     // The check comes before the update, so a rejected value changes nothing. An
                     // unset QPU time counts as 0, so None plus 2.5 gives 2.5.
                     checked_qpu(value);
                     self.timing.qpu = value + self.timing.qpu.value_or(0.0);
                 },
                 number("value")),
             ADD_QPU_DOC)
        .def(operator_method(
            "__eq__", [](Self self, const Timing& other) { return self.timing == other; },
            operand("other", &try_timing)))
        .def("__ne__", &not_equal<PyTiming>, positional())
        .def(method("__str__", timing_text))
        .def(method("__repr__", timing_text));
    finish_class(module, cls);
    // The property docstrings are attached only after finish_class has registered the class.
    document_property(cls, "total", TOTAL_DOC);
    document_property(cls, "total_seconds", TOTAL_SECONDS_DOC);
    document_property(cls, "qpu", QPU_DOC);
}

}  // namespace vexa::py
