/*
 * Binds the Python Solution class. Each member takes the shared solution's read or write lock.
 * What it hands back is either a copy (NumPy arrays, strings, lists) or a view or iterator that
 * shares the same handle. Converters here turn Python arguments into print sizes, layouts,
 * metadata placements and variable keys before a member body runs. bind_solution declares the
 * class and adds the constructor and its own getters, methods and properties. It then adds the
 * selection, builder, stored-form and capsule members, and finishes the class on the module last.
 */
#include "python/sol/solution.hpp"

#include <string>

#include "engine/io/solution_text.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/arrays.hpp"
#include "python/args/fallback.hpp"
#include "python/args/sequence.hpp"
#include "python/ffi/objects.hpp"
#include "python/sol/numpy_lists.hpp"
#include "python/sol/views.hpp"
#include "python/timer/timer.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

using Self = const PySolution&;

// A signed 64-bit integer that must be non-negative: the interpreter's
// conversion errors pass as they are (OverflowError beyond 2^63 - 1).
std::uint64_t print_size(nb::handle object) {
    // PyNumber_Index accepts any `__index__` object and refuses floats; on failure it returns null
    // with the interpreter's error set, which python_error carries out.
    nb::object index = nb::steal(PyNumber_Index(object.ptr()));
    if (!index.is_valid()) throw nb::python_error();
    const long long value = PyLong_AsLongLong(index.ptr());
    // -1 is also a valid result, so only a pending error marks a failure; values past 2^63 - 1
    // fail here with OverflowError.
    if (value == -1 && PyErr_Occurred()) throw nb::python_error();
    // A negative value is refused with its own decimal text, e.g. -3 reports "-3".
    if (value < 0) raise_negative(std::to_string(value));
    return static_cast<std::uint64_t>(value);
}

// The layout arrives as text; text that does not parse becomes a ValueError whose message is built
// from that same text.
PrintLayout extract_layout(nb::handle object) {
    const std::string text = extract_text(object);
    const std::optional<PrintLayout> layout = parse_print_layout(text);
    if (!layout) raise(PyExc_ValueError, invalid_print_layout_message(text));
    return *layout;
}

ShowMetadata extract_show_metadata(nb::handle object) {
    const std::string text = extract_text(object);
    const std::optional<ShowMetadata> placement = parse_show_metadata(text);
    if (!placement) raise(PyExc_ValueError, invalid_show_metadata_message(text));
    return *placement;
}

// The message ends with the refused value: max_lines 0 gives "... at least 1; actual value: 0".
void check_at_least(std::uint64_t value, std::uint64_t least, const char* message) {
    if (value < least) raise(PyExc_ValueError, message + std::to_string(value));
}

std::string print(Self self, PrintLayout layout, std::uint64_t max_line_len, std::uint64_t max_col_len,
                  std::uint64_t max_lines, std::uint64_t max_var_name_len, ShowMetadata show_metadata) {
    // The four limits are checked in order before the solution is read, so the first one that
    // fails raises and nothing is formatted.
    check_at_least(max_line_len, 5, "`max_line_len needs` to be at least 5; actual value: ");
    check_at_least(max_col_len, 1, "`max_col_len` needs to be at least 1; actual value: ");
    check_at_least(max_lines, 1, "`max_lines` needs to be at least 1; actual value: ");
    check_at_least(max_var_name_len, 1, "`max_var_name_len` needs to be at least 1; actual value: ");
    const SolutionPrintOptions options{max_line_len, max_col_len, max_lines, max_var_name_len, show_metadata, layout};
    return fmt_string(*self.solution->read(), FormatOpt::py_sol(options));
}

// A writable per-row list of floats: None clears it, an array or list of
// numbers sets it. `length_name` is the list's name in the length message.
template <auto Field, auto Setter>
auto float_list_property(const char* name, const char* length_name) {
    // Field and Setter are member pointers fixed at compile time, so obj_values and raw_energies
    // share one getter and setter body.
    return property(
        name,
        [](Self self) -> nb::object {
            auto solution = self.solution->read();
            const auto& list = (*solution).*Field;
            // An absent list reads as None; a present one is copied into a new array while the
            // read guard is alive.
            return list ? numpy_from(*list) : nb::none();
        },
        [length_name](PySolution& self, std::optional<std::vector<double>>& values) {
            // The setter returns false when the length differs from the row count; length_name is
            // the list's name in the message.
            if (!((*self.solution->write()).*Setter)(std::move(values)))
                raise(PyExc_ValueError, std::string(length_name) + " length does not match number of samples.");
        },
        nullable_param("values", [](nb::handle value) { return RealList(value, "values").to_vector(); }));
}

}  // namespace

