#pragma once
// PyModel: a share of a locked core Model and a share of its metadata map.
//
// The model's lock guards its name, sense, objective, constraints and
// environment handle. The views that `objective` and `constraints` hand out
// hold further shares of the same locked model, so they read and change the
// model itself. A model taken as an argument is a snapshot (`snapshot`): a
// new locked copy sharing the environment, with new empty metadata.

#include "engine/core/model.hpp"
#include "engine/core/rw_state.hpp"
#include "engine/core/shared.hpp"
#include "python/expression/content.hpp"
#include "python/model/metadata.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

struct PyModel : Instance {
    static constexpr ClassId CLASS = ClassId::Model;
    SharedModel model;
    SharedMetadata metadata;

    // A new model behind a fresh lock, with new empty metadata.
    static PyModel from(Model model);
    // A copy of the model (name, objective, constraints, sense; the
    // environment shared) behind a new lock, with new empty metadata.
    PyModel snapshot() const;
    PyModel arg_value() const { return snapshot(); }
};

// A new PyModel object (exactly that class) holding `model`.
nb::object make_model(Model model);
nb::object make_model(PyModel model);

void bind_model(nb::module_& module);
void bind_model_variables(nb::class_<PyModel>& cls);
void bind_model_parts(nb::class_<PyModel>& cls);
void bind_model_general(nb::class_<PyModel>& cls);
// encode/serialize, decode/deserialize, hash and __hash__ (stored.cpp).
void bind_model_stored(nb::class_<PyModel>& cls);

}  // namespace vexa::py
