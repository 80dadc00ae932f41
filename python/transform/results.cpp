/*
 * Exposes the analysis cache and its record types to Python, and converts cache elements in both
 * directions. Each record type is a RecordInstance holding one engine record, with getters that
 * build new dicts, floats or ints on every access. to_python turns an element into a new record
 * object, a specs object, a list of str, or the held Python object. element_from_python goes the
 * other way: it tries each record class under a shared borrow, then a sequence of str, and finally
 * keeps the object itself. bind_results installs the cache object hooks before declaring any
 * class.
 */
#include "python/transform/results.hpp"

#include "python/args/sequence.hpp"
#include "python/specs/specs.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// A Python object holding one analysis record.
template <ClassId id, class Record>
struct RecordInstance : Instance {
    // CLASS gives each instantiation its own class id, so the five aliases below are distinct
    // Python types even though they share this template.
    static constexpr ClassId CLASS = id;
    Record record;
};
using PyMaxBias = RecordInstance<ClassId::MaxBias, MaxBias>;
using PyMinConstraintValues = RecordInstance<ClassId::MinConstraintValues, MinConstraintValues>;
using PyIfElseInfo = RecordInstance<ClassId::IfElseInfo, IfElseInfo>;
using PyIntegerToBinaryInfo = RecordInstance<ClassId::IntegerToBinaryInfo, IntegerToBinaryInfo>;
using PyBinarySpinInfo = RecordInstance<ClassId::BinarySpinInfo, BinarySpinInfo>;

// Builds each key str from data and size, so names with embedded NUL bytes keep their full length;
// convert maps each value and may call dict_of again for nested maps, as varmap does.
template <class Map, class Convert>
nb::dict dict_of(const Map& map, Convert&& convert) {
    nb::dict out;
    for (const auto& [name, value] : map) out[nb::str(name.data(), name.size())] = convert(value);
    return out;
}

nb::object as_float(double value) { return nb::float_(value); }
nb::object as_int(std::uint64_t value) { return nb::int_(value); }
// Offsets are lower bounds, which may be negative.
nb::object as_signed_int(std::int64_t value) { return nb::int_(value); }
nb::object as_str(const std::string& value) { return nb::str(value.data(), value.size()); }

// The record of an instance of `T`, unless the instance is borrowed
// exclusively at this moment.
template <class T>
std::optional<AnalysisCacheElement> record_of(nb::handle object) {
    // Not an instance of T gives nullopt, so the next class is tried; an instance whose shared
    // borrow fails also gives nullopt; otherwise the record is copied while the borrow is held.
    const T* instance = find<T>(object);
    if (!instance) return std::nullopt;
    TryBorrow borrow = TryBorrow::shared(*instance);
    if (!borrow) return std::nullopt;
    return AnalysisCacheElement(instance->record);
}

std::optional<AnalysisCacheElement> names_of(nb::handle object) {
    // Any Python error from the list extraction that resume_if_panic lets through means the object
    // is not a list of names, and it is kept as an object instead.
    try {
        return AnalysisCacheElement(SlackNames{extract_list(object, &extract_text)});
    } catch (nb::python_error& error) {
        resume_if_panic(error);
        return std::nullopt;
    }
}

nb::object lookup(const PyAnalysisCache& self, const std::string& key) {
    // A missing key gives None rather than KeyError.
    const AnalysisCacheElement* element = self.cache.get(key);
    return element ? element_to_python(*element) : nb::none();
}

}  // namespace

namespace {

// The record objects take the record as the element gives it: moved out of
// an element handed over (a pass's outcome), copied from one that stays.
template <class Element>
nb::object to_python(Element&& element) {
    // The last branch is the Python-object kind: it borrows the held pointer, so Python receives
    // the stored object itself. Slack names are always copied into a new list, even from an
    // element that is handed over.
    return std::visit(
        [](auto&& value) -> nb::object {
            using V = decltype(value);
            using T = std::decay_t<V>;
            if constexpr (std::is_same_v<T, IfElseInfo>)
                return make_object(PyIfElseInfo{{}, std::forward<V>(value)});
            else if constexpr (std::is_same_v<T, MaxBias>)
                return make_object(PyMaxBias{{}, std::forward<V>(value)});
            else if constexpr (std::is_same_v<T, BinarySpinInfo>)
                return make_object(PyBinarySpinInfo{{}, std::forward<V>(value)});
            else if constexpr (std::is_same_v<T, MinConstraintValues>)
                return make_object(PyMinConstraintValues{{}, std::forward<V>(value)});
            else if constexpr (std::is_same_v<T, Specs>)
                return make_specs(std::forward<V>(value));
            else if constexpr (std::is_same_v<T, SlackNames>)
                return string_list(value.names);
            else if constexpr (std::is_same_v<T, IntegerToBinaryInfo>)
                return make_object(PyIntegerToBinaryInfo{{}, std::forward<V>(value)});
            else
                return nb::borrow(static_cast<PyObject*>(value.get()));
        },
        std::forward<Element>(element));
}

}  // namespace

