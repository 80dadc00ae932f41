/*
 * Implements the parts of the method shell that are not templates: a fixed pool of C entry points,
 * interpreter-style argument binding, and registration of a member as a PyMethodDef on a class.
 * add_member takes the next free slot, stores the member's handler and data in it, and points the
 * method definition at that slot's entry function. At call time the entry forwards to the handler
 * with the stored member. Slots and definitions are never freed, so at most ENTRY_COUNT members
 * can be registered in a process.
 */
#include "python/utils/shell.hpp"

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "engine/unwind/fault.hpp"

namespace vexa::py::shell {
namespace {

// --- Entry points -------------------------------------------------------------
//
// The interpreter calls a method table's C function with the receiver and the
// arguments only, no closure. Each bound member therefore takes the next of a
// fixed set of entry points, which finds the member's handler by its index.

constexpr std::size_t ENTRY_COUNT = 512;

// One registration: the handler to call, and the member data passed to it as its first argument.
struct Entry {
    Handler handler = nullptr;
    const void* member = nullptr;
};
std::array<Entry, ENTRY_COUNT> entries;
std::size_t entries_used = 0;

using FastEntry = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

template <std::size_t I>
PyObject* fast_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entries[I].handler(entries[I].member, self, args, nargs, kwnames);
}
template <std::size_t I>
PyObject* no_arguments_entry(PyObject* self, PyObject*) {
    // Under METH_NOARGS the interpreter passes no arguments, so the handler gets a null array, a
    // count of zero and no keywords.
    return entries[I].handler(entries[I].member, self, nullptr, 0, nullptr);
}

template <std::size_t... I>
constexpr auto fast_entries(std::index_sequence<I...>) {
    return std::array<FastEntry, sizeof...(I)>{&fast_entry<I>...};
}
template <std::size_t... I>
constexpr auto no_arguments_entries(std::index_sequence<I...>) {
    return std::array<PyCFunction, sizeof...(I)>{&no_arguments_entry<I>...};
}
// One entry function per slot, built at compile time: index i of either array calls the handler in
// entries[i].
constexpr auto FAST_ENTRIES = fast_entries(std::make_index_sequence<ENTRY_COUNT>{});
constexpr auto NO_ARGUMENTS_ENTRIES = no_arguments_entries(std::make_index_sequence<ENTRY_COUNT>{});

// Method definitions live for the process; a deque never moves what it
// holds.
PyMethodDef& new_definition() {
    static std::deque<PyMethodDef> definitions;
    return definitions.emplace_back();
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'".
std::string name_list(const std::vector<const char*>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) {
            // A comma is added only for three or more names. For ["a", "b"], i=1 adds " and " to
            // give "'a' and 'b'"; for three names the result is "'a', 'b', and 'c'".
            if (names.size() > 2) out += ',';
            out += i + 1 == names.size() ? " and " : " ";
        }
        out += '\'';
        out += names[i];
        out += '\'';
    }
    return out;
}

// "f() got an unexpected keyword argument 'k'" and the like: the keyword
// as the interpreter formats it, which any str allows (a lone surrogate
// included, which has no UTF-8 form).
[[noreturn]] void raise_keyword_error(const char* function, const char* what, PyObject* key) {
    // %U formats the key object itself, so no UTF-8 conversion can fail here.
    PyErr_Format(PyExc_TypeError, "%s %s '%U'", function, what, key);
    throw nb::python_error();
}

}  // namespace

// --- Argument binding ------------------------------------------------------------

void bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** bound) {
    // With `rest`, every argument is accepted and none is bound, so `bound` is left as it is.
    if (signature.rest) return;
    const std::size_t count = signature.count;
    for (std::size_t i = 0; i < count; ++i) bound[i] = nullptr;
    // For example, count 2 and nargs 3 give "f() takes 2 positional arguments but 3 were given".
    if (static_cast<std::size_t>(nargs) > count) {
        raise(PyExc_TypeError, std::string(signature.function) + " takes " + std::to_string(count) +
                                   " positional arguments but " + std::to_string(nargs) +
                                   (nargs == 1 ? " was" : " were") + " given");
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) bound[i] = args[i];
    const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        std::size_t slot = 0;
        for (; slot < count; ++slot) {
            const Parameter& parameter = signature.parameters[slot];
            // Positional-only parameters are skipped, so a keyword with their name is reported as
            // unexpected.
            if (!parameter.positional_only && PyUnicode_CompareWithASCIIString(key, parameter.name) == 0) break;
        }
        if (slot == count) raise_keyword_error(signature.function, "got an unexpected keyword argument", key);
        // A slot already filled, by position or by an earlier keyword, means the parameter was
        // given twice.
        if (bound[slot]) raise_keyword_error(signature.function, "got multiple values for argument", key);
        bound[slot] = args[nargs + k];
    }
    bool complete = true;
    // A parameter with default text may stay null; its conversion then receives a null handle.
    for (std::size_t i = 0; i < count; ++i) complete = complete && (bound[i] || signature.parameters[i].default_text);
    if (complete) return;
    // Missing names are collected in declaration order; two missing, 'a' and 'b', give "f()
    // missing 2 required positional arguments: 'a' and 'b'".
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < count; ++i)
        if (!bound[i] && !signature.parameters[i].default_text) missing.push_back(signature.parameters[i].name);
    raise(PyExc_TypeError, std::string(signature.function) + " missing " + std::to_string(missing.size()) +
                               " required positional " + (missing.size() == 1 ? "argument" : "arguments") + ": " +
                               name_list(missing));
}