// Moves the core solution into a new shared, locked handle, so each wrapped result has state of
// its own.
PySolution PySolution::from(Solution solution) {
    PySolution value;
    value.solution = SharedSolution::make(std::move(solution));
    return value;
}

nb::object make_solution(Solution solution) { return make_object(PySolution::from(std::move(solution))); }

// A Python str is taken as a name before any cast to a variable is tried.
VarKey extract_var_key(nb::handle object) {
    if (PyUnicode_Check(object.ptr())) return extract_text(object);
    try {
        return extract_arg<PyVariable>(object);
    } catch (nb::python_error& error) {
        // A panic travels on; any other failure of the cast is replaced by the TypeError about
        // 'str' or 'Variable'.
        resume_if_panic(error);
        raise(PyExc_TypeError, "keys have to be 'str' or 'Variable'");
    }
}

void bind_solution(nb::module_& module) {
    auto cls = declare_class<PySolution>();
    bind_solution_constructor(cls);
    cls.def(getter("sense", [](Self self) { return to_python(self.solution->read()->sense); }))
        .def(getter("counts", [](Self self) { return numpy_from(self.solution->read()->counts); }))
        .def(getter("variable_names", [](Self self) { return string_list(self.solution->read()->variable_names()); }))
        .def(getter("best_sample_idx",
                    [](Self self) -> std::optional<std::size_t> {
                        auto solution = self.solution->read();
                        const auto best = solution->best();
                        // No best list, or an empty one, gives None; otherwise the row of the
                        // first best result.
                        if (!best || best->empty()) return std::nullopt;
                        return best->front().row();
                    }))
        .def(method("__len__", [](Self self) { return self.solution->read()->num_rows(); }))
        .def(getter("results", [](Self self) { return make_result_iterator(self.solution); }))
        .def(getter("samples", [](Self self) { return make_samples_iterator(self.solution); }))
        .def(method("__iter__", [](Self self) { return make_result_iterator(self.solution); }))
        .def(method(
            "__getitem__",
            [](Self self, const std::optional<std::int64_t>& key) {
                // try_i64 yields nothing for a key that is not an integer, and that case becomes
                // this TypeError.
                if (!key) raise(PyExc_TypeError, "unsupported type for indexing");
                const std::int64_t index = *key;
                // Negative indices are refused, not counted from the end.
                if (index < 0) raise_negative(std::to_string(index));
                // result() yields nothing past the last row; e.g. index 7 on a solution of 5 rows
                // raises "Index 7 out of bounds".
                if (!self.solution->read()->result(static_cast<std::size_t>(index)))
                    raise(PyExc_IndexError, "Index " + std::to_string(index) + " out of bounds");
                return make_result_view(self.solution, static_cast<std::uint64_t>(index));
            },
            operand("key", &try_i64)))
        .def(operator_method(
            "__eq__",
            [](Self self, const SharedSolution& other) {
                auto mine = self.solution->read();
                auto theirs = other->read();
                return *mine == *theirs;
            },
            operand("other", &try_arg<PySolution>)))
        .def("__ne__", &not_equal<PySolution>, positional())
        .def(method("__str__", [](Self self) { return fmt_string(*self.solution->read(), FormatOpt::py()); }))
        .def(method("__repr__", [](Self self) { return dbg_string(*self.solution->read(), FormatOpt::py()); }))
        .def(method("print", print, param("layout", &extract_layout), param("max_line_len", &print_size),
                    param("max_col_len", &print_size), param("max_lines", &print_size),
                    param("max_var_name_len", &print_size), param("show_metadata", &extract_show_metadata)));
    // The length messages use "obj_values" and "energies"; the second differs from its property
    // name.
    cls.def(float_list_property<&Solution::obj_values, &Solution::set_obj_values>("obj_values", "obj_values"))
        .def(float_list_property<&Solution::raw_energies, &Solution::set_raw_energies>("raw_energies", "energies"))
        .def(property(
            "runtime",
            [](Self self) -> nb::object {
                std::optional<Timing> timing = self.solution->read()->timing;
                return timing ? make_timing(*timing) : nb::none();
            },
            [](PySolution& self, Timing& timing) { self.solution->write()->timing = timing; },
            param("timing", &extract_timing)));
    // The remaining member groups go onto the same class object before finish_class registers it
    // on the module.
    bind_solution_selection(cls);
    bind_solution_builders(cls);
    bind_solution_stored(cls);
    bind_capsules(cls);
    finish_class(module, cls);
}

}  // namespace vexa::py
