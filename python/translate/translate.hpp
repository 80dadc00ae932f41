#pragma once
// The translator classes between models and external forms, and what their
// bindings share.

#include <optional>
#include <string>

#include "python/model/model.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {

void bind_bqm_translator(nb::module_& module);
void bind_qubo_translator(nb::module_& module);

// The model argument of the from_vx methods: a PyModel, or an object
// carrying one in `_m`. The model is read in place under its read lock
// (no copy), for the length of the engine call.
using ModelArg = Found<PyModel>;

inline auto model_param(const char* name) {
    return param(name, [](nb::handle object) {
        ModelArg found = find_with_fallback<PyModel>(object);
        if (!found) raise(PyExc_TypeError, info_of<PyModel>().expected);
        return found;
    });
}

template <class Read>
auto read_model(const ModelArg& arg, Read&& read) {
    SharedBorrow borrow(*arg.instance);
    const auto model = arg.instance->model->read();
    return read(*model);
}

}  // namespace vexa::py
