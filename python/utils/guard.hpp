#pragma once
// The guard around every written member body: an internal fault inside the
// body ends only this call, as PyInternalPanicError("internal panic: ...").
// Engine errors and Python exceptions pass through unchanged.

#include <string>
#include <utility>

#include "engine/unwind/fault.hpp"
#include "engine/unwind/unwinder.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

[[noreturn]] void raise_internal_panic(const std::string& message);
bool is_panic(const nb::python_error& error);
// The panic exception is a fault that crossed a call into Python and came
// back, never an error to pass on or to turn into another one. Prints the
// notice and the traceback and returns the exception's text.
std::string take_panic(nb::python_error& error);
// Where the module catches an exception raised by Python code it called:
// a panic exception continues as a fault (no second report), so the nearest
// guard, or the call frame, catches it again; any other exception returns.
void resume_if_panic(nb::python_error& error);
// Clears the pending exception after a failed C API call that is not an
// error here (an attribute or conversion that is merely absent), except a
// panic exception, which continues as a fault.
void clear_unless_panic();

template <class Body>
decltype(auto) guarded(Body&& body) {
    unwind::GuardScope scope;
    try {
        return std::forward<Body>(body)();
    } catch (const InternalFault& fault) {
        raise_internal_panic(fault.message());
    } catch (nb::python_error& error) {
        if (is_panic(error)) raise_internal_panic(take_panic(error));
        throw;
    }
}

}  // namespace vexa::py
