#pragma once
// Naming the parameter whose conversion failed.
//
// A conversion that fails with exactly TypeError is re-raised as
// TypeError("argument '<name>': <message>") keeping the original's cause; any
// other exception passes unchanged.

#include <utility>

#include "python/utils/nb.hpp"

namespace vexa::py {

[[noreturn]] void raise_argument_error(const char* parameter, nb::python_error& error);

template <class Convert>
decltype(auto) convert_argument(const char* parameter, Convert&& convert) {
    try {
        return std::forward<Convert>(convert)();
    } catch (nb::python_error& error) {
        raise_argument_error(parameter, error);
    }
}

// ValueError for a negative number where the interpreter's numbers say
// "non-negative"; `received` is the number as text.
[[noreturn]] void raise_negative(const std::string& received);

// The message of an exception, or "<exception str() failed>".
std::string exception_message(nb::handle exception);

}  // namespace vexa::py
