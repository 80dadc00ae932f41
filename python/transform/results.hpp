#pragma once
// What a pass run leaves behind, as Python sees it: the analysis cache
// (`PyAnalysisCache`) and the result records in it (`MaxBias`,
// `MinConstraintValues`, `IfElseInfo`, `IntegerToBinaryInfo`,
// `PyBinarySpinInfo`), and the two conversions between cache elements and
// Python objects.

#include "engine/transform/cache.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

struct PyAnalysisCache : Instance {
    static constexpr ClassId CLASS = ClassId::AnalysisCache;
    AnalysisCache cache;
};

// A new Python object for an element: a new record object for the records,
// a list of str for slack names, and the very object for a Python object.
nb::object element_to_python(const AnalysisCacheElement& element);
nb::object element_to_python(AnalysisCacheElement&& element);

// A Python result of an analysis as an element: an instance of a record
// class (read under a short shared borrow; one borrowed exclusively does not
// match) gives that record, a sequence of str (a str itself excluded) a list
// of names, anything else the object itself. Never fails.
AnalysisCacheElement element_from_python(nb::handle object);

// The object held by an element of kind Any. The element owns its reference.
AnalysisCacheElement object_element(nb::handle object);

// A copy of `cache` wrapped for Python code; objects in it are shared.
nb::object cache_to_python(const AnalysisCache& cache);

// Installs the engine's hooks for Python objects kept in caches.
void install_cache_object_hooks();

void bind_results(nb::module_& module);

}  // namespace vexa::py
