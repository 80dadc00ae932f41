/*
 * Converts transformation results between Python and the engine. outcome_to_engine accepts three
 * shapes of Python value, tried in this order: an object with model, action and analysis
 * attributes, a 2-tuple (model, action), or a 3-tuple (model, action, analysis). If none fits, it
 * raises one combined error naming every shape's failure. make_outcome goes the other way and
 * wraps an engine model and action in a PyTransformationOutcome. That class also has a
 * constructor, a nothing factory and settable properties, and its model always goes through
 * model_copy or snapshot.
 */
#include "python/transform/outcome.hpp"

#include "python/args/union.hpp"
#include "python/model/model.hpp"
#include "python/transform/results.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// An action of DidNothing and an empty analysis are the defaults; an empty analysis is reported to
// Python as None.
struct PyTransformationOutcome : Instance {
    static constexpr ClassId CLASS = ClassId::TransformationOutcome;
    PyModel model;
    ActionType action = ActionType::DidNothing;
    std::optional<nb::object> analysis;
};

// A model argument: an instance of PyModel (a `_m` carrier is not looked
// at), copied.
PyModel model_copy(nb::handle object) {
    const PyModel& model = find_or_raise<PyModel>(object);
    SharedBorrow borrow(model);
    return model.snapshot();
}

// None means no analysis; any other object is kept as a new reference, unchecked.
std::optional<nb::object> analysis_of(nb::handle object) {
    if (object.is_none()) return std::nullopt;
    return nb::borrow(object);
}

// Raises TypeError "failed to extract field {owner}.{name}" with the failure
// of `convert` as its cause.
template <class Convert>
auto field(const std::string& owner, const std::string& name, Convert&& convert) {
    // On success the value from convert is returned as is; only Python errors are caught and
    // wrapped.
    try {
        return convert();
    } catch (nb::python_error& error) {
        resume_if_panic(error);
        nb::object cause = nb::borrow(error.value());
        std::string message = "failed to extract field " + owner + "." + name;
        // If building the TypeError fails, the error from that failure propagates instead of the
        // wrapped one.
        nb::object wrapped = nb::steal(PyObject_CallFunction(PyExc_TypeError, "s", message.c_str()));
        if (!wrapped.is_valid()) throw nb::python_error();
        // PyException_SetCause takes over the reference, so it is released from cause rather than
        // left owned twice.
        PyException_SetCause(wrapped.ptr(), cause.release().ptr());
        PyErr_SetObject(PyExc_TypeError, wrapped.ptr());
        throw nb::python_error();
    }
}

struct Forms {
    PyModel model;
    ActionType action;
    std::optional<nb::object> analysis;
};

Forms structured(nb::handle object) {
    // Errors nest: a bad model attribute gives "failed to extract field
    // PyStructuredTransformationOutcome.model", raised as the cause of "failed to extract field
    // PyTransformationOutcome::Structured.0".
    return field("PyTransformationOutcome::Structured", "0", [&] {
        nb::object model = object.attr("model");
        Forms forms{field("PyStructuredTransformationOutcome", "model", [&] { return model_copy(model); }),
                    ActionType::DidNothing, std::nullopt};
        nb::object action = object.attr("action");
        forms.action =
            field("PyStructuredTransformationOutcome", "action", [&] { return extract_action_type(action); });
        // Analysis gets no field wrapper of its own; a missing attribute is reported only under
        // Structured.0.
        forms.analysis = analysis_of(object.attr("analysis"));
        return forms;
    });
}

Forms tuple_form(nb::handle object, std::size_t length, const char* variant) {
    if (!PyTuple_Check(object.ptr())) raise_cast_error(object, "tuple");
    const auto actual = static_cast<std::size_t>(PyTuple_GET_SIZE(object.ptr()));
    // A 3-tuple tried as Tuple2 fails here with "expected tuple of length 2, but got tuple of
    // length 3"; that failure is recorded, then Tuple3 is tried.
    if (actual != length)
        raise(PyExc_ValueError, "expected tuple of length " + std::to_string(length) + ", but got tuple of length " +
                                    std::to_string(actual));
    nb::handle items = object;
    Forms forms{field(variant, "0", [&] { return model_copy(items[0]); }),
                field(variant, "1", [&] { return extract_action_type(items[1]); }), std::nullopt};
    // Only the 3-tuple form reads a third item; None there still means no analysis.
    if (length == 3) forms.analysis = analysis_of(items[2]);
    return forms;
}

}  // namespace

TransformationOutcome outcome_to_engine(nb::handle result) {
    // The indices 0, 1 and 2 passed to record_as_is below match these three names in order.
    UnionFailure failure("PyTransformationOutcome", {"Structured", "Tuple2", "Tuple3"});
    std::optional<Forms> forms;
    try {
        forms = structured(result);
    } catch (nb::python_error& error) {
        failure.record_as_is(0, error);
    }
    // A later form is tried only when every earlier one failed, so a value that works as
    // Structured is never read as a tuple.
    if (!forms) {
        try {
            forms = tuple_form(result, 2, "PyTransformationOutcome::Tuple2");
        } catch (nb::python_error& error) {
            failure.record_as_is(1, error);
        }
    }
    if (!forms) {
        try {
            forms = tuple_form(result, 3, "PyTransformationOutcome::Tuple3");
        } catch (nb::python_error& error) {
            failure.record_as_is(2, error);
        }
    }
    if (!forms) failure.raise();
    // Every form copied the model, so the copy's handle is held here alone.
    Model model = std::move(*forms->model.model->write());
    std::optional<AnalysisCacheElement> analysis;
    // object_element takes its own reference, so the engine element stays valid after forms is
    // destroyed.
    if (forms->analysis) analysis = object_element(*forms->analysis);
    return TransformationOutcome{std::move(model), std::move(analysis), forms->action};
}

nb::object make_outcome(Model model, ActionType action, std::optional<nb::object> analysis) {
    return make_object(PyTransformationOutcome{{}, PyModel::from(std::move(model)), action, std::move(analysis)});
}

void bind_outcome(nb::module_& module) {
    using Self = PyTransformationOutcome;
    auto cls = declare_class<Self>();
    cls.def(constructor(
                [](PyModel& model, ActionType action, std::optional<nb::object>& analysis) {
                    return Self{{}, std::move(model), action, std::move(analysis)};
                },
                param("model", &model_copy), param("action", &extract_action_type),
                none_default_param("analysis", [](nb::handle object) { return analysis_of(object); })))
        .def(static_method(
            "nothing",
            [](PyModel& model) { return make_object(Self{{}, std::move(model), ActionType::DidNothing, {}}); },
            param("model", &model_copy)))
        // The setters run without the guard.
        .def(unguarded(property(
            "model", [](const Self& self) { return make_model(self.model.snapshot()); },
            [](Self& self, PyModel& model) { self.model = std::move(model); }, param("model", &model_copy))))
        .def(unguarded(property(
            "action", [](const Self& self) { return to_python(self.action); },
            [](Self& self, ActionType action) { self.action = action; }, param("action", &extract_action_type))))
        .def(unguarded(property(
            "analysis", [](const Self& self) -> nb::object { return self.analysis ? *self.analysis : nb::none(); },
            [](Self& self, std::optional<nb::object>& analysis) { self.analysis = std::move(analysis); },
            param("analysis", &analysis_of))));
    finish_class(module, cls);
}

}  // namespace vexa::py
