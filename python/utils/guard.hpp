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
// A panic exception coming back from Python code called by a body: print the
// notice and the traceback, and continue it as a fault of this body.
[[noreturn]] void resume_panic(nb::python_error& error);
bool is_panic(const nb::python_error& error);

template <class Body>
decltype(auto) guarded(Body&& body) {
    unwind::GuardScope scope;
    try {
        return std::forward<Body>(body)();
    } catch (const InternalFault& fault) {
        raise_internal_panic(fault.message());
    } catch (nb::python_error& error) {
        if (is_panic(error)) resume_panic(error);
        throw;
    }
}

}  // namespace vexa::py
