/*
 * Binds the Python views over one row of a shared solution and the iterators over its rows and
 * columns. Views and iterators hold the shared handle plus a row or position and take the read
 * lock on each access. They therefore see later writes to the solution and check bounds when used,
 * not when made. Each __next__ reads at the current position after advancing it and stops when the
 * solution has no row or value there. Indexing keys are converted first: a position, name or
 * variable for a sample, and a non-negative index or (row, column) pair for the samples iterator.
 */
#include "python/sol/views.hpp"

#include <string>
#include <variant>

#include "engine/error/error.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/sequence.hpp"
#include "python/utils/shell.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

// Each of the four column kinds maps to a Python int or float; any other kind falls past the
// switch and raises an internal fault.
nb::object to_python(const Assignment& value) {
    switch (value.kind()) {
    case ColumnKind::Binary: return nb::int_(value.as_binary());
    case ColumnKind::Spin: return nb::int_(value.as_spin());
    case ColumnKind::Integer: return nb::int_(value.as_integer());
    case ColumnKind::Real: return nb::float_(value.as_real());
    }
    raise_fault("unknown column kind");
}

// An absent map becomes None, so it can be told apart from a map that exists with no entries (an
// empty dict).
nb::object flags_dict(const std::optional<NamedMap<bool>>& flags) {
    if (!flags) return nb::none();
    nb::dict out;
    for (const auto& [name, flag] : *flags) out[nb::str(name.data(), name.size())] = nb::bool_(flag);
    return out;
}

// A sample view's key: a column position, a name or a variable.
using SampleKey = std::variant<std::uint64_t, std::string, VarRef>;