// --- Registration ------------------------------------------------------------------

const char* function_name(Kind kind, const char* name, const char* class_name) {
    // A constructor is named after its class, for example "PyModel.__new__()"; any other member
    // uses its own name.
    if (kind == Kind::Constructor) return keep_text(std::string(class_name) + ".__new__()");
    return keep_text(std::string(name) + "()");
}

void add_member(nb::handle cls, Kind kind, const Signature& signature, const char* name, const char* prose,
                Handler handler, const void* member) {
    check(entries_used < ENTRY_COUNT, "the method shell has no entry point left for another member");
    // The slot is filled before any method definition refers to it, so an entry never sees an
    // empty handler.
    const std::size_t index = entries_used++;
    entries[index] = Entry{handler, member};

    // The docstring: the text signature, "--", an empty line, then the prose.
    std::string doc = std::string(name) + "(";
    // The "$" receiver tells signature readers that the first parameter is bound; a static method
    // has none.
    const char* receiver = kind == Kind::Static        ? nullptr
                           : kind == Kind::Class       ? "$cls"
                           : kind == Kind::Constructor ? "$type"
                                                       : "$self";
    bool first = true;
    auto separate = [&] {
        if (!first) doc += ", ";
        first = false;
    };
    if (receiver) {
        separate();
        doc += receiver;
    }
    bool positional_only = false;
    for (std::size_t i = 0; i < signature.count; ++i) {
        const Parameter& parameter = signature.parameters[i];
        // A "/" goes where positional-only parameters end: positional-only a followed by b gives
        // "name($self, a, /, b)".
        if (positional_only && !parameter.positional_only) {
            separate();
            doc += "/";
        }
        positional_only = parameter.positional_only;
        separate();
        doc += parameter.name;
        if (parameter.default_text) (doc += "=") += parameter.default_text;
    }
    // A trailing run of positional-only parameters is closed here, before any "*args, **kwargs".
    if (positional_only) doc += ", /";
    if (signature.rest) {
        separate();
        doc += "*args, **kwargs";
    }
    doc += ")\n--\n\n";
    if (prose) doc += prose;

    // A constructor always receives its class as its first argument, so it never uses METH_NOARGS.
    const bool no_arguments = signature.count == 0 && kind != Kind::Constructor;
    PyMethodDef& definition = new_definition();
    definition.ml_name = name;
    definition.ml_doc = keep_text(std::move(doc));
    if (no_arguments) {
        definition.ml_meth = NO_ARGUMENTS_ENTRIES[index];
        definition.ml_flags = METH_NOARGS;
    } else {
        // The fast-call function type differs from PyCFunction, so the pointer is cast through a
        // generic function pointer; the flags tell the interpreter its real signature.
        definition.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(FAST_ENTRIES[index]));
        definition.ml_flags = METH_FASTCALL | METH_KEYWORDS;
    }

    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    nb::object made;
    switch (kind) {
    // A class method descriptor passes the class as the receiver.
    case Kind::Class: made = nb::steal(PyDescr_NewClassMethod(type, &definition)); break;
    case Kind::Static: {
        // As the interpreter's own method tables do: the function is bound
        // to the class, and a static method wraps it.
        nb::object function = nb::steal(PyCFunction_NewEx(&definition, cls.ptr(), nullptr));
        if (!function.is_valid()) throw nb::python_error();
        made = nb::steal(PyStaticMethod_New(function.ptr()));
        break;
    }
    case Kind::Constructor:
        // `__new__` is a function bound to the class, as the interpreter's
        // own `tp_new` wrapper is.
        made = nb::steal(PyCFunction_NewEx(&definition, cls.ptr(), nullptr));
        break;
    // Every other kind becomes a method descriptor, which passes the instance as the receiver.
    default: made = nb::steal(PyDescr_NewMethod(type, &definition)); break;
    }
    // A null result from any branch means a Python error is pending.
    if (!made.is_valid()) throw nb::python_error();
    nb::setattr(cls, name, made);
}

[[noreturn]] void raise_constructor_without_type(const char* class_name) {
    // Reached when __new__ is called without the class as its first argument.
    raise(PyExc_TypeError, std::string(class_name) + ".__new__(): not enough arguments");
}

}  // namespace vexa::py::shell
