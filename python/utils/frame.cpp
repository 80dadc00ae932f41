/*
 * Binds the fast-call arguments of a C entry point to a fixed list of parameter names. Positional
 * arguments fill the first slots in order, then each keyword finds its slot by name, and finally
 * the first `required` slots must be filled. Each failure raises TypeError with the function shown
 * as "name()".
 */
#include "python/utils/frame.hpp"

namespace vexa::py {

void bind_fastcall(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                   std::initializer_list<const char*> names, std::size_t required, PyObject** out) {
    const std::size_t count = names.size();
    const std::string fn = std::string(function) + "()";
    // Null marks an unfilled slot. The duplicate and missing checks below rely on it, and the
    // caller sees null for an omitted argument.
    for (std::size_t i = 0; i < count; ++i) out[i] = nullptr;
    if (static_cast<std::size_t>(nargs) > count)
        raise(PyExc_TypeError, fn + " takes at most " + std::to_string(count) + " arguments (" +
                                   std::to_string(nargs) + " given)");
    for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
    Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        const char* name = PyUnicode_AsUTF8(key);
        if (!name) throw nb::python_error();
        std::size_t slot = 0;
        for (const char* known : names) {
            // A linear search by name. When no name matches, slot ends equal to count; for
            // example, names {"a", "b"} and key "b" give slot 1.
            if (std::string_view(known) == name) break;
            ++slot;
        }
        if (slot == count) raise(PyExc_TypeError, fn + " got an unexpected keyword argument '" + name + "'");
        // The slot was already filled by position: with names {"a"}, f(1, a=2) reports "... and
        // position (1)".
        if (out[slot])
            raise(PyExc_TypeError, "argument for " + fn + " given by name ('" + name + "') and position (" +
                                       std::to_string(slot + 1) + ")");
        // Keyword values follow the positional ones in `args`, so the k-th keyword's value sits at
        // nargs + k.
        out[slot] = args[nargs + k];
    }
    std::size_t index = 0;
    for (const char* known : names) {
        // Only the first `required` names are checked, so required parameters must lead the list.
        if (index < required && !out[index])
            raise(PyExc_TypeError,
                  fn + " missing required argument '" + known + "' (pos " + std::to_string(index + 1) + ")");
        ++index;
    }
}

}  // namespace vexa::py