// An int, a bool or an `__index__` object whose value is in 0 .. 2^64 - 1.
std::optional<std::uint64_t> try_position(nb::handle object) {
    // Objects without `__index__` are not positions; checking first keeps PyNumber_Index from
    // setting a TypeError for them.
    if (!PyIndex_Check(object.ptr())) return std::nullopt;
    nb::object value = nb::steal(PyNumber_Index(object.ptr()));
    // A failing `__index__` is cleared, unless it is a panic, and the key is then tried as a name
    // or variable.
    if (!value.is_valid()) {
        clear_unless_panic();
        return std::nullopt;
    }
    const unsigned long long position = PyLong_AsUnsignedLongLong(value.ptr());
    // A negative or too-large integer fails the unsigned conversion; clearing the error sends it
    // on to the other key forms, so `-1 in view` answers False and `view[-1]` raises while looking
    // for `_v`.
    if (position == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        PyErr_Clear();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(position);
}

// The variable a key stands for: itself, or what its `_v` holds (read once,
// into `carried`; a failed read raises). Null when `_v` holds no variable.
const PyVariable* variable_of(nb::handle object, nb::object& carried) {
    // A variable object is used as it is; anything else must carry one in `_v`, which `carried`
    // keeps alive so the returned pointer stays valid.
    if (const PyVariable* variable = find<PyVariable>(object)) return variable;
    carried = object.attr("_v");
    return find<PyVariable>(carried);
}

SampleKey extract_sample_key(nb::handle object) {
    if (const std::optional<std::uint64_t> position = try_position(object)) return *position;
    if (PyUnicode_Check(object.ptr())) return extract_text(object);
    nb::object carried;
    const PyVariable* variable = variable_of(object, carried);
    // When `_v` holds no variable, the cast error names that `_v` value.
    if (!variable) raise_cast_error(carried, "PyVariable");
    // The variable is borrowed shared while its reference is copied out.
    SharedBorrow borrow(*variable);
    return variable->var;
}

// The same, or nothing for a key that cannot name a value: an object without
// `_v`, or whose `_v` is no variable. Other failures to read `_v` raise.
std::optional<SampleKey> try_sample_key(nb::handle object) {
    if (const std::optional<std::uint64_t> position = try_position(object)) return *position;
    if (PyUnicode_Check(object.ptr())) return extract_text(object);
    nb::object carried;
    const PyVariable* variable = nullptr;
    try {
        variable = variable_of(object, carried);
    } catch (nb::python_error& error) {
        // Only a missing `_v` means "not a key"; any other error from reading it propagates.
        if (!error.matches(PyExc_AttributeError)) throw;
        return std::nullopt;
    }
    if (!variable) return std::nullopt;
    SharedBorrow borrow(*variable);
    return variable->var;
}

// Whether `view[key]` finds a value: the row is there, and so is the column
// at the position, of the name or of the variable's name.
bool holds(const Solution& s, std::uint64_t row, const SampleKey& key) {
    // A row past the end gives false for every key.
    if (row >= s.num_rows()) return false;
    // Positions are checked against the column count; names and variables are checked by name
    // only, so a variable matches any column of its name.
    if (const auto* position = std::get_if<std::uint64_t>(&key)) return *position < s.num_columns();
    if (const auto* name = std::get_if<std::string>(&key)) return s.samples.contains(*name);
    return s.samples.contains(std::get<VarRef>(key).name());
}

Assignment value_at(const Solution& s, std::uint64_t row, const SampleKey& key) {
    // try_get reports a key it cannot find by throwing; the sample iterator catches those errors
    // to stop.
    const SampleView view(s, static_cast<std::size_t>(row));
    if (const auto* position = std::get_if<std::uint64_t>(&key))
        return view.try_get(SampleView::Key(static_cast<std::size_t>(*position)));
    if (const auto* name = std::get_if<std::string>(&key)) return view.try_get(SampleView::Key(*name));
    return view.try_get(SampleView::Key(std::get<VarRef>(key)));
}

// The text is formatted under the read lock; only the string leaves it.
std::string sample_text(const SharedSolution& solution, std::uint64_t row) {
    auto s = solution->read();
    return SampleView(*s, static_cast<std::size_t>(row)).text();
}

// One entry of a per-row list at the view's row (fault past its end).
template <class List>
auto entry_at(const List& list, std::uint64_t row) {
    // A list shorter than the row is an internal fault rather than an IndexError, since such lists
    // are expected to have one entry per row.
    check(row < list.size(), "a per-row list is shorter than the solution");
    return list[static_cast<std::size_t>(row)];
}

nb::object make_sample_view(const SharedSolution& solution, std::uint64_t row) {
    PySampleView view;
    view.solution = solution;
    view.row = row;
    return make_object(std::move(view));
}

template <class T>
void iterator_is_itself(nb::class_<T>& cls) {
    // find_or_raise makes `iter(x)` raise unless x is a T; the borrow only checks that, and self
    // is returned unchanged.
    cls.def("__iter__", [](nb::handle self) {
        SharedBorrow borrow(find_or_raise<T>(self));
        return nb::borrow(self);
    });
}

// Saturates at 2^64 - 1, so calls after the end never wrap to 0 and restart the iteration.
void advance(std::uint64_t& position) {
    if (position < UINT64_MAX) ++position;
}

void bind_sample_view(nb::module_& module) {
    using Self = const PySampleView&;
    auto cls = declare_class<PySampleView>();
    // A sample view's length is its column count.
    cls.def(method("__len__", [](Self self) { return self.solution->read()->num_columns(); }))
        .def(method("__iter__",
                    [](Self self) {
                        PySampleIterator it;
                        it.solution = self.solution;
                        it.row = self.row;
                        return make_object(std::move(it));
                    }))
        .def(method(
            "__getitem__",
            [](Self self, const SampleKey& key) {
                // The read guard ends with this statement, so the Python value is built without
                // the lock.
                Assignment value = value_at(*self.solution->read(), self.row, key);
                return to_python(value);
            },
            param("item", &extract_sample_key)))
        // As a mapping answers: a key that `view[key]` cannot take is not there.
        .def(method(
            "__contains__",
            [](Self self, const std::optional<SampleKey>& key) {
                return key && holds(*self.solution->read(), self.row, *key);
            },
            param("key", &try_sample_key)))
        .def(method("to_dict",
                    [](Self self) {
                        // Pairs are gathered under the lock, and the Python dict is built after
                        // the guard's scope ends.
                        std::vector<std::pair<std::string, Assignment>> values;
                        {
                            auto s = self.solution->read();
                            for (const auto& [name, column] : s->samples)
                                values.emplace_back(name, column.as_assignment(static_cast<std::size_t>(self.row)));
                        }
                        nb::dict out;
                        for (const auto& [name, value] : values)
                            out[nb::str(name.data(), name.size())] = to_python(value);
                        return out;
                    }))
        .def(method("__str__", [](Self self) { return sample_text(self.solution, self.row); }));
    finish_class(module, cls);
}

void bind_sample_iterator(nb::module_& module) {
    auto cls = declare_class<PySampleIterator>();
    cls.def(changing_method("__next__",
                            [](PySampleIterator& self) -> nb::object {
                                // The position is advanced before the read, so each call looks one
                                // column further.
                                const std::uint64_t position = self.position;
                                advance(self.position);
                                std::optional<Assignment> value;
                                try {
                                    // Any VexaModelError or InternalFault from the lookup leaves
                                    // value empty, which ends the iteration with StopIteration.
                                    value = value_at(*self.solution->read(), self.row, SampleKey(position));
                                } catch (const VexaModelError&) {
                                } catch (const InternalFault&) {
                                }
                                if (!value) throw nb::stop_iteration();
                                return to_python(*value);
                            }))
        .def(method("__len__", [](const PySampleIterator& self) { return self.solution->read()->num_columns(); }));
    iterator_is_itself(cls);
    finish_class(module, cls);
}

// One index of the samples iterator: the row or column position, every
// index of 2^64 or more held as 2^64 - 1 (beyond every solution) with its
// own decimal text for the message.
struct RowIndex {
    // An index of 2^64 or more is clamped to UINT64_MAX, which is out of range for every solution.
    std::uint64_t value = 0;
    // Empty unless clamped; then it holds the index's full decimal text, so messages show the
    // number given.
    std::string beyond;

    // Example: 2^70 is stored as value 2^64 - 1 with beyond "1180591620717411303424", and that
    // text is what it prints.
    std::string text() const { return beyond.empty() ? std::to_string(value) : beyond; }
};

// One index, or a pair (row, column position).
using SamplesIndex = std::variant<RowIndex, std::pair<RowIndex, RowIndex>>;

// An integer in the signed 128-bit range, which must be non-negative; none
// (no error left) for any other object.
std::optional<RowIndex> try_row_index(nb::handle object) {
    // A non-integer yields nothing with its error cleared, unless the error is a panic.
    nb::object value = nb::steal(PyNumber_Index(object.ptr()));
    if (!value.is_valid()) {
        clear_unless_panic();
        return std::nullopt;
    }
    int overflow = 0;
    // The overflow flag separates values that fit a signed 64-bit integer from larger ones of
    // either sign.
    const long long small = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (small == -1 && PyErr_Occurred()) throw nb::python_error();
    if (overflow == 0) {
        // A small negative raises at once, e.g. -2 reports "-2".
        if (small < 0) raise_negative(std::to_string(small));
        return RowIndex{static_cast<std::uint64_t>(small), {}};
    }
    // Beyond 64 bits: within 128 (signed) when its magnitude, for a negative
    // value that of -value - 1, needs at most 127 bits.
    const bool negative = overflow < 0;
    // For a negative value, ~value equals -value - 1, and the signed 128-bit range limits its bit
    // length; e.g. -2^127 inverts to 2^127 - 1, 127 bits, so it passes here and then raises as
    // negative.
    nb::object magnitude = negative ? nb::steal(PyNumber_Invert(value.ptr())) : value;
    if (!magnitude.is_valid()) throw nb::python_error();
    // More than 127 bits is outside the signed 128-bit range and yields nothing, as a non-integer
    // does.
    if (nb::cast<std::uint64_t>(magnitude.attr("bit_length")()) > 127) return std::nullopt;
    const std::string text = nb::cast<std::string>(nb::str(value));
    if (negative) raise_negative(text);
    // From 2^63 to 2^64 - 1 the unsigned conversion succeeds and the value is exact.
    const unsigned long long low = PyLong_AsUnsignedLongLong(value.ptr());
    if (!(low == static_cast<unsigned long long>(-1) && PyErr_Occurred())) return RowIndex{low, {}};
    PyErr_Clear();
    // From 2^64 to 2^127 - 1 the value is clamped and keeps its text.
    return RowIndex{UINT64_MAX, text};
}

RowIndex extract_row_index(nb::handle item) {
    std::optional<RowIndex> index = try_row_index(item);
    // Inside a pair, an item that is not an index raises a cast error naming 'int'.
    if (!index) raise_cast_error(item, "int");
    return std::move(*index);
}

SamplesIndex extract_samples_index(nb::handle object) {
    // A tuple goes straight to pair parsing; any other object is tried as one index, and one that
    // is not an index also falls to extract_pair, which reports it.
    if (!PyTuple_Check(object.ptr()))
        if (std::optional<RowIndex> index = try_row_index(object)) return std::move(*index);
    return extract_pair(object, &extract_row_index, &extract_row_index);
}

void bind_samples_iterator(nb::module_& module) {
    using Self = const PySamplesIterator&;
    auto cls = declare_class<PySamplesIterator>();
    cls.def(changing_method("__next__",
                            [](PySamplesIterator& self) {
                                // A position past the last row ends the iteration; advance keeps
                                // it from wrapping.
                                const std::uint64_t position = self.position;
                                advance(self.position);
                                if (!self.solution->read()->sample(static_cast<std::size_t>(position)))
                                    throw nb::stop_iteration();
                                return make_sample_view(self.solution, position);
                            }))
        .def(method("__len__", [](Self self) { return self.solution->read()->num_rows(); }))
        .def(method(
            "__getitem__",
            [](Self self, const SamplesIndex& index) -> nb::object {
                auto s = self.solution->read();
                const std::uint64_t rows = s->num_rows();
                const std::uint64_t columns = s->num_columns();
                // A single index gives a sample view; the check uses the clamped value, so 2^70
                // fails and reports its own text.
                if (const auto* i = std::get_if<RowIndex>(&index)) {
                    if (i->value >= rows)
                        raise(PyExc_IndexError,
                              "index '" + i->text() + "' out of bounds for '" + std::to_string(rows) + "' num samples");
                    return make_sample_view(self.solution, i->value);
                }
                const auto& [i, j] = std::get<std::pair<RowIndex, RowIndex>>(index);
                // Both parts of a pair are checked; e.g. (3, 9) on 3 rows and 4 columns fails with
                // "(3, 4)" in the message.
                if (i.value >= rows || j.value >= columns)
                    raise(PyExc_IndexError, "index '(" + i.text() + ", " + j.text() + ")' out of bounds for '(" +
                                                std::to_string(rows) + ", " + std::to_string(columns) +
                                                ")' (num samples, sample len)");
                // A pair gives the single entry as a float, whatever the column's kind.
                return nb::float_(s->at(static_cast<std::size_t>(i.value), static_cast<std::size_t>(j.value)));
            },
            param("index", &extract_samples_index)))
        .def(method("tolist",
                    [](Self self) {
                        // Rows are copied as engine values under the lock and converted to Python
                        // lists after the guard's scope ends.
                        std::vector<std::vector<Assignment>> rows;
                        {
                            auto s = self.solution->read();
                            for (SampleView view : s->sample_views()) rows.push_back(view.to_vec());
                        }
                        nb::list out;
                        for (const auto& row : rows) {
                            nb::list values;
                            for (const Assignment& value : row) values.append(to_python(value));
                            out.append(values);
                        }
                        return out;
                    }))
        .def(method("__str__", [](Self self) {
            auto s = self.solution->read();
            std::string out = "{\n";
            // Only rows that have a count are printed; if counts is shorter than the rows, the
            // extra rows are left out.
            const std::size_t pairs = std::min(s->num_rows(), s->counts.size());
            for (std::size_t r = 0; r < pairs; ++r) {
                if (r > 0) out += ",\n";
                out += "  ";
                SampleView(*s, r).append_text(out);
                out += ": ";
                out += std::to_string(s->counts[r]);
            }
            out += "\n}";
            return out;
        }));
    iterator_is_itself(cls);
    finish_class(module, cls);
}

void bind_result_view(nb::module_& module) {
    using Self = const PyResultView&;
    auto cls = declare_class<PyResultView>();
    // Builds a getter for a per-row list chosen by member pointer: None when the list is absent,
    // else this row's entry.
    auto optional_float = [](auto field) {
        return [field](Self self) -> std::optional<double> {
            auto s = self.solution->read();
            const auto& list = (*s).*field;
            if (!list) return std::nullopt;
            return entry_at(*list, self.row);
        };
    };
    cls.def(getter("sample", [](Self self) { return make_sample_view(self.solution, self.row); }))
        .def(getter("obj_value", optional_float(&Solution::obj_values)))
        .def(getter("raw_energy", optional_float(&Solution::raw_energies)))
        .def(getter("feasible",
                    [](Self self) -> std::optional<bool> {
                        auto s = self.solution->read();
                        if (!s->feasible) return std::nullopt;
                        // The stored flag is converted to bool explicitly; a list shorter than the
                        // row raises the fault in entry_at.
                        return static_cast<bool>(entry_at(*s->feasible, self.row));
                    }))
        .def(getter("counts", [](Self self) { return entry_at(self.solution->read()->counts, self.row); }))
        .def(getter("constraints",
                    [](Self self) {
                        // The flag map is computed under the lock and turned into a dict after the
                        // guard's scope ends.
                        std::optional<NamedMap<bool>> flags;
                        {
                            auto s = self.solution->read();
                            flags = ResultView(*s, static_cast<std::size_t>(self.row)).constraints();
                        }
                        return flags_dict(flags);
                    }))
        .def(getter("variable_bounds",
                    [](Self self) {
                        std::optional<NamedMap<bool>> flags;
                        {
                            auto s = self.solution->read();
                            flags = ResultView(*s, static_cast<std::size_t>(self.row)).variable_bounds();
                        }
                        return flags_dict(flags);
                    }))
        .def(method("__str__", [](Self self) { return sample_text(self.solution, self.row); }));
    finish_class(module, cls);
}

void bind_result_iterator(nb::module_& module) {
    auto cls = declare_class<PyResultIterator>();
    cls.def(changing_method("__next__", [](PyResultIterator& self) {
        const std::uint64_t position = self.position;
        advance(self.position);
        // The result iterator has no __len__; it stops at the first position for which the
        // solution has no result.
        if (!self.solution->read()->result(static_cast<std::size_t>(position))) throw nb::stop_iteration();
        return make_result_view(self.solution, position);
    }));
    iterator_is_itself(cls);
    finish_class(module, cls);
}

}  // namespace

// A view shares the caller's handle, so it follows later writes to the same solution.
nb::object make_result_view(const SharedSolution& solution, std::uint64_t row) {
    PyResultView view;
    view.solution = solution;
    view.row = row;
    return make_object(std::move(view));
}

nb::object make_result_iterator(const SharedSolution& solution) {
    PyResultIterator it;
    it.solution = solution;
    return make_object(std::move(it));
}

nb::object make_samples_iterator(const SharedSolution& solution) {
    PySamplesIterator it;
    it.solution = solution;
    return make_object(std::move(it));
}

void bind_solution_views(nb::module_& module) {
    bind_result_view(module);
    bind_result_iterator(module);
    bind_sample_view(module);
    bind_sample_iterator(module);
    bind_samples_iterator(module);
}

}  // namespace vexa::py
