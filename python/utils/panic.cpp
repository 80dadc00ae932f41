/*
 * Maps each C++ exception that reaches the Python boundary to a Python exception, and provides the
 * panic exception class for internal faults. translate_current_exception rethrows the active
 * exception to dispatch on its type. register_translators gives nanobind the same mapping, so
 * nanobind's calls and the module's own entry points raise the same classes. The panic class is
 * created on first use and cached for the process.
 */
#include "python/utils/panic.hpp"

#include <new>

#include "engine/core/rw_state.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"
#include "python/errors/exceptions.hpp"

namespace vexa::py {
namespace {

// nanobind's runtime_error and next_overload kinds fall through to RuntimeError.
PyObject* builtin_class(nb::exception_type type) {
    switch (type) {
    case nb::exception_type::stop_iteration: return PyExc_StopIteration;
    case nb::exception_type::index_error: return PyExc_IndexError;
    case nb::exception_type::key_error: return PyExc_KeyError;
    case nb::exception_type::value_error: return PyExc_ValueError;
    case nb::exception_type::type_error: return PyExc_TypeError;
    case nb::exception_type::buffer_error: return PyExc_BufferError;
    case nb::exception_type::import_error: return PyExc_ImportError;
    case nb::exception_type::attribute_error: return PyExc_AttributeError;
    case nb::exception_type::runtime_error:
    case nb::exception_type::next_overload: break;
    }
    return PyExc_RuntimeError;
}

}  // namespace

PyObject* panic_exception_class() {
    // Not a guarded static: creating a class runs the interpreter, which can
    // let another thread run into the guard while holding the interpreter lock.
    // The module creates it at start-up, before any other thread can use it.
    static PyObject* cls = nullptr;
    if (cls) return cls;
    PyObject* created = PyErr_NewExceptionWithDoc("vexa_model.PanicException",
                                                  "An internal fault outside a guarded call; not meant to be caught.",
                                                  PyExc_BaseException, nullptr);
    // If creation fails, the error is cleared and BaseException is cached instead, so later calls
    // do not retry and always return a usable class.
    if (!created) PyErr_Clear();
    cls = created ? created : PyExc_BaseException;
    return cls;
}

void translate_current_exception() noexcept {
    try {
        // Rethrowing the exception being handled lets the clauses below dispatch on its type; the
        // first matching clause wins, so std::exception and the catch-all stay last.
        throw;
    } catch (nb::python_error& error) {
        // Makes the saved Python exception pending again, unchanged.
        error.restore();
    } catch (const nb::builtin_exception& error) {
        PyErr_SetString(builtin_class(error.type()), error.what());
    } catch (const VexaModelError& error) {
        // Its message and its Python exception are allocated here.
        try {
            set_error(error);
        } catch (const std::bad_alloc&) {
            PyErr_NoMemory();
        }
    } catch (const InternalFault& fault) {
        PyErr_SetString(panic_exception_class(), fault.message().c_str());
    } catch (const LockConflict& conflict) {
        PyErr_SetString(PyExc_RuntimeError, conflict.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_SystemError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

void register_translators() {
    // nanobind passes the exception as an exception_ptr. Rethrowing it inside a try gives
    // translate_current_exception the active exception it requires.
    nb::register_exception_translator([](const std::exception_ptr& error, void*) {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            translate_current_exception();
        }
    });
}

}  // namespace vexa::py
