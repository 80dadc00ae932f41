#include "python/utils/panic.hpp"

#include "engine/core/rw_state.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"
#include "python/errors/exceptions.hpp"

namespace vexa::py {

PyObject* panic_exception_class() {
    static PyObject* cls = [] {
        PyObject* created = PyErr_NewExceptionWithDoc(
            "vexa_model.PanicException", "An internal fault outside a guarded call; not meant to be caught.",
            PyExc_BaseException, nullptr);
        if (!created) {
            PyErr_Clear();
            return PyExc_BaseException;
        }
        return created;
    }();
    return cls;
}

void register_translators() {
    nb::register_exception_translator([](const std::exception_ptr& error, void*) {
        try {
            std::rethrow_exception(error);
        } catch (const VexaModelError& engine_error) {
            set_error(engine_error);
        } catch (const InternalFault& fault) {
            PyErr_SetString(panic_exception_class(), fault.message().c_str());
        } catch (const LockConflict& conflict) {
            PyErr_SetString(PyExc_RuntimeError, conflict.what());
        }
    });
}

}  // namespace vexa::py
