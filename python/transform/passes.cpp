/*
 * Binds the three pass base classes that Python code derives from, and turns Python arguments into
 * tagged PyPass values. The default members that bind_base installs either raise
 * NotImplementedError or return empty lists. check_pass_overrides catches a subclass that keeps
 * one of them: it resolves each required member on the object's class and on the base through the
 * method resolution order, and fails when both give the same object. extract_pass tries each
 * recognised class in turn; if none matches, it reports one cast error per class together.
 */
#include "python/transform/passes.hpp"

#include "python/args/sequence.hpp"
#include "python/args/union.hpp"
#include "python/model/model.hpp"
#include "python/sol/solution.hpp"
#include "python/transform/results.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// The members that check_pass_overrides requires, tried in this order, so the first one not
// replaced is the one the error names.
struct BaseInfo {
    const char* kind_word;  // in the override message
    std::vector<const char*> members;
};

// MetaAnalysis shares the analysis entry, so it too has to override only name and run.
const BaseInfo& base_info(PassBase kind) {
    static const BaseInfo transformation{"TransformationPass", {"name", "run", "backwards"}};
    // Meta-analyses share the analysis wording.
    static const BaseInfo analysis{"AnalysisPass", {"name", "run"}};
    return kind == PassBase::Transformation ? transformation : analysis;
}

// IfElse and Pipeline have no Python base class, so they reach the fault.
nb::handle base_class(PassBase kind) {
    switch (kind) {
    case PassBase::Transformation: return nb::type<PyTransformationPass>();
    case PassBase::Analysis: return nb::type<PyAnalysisPass>();
    case PassBase::MetaAnalysis: return nb::type<PyMetaAnalysisPass>();
    case PassBase::IfElse:
    case PassBase::Pipeline: break;
    }
    raise_fault("pass base out of range");
}

// A class attribute found through the type's method resolution order, or the
// interpreter's AttributeError.
nb::object class_member(nb::handle cls, const char* name) {
    // _PyType_Lookup returns the raw class attribute without running descriptors, so a function or
    // property can be compared by identity; the reference it gives is borrowed.
    PyObject* found = _PyType_Lookup(reinterpret_cast<PyTypeObject*>(cls.ptr()), nb::str(name).ptr());
    if (!found) raise(PyExc_AttributeError, "type object '" + type_qualname(cls) + "' has no attribute '" + name + "'");
    return nb::borrow(found);
}

[[noreturn]] void not_implemented_error(const char* what) { raise(PyExc_NotImplementedError, what); }

template <class Base>
void bind_base(nb::module_& module, bool transformation, bool meta) {
    auto cls = declare_class<Base>();
    cls.def(constructor_ignoring_arguments([] { return Base{}; }));
    // A subclass without its own name raises NotImplementedError here, and check_pass_overrides
    // also rejects it.
    cls.def(getter("name",
                   [](const Base&) -> nb::object { not_implemented_error("'name' property is not implemented."); }))
        .def(getter("requires", [](const Base&) { return nb::list(); }));
    if (transformation) cls.def(getter("invalidates", [](const Base&) { return nb::list(); }));
    if (meta) {
        // Meta-analyses take a list of passes, converted by extract_pass_list, instead of a model
        // snapshot.
        cls.def(method(
            "run",
            [](const Base&, std::vector<PyPass>&, const PyAnalysisCache&) -> nb::object {
                not_implemented_error("'run' method is not implemented.");
            },
            param("passes", &extract_pass_list), param("cache", &find_or_raise<PyAnalysisCache>)));
    } else {
        cls.def(method(
            "run",
            [](const Base&, PyModel&, const PyAnalysisCache&) -> nb::object {
                not_implemented_error("'run' method is not implemented.");
            },
            param("model", [](nb::handle object) { return find_or_raise<PyModel>(object).snapshot(); }),
            param("cache", &find_or_raise<PyAnalysisCache>)));
    }
    if (transformation) {
        cls.def(method(
            "backwards",
            [](const Base&, const PySolution&, const PyAnalysisCache&) -> nb::object {
                not_implemented_error("'backwards' method is not implemented.");
            },
            param("solution", &find_or_raise<PySolution>), param("cache", &find_or_raise<PyAnalysisCache>)));
    }
    finish_class(module, cls);
}

}  // namespace

// Example: a TransformationPass subclass that defines name and run but not backwards passes the
// first two lookups and fails on 'backwards'. The GIL is taken here because every lookup needs the
// interpreter.
void check_pass_overrides(nb::handle object, PassBase kind) {
    nb::gil_scoped_acquire interpreter;
    nb::handle base = base_class(kind);
    nb::object cls = object.attr("__class__");
    std::string class_name = extract_text(cls.attr("__name__"));
    const BaseInfo& info = base_info(kind);
    for (const char* member : info.members) {
        nb::object own = class_member(cls, member);
        nb::object inherited = class_member(base, member);
        if (own.is(inherited))
            raise(PyExc_RuntimeError,
                  class_name + " is not a valid " + info.kind_word + ": must override '" + member + "'");
    }
}

PyPass extract_pass(nb::handle object) {
    if (find<PyTransformationPass>(object)) return {PassBase::Transformation, nb::borrow(object)};
    if (find<PyAnalysisPass>(object)) return {PassBase::Analysis, nb::borrow(object)};
    if (find<PyMetaAnalysisPass>(object)) return {PassBase::MetaAnalysis, nb::borrow(object)};
    // Only a conditional pass also goes through check_owner before it is accepted.
    if (const auto* if_else = find<PyIfElsePass>(object)) {
        check_owner(if_else->owner(), info_of<PyIfElsePass>().class_path);
        return {PassBase::IfElse, nb::borrow(object)};
    }
    if (find<PyPipeline>(object)) return {PassBase::Pipeline, nb::borrow(object)};
    // Each raise_cast_error call throws, so its error is recorded under that class's index, and
    // all five are raised together.
    UnionFailure failure("PyPass", {"Transformation", "Analysis", "MetaAnalysis", "IfElse", "Pipeline"});
    const char* classes[] = {"PyTransformationPass", "PyAnalysisPass", "PyMetaAnalysisPass", "PyIfElsePass",
                             "PyPipeline"};
    for (std::size_t i = 0; i < std::size(classes); ++i) {
        try {
            raise_cast_error(object, classes[i]);
        } catch (nb::python_error& error) {
            failure.record(i, error);
        }
    }
    failure.raise();
}

std::vector<PyPass> extract_pass_list(nb::handle object) { return extract_list(object, &extract_pass); }

void bind_pass_bases(nb::module_& module) {
    bind_base<PyTransformationPass>(module, true, false);
    bind_base<PyAnalysisPass>(module, false, false);
    bind_base<PyMetaAnalysisPass>(module, false, true);
}

}  // namespace vexa::py