nb::object element_to_python(const AnalysisCacheElement& element) { return to_python(element); }
nb::object element_to_python(AnalysisCacheElement&& element) { return to_python(std::move(element)); }

AnalysisCacheElement element_from_python(nb::handle object) {
    // Record classes are tried before names_of, so a record object is never read as a name list.
    // Specs are handled inline, and the specs field is copied while the shared borrow lasts.
    if (auto record = record_of<PyMaxBias>(object)) return std::move(*record);
    if (auto record = record_of<PyBinarySpinInfo>(object)) return std::move(*record);
    if (auto record = record_of<PyIfElseInfo>(object)) return std::move(*record);
    if (auto record = record_of<PyMinConstraintValues>(object)) return std::move(*record);
    if (const auto* specs = find<PyModelSpecs>(object)) {
        TryBorrow borrow = TryBorrow::shared(*specs);
        if (borrow) return specs->specs;
    }
    if (auto record = record_of<PyIntegerToBinaryInfo>(object)) return std::move(*record);
    if (auto names = names_of(object)) return std::move(*names);
    // An instance of a record class that is exclusively borrowed ends up here too, stored as
    // itself.
    return object_element(object);
}

nb::object cache_to_python(const AnalysisCache& cache) { return make_object(PyAnalysisCache{{}, cache.clone_py()}); }

void bind_results(nb::module_& module) {
    // The hooks are installed before any cache class exists.
    install_cache_object_hooks();

    auto cache = declare_class<PyAnalysisCache>();
    cache.def(constructor([] { return PyAnalysisCache{}; }))
        .def(method("__getitem__", lookup, text("key")))
        // By name, as a mapping answers: a key that is no str is not there.
        .def(method(
            "__contains__",
            [](const PyAnalysisCache& self, const std::optional<std::string>& key) {
                // try_text gives nullopt for a key that is not a str, so `5 in cache` is False
                // instead of a TypeError.
                return key && self.cache.get(*key) != nullptr;
            },
            param("key", &try_text)));
    finish_class(module, cache);

    auto max_bias = declare_class<PyMaxBias>();
    max_bias.def(getter("val", [](const PyMaxBias& self) { return as_float(self.record.val); }));
    finish_class(module, max_bias);

    auto min_values = declare_class<PyMinConstraintValues>();
    min_values.def(
        getter("vals", [](const PyMinConstraintValues& self) { return dict_of(self.record.vals, as_float); }));
    finish_class(module, min_values);

    auto if_else = declare_class<PyIfElseInfo>();
    if_else.def(getter("fulfilled_condition",
                       [](const PyIfElseInfo& self) { return nb::bool_(self.record.fulfilled_condition); }));
    finish_class(module, if_else);

    auto integer_to_binary = declare_class<PyIntegerToBinaryInfo>();
    integer_to_binary
        .def(getter("varmap",
                    [](const PyIntegerToBinaryInfo& self) {
                        // varmap is nested: for each name, an inner dict built by the same
                        // dict_of, with unsigned int values.
                        return dict_of(self.record.varmap, [](const NameMap<std::uint64_t>& binaries) {
                            return dict_of(binaries, as_int);
                        });
                    }))
        .def(getter("offsetmap",
                    [](const PyIntegerToBinaryInfo& self) { return dict_of(self.record.offsetmap, as_signed_int); }));
    finish_class(module, integer_to_binary);

    auto binary_spin = declare_class<PyBinarySpinInfo>();
    binary_spin.def(getter("map", [](const PyBinarySpinInfo& self) { return dict_of(self.record.map, as_str); }))
        .def(getter("new_vtype", [](const PyBinarySpinInfo& self) { return to_python(self.record.new_vtype); }))
        .def(getter("old_vtype", [](const PyBinarySpinInfo& self) { return to_python(self.record.old_vtype); }));
    finish_class(module, binary_spin);
}

}  // namespace vexa::py
