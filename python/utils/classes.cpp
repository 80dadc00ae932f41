#include "python/utils/classes.hpp"

#include <array>
#include <charconv>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "engine/unwind/fault.hpp"
#include "python/utils/panic.hpp"

namespace vexa::py {
namespace {

PyTypeObject* type_object(nb::handle cls) { return reinterpret_cast<PyTypeObject*>(cls.ptr()); }

// The module classes finished so far, by row of the class table: the module
// adds them in the table's order, whatever order they were bound in.
std::array<PyObject*, CLASS_COUNT>& finished_classes() {
    static std::array<PyObject*, CLASS_COUNT> classes{};
    return classes;
}

// The row of `info` in the class table, or CLASS_COUNT for a row of its own.
std::size_t table_row(const ClassInfo& info) { return static_cast<std::size_t>(info.id); }

// Properties carry plain prose docstrings, empty unless a class states one;
// the binding layer would otherwise show its generated signature there.
void clear_property_docs(nb::handle cls) {
    nb::handle property_type = reinterpret_cast<PyObject*>(&PyProperty_Type);
    // A list first: the class's members change while they are replaced.
    nb::list members(cls.attr("__dict__").attr("items")());
    for (nb::handle member : members) {
        nb::handle name = member[0];
        nb::handle value = member[1];
        if (!nb::isinstance(value, property_type)) continue;
        nb::setattr(cls, name, property_type(value.attr("fget"), value.attr("fset"), value.attr("fdel"), ""));
    }
}

// The `__new__` a call of `type` runs (borrowed), or null with TypeError set.
PyObject* bound_constructor(PyTypeObject* type) noexcept {
    // Not a guarded static, as nothing that calls the interpreter may be.
    static PyObject* new_name = nullptr;
    if (!new_name) new_name = PyUnicode_InternFromString("__new__");
    PyObject* constructor = new_name ? _PyType_Lookup(type, new_name) : nullptr;
    if (!constructor) PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
    return constructor;
}

// Calling a class whose `__init__` is the interpreter's own: `__new__` alone
// builds the object, called straight from the type's vectorcall slot (the
// interpreter's generic type call would pack the arguments into a tuple and
// a dict first). When Python code has given the class an `__init__` since,
// the generic type call runs instead.
PyObject* construct(PyObject* callable, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) noexcept {
    auto* type = reinterpret_cast<PyTypeObject*>(callable);
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (type->tp_init != PyBaseObject_Type.tp_init) {
        nb::object tuple = nb::steal(PyTuple_New(nargs));
        if (!tuple.is_valid()) return nullptr;
        for (Py_ssize_t i = 0; i < nargs; ++i) PyTuple_SET_ITEM(tuple.ptr(), i, Py_NewRef(args[i]));
        nb::object keywords;
        if (kwnames) {
            keywords = nb::steal(PyDict_New());
            if (!keywords.is_valid()) return nullptr;
            for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(kwnames); ++k)
                if (PyDict_SetItem(keywords.ptr(), PyTuple_GET_ITEM(kwnames, k), args[nargs + k]) != 0) return nullptr;
        }
        return PyType_Type.tp_call(callable, tuple.ptr(), keywords.ptr());
    }
    PyObject* constructor = bound_constructor(type);
    if (!constructor) return nullptr;
    const Py_ssize_t total = nargs + (kwnames ? PyTuple_GET_SIZE(kwnames) : 0);
    if (nargsf & PY_VECTORCALL_ARGUMENTS_OFFSET) {
        // The slot before the arguments is ours to use for the call.
        PyObject** shifted = const_cast<PyObject**>(args) - 1;
        PyObject* saved = shifted[0];
        shifted[0] = callable;
        PyObject* result = PyObject_Vectorcall(constructor, shifted, static_cast<std::size_t>(nargs + 1), kwnames);
        shifted[0] = saved;
        return result;
    }
    constexpr Py_ssize_t SMALL = 8;
    if (total < SMALL) {
        PyObject* shifted[SMALL];
        shifted[0] = callable;
        for (Py_ssize_t i = 0; i < total; ++i) shifted[i + 1] = args[i];
        return PyObject_Vectorcall(constructor, shifted, static_cast<std::size_t>(nargs + 1), kwnames);
    }
    try {
        std::vector<PyObject*> shifted(static_cast<std::size_t>(total + 1));
        shifted[0] = callable;
        for (Py_ssize_t i = 0; i < total; ++i) shifted[static_cast<std::size_t>(i + 1)] = args[i];
        return PyObject_Vectorcall(constructor, shifted.data(), static_cast<std::size_t>(nargs + 1), kwnames);
    } catch (...) {
        translate_current_exception();
        return nullptr;
    }
}

// The `tp_alloc` of every bound class and of every class derived from one.
// The module never allocates through it (nanobind allocates its instances
// itself), so it only meets `object.__new__(C)`, which would make an
// instance that holds no value.
PyObject* refuse_allocation(PyTypeObject* type, Py_ssize_t) noexcept {
    PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
    return nullptr;
}

// The bound classes' metaclass: nanobind's metaclass of this extension's own
// domain (`NB_DOMAIN` in python/CMakeLists.txt), which no other extension
// shares. It is immutable and cannot be derived from, so Python code can
// neither replace its methods nor make a metaclass of its own from it.
PyTypeObject* bound_metaclass = nullptr;

void note_metaclass(PyTypeObject* type) {
    PyTypeObject* metaclass = Py_TYPE(type);
    check(bound_metaclass == nullptr || bound_metaclass == metaclass, "the bound classes have more than one metaclass");
    check(PyType_HasFeature(metaclass, Py_TPFLAGS_IMMUTABLETYPE) && !PyType_HasFeature(metaclass, Py_TPFLAGS_BASETYPE),
          "the bound classes' metaclass is mutable or can be derived from");
    bound_metaclass = metaclass;
}

// `type.mro`, which `order_derived_class` hands the ordering to.
PyObject* type_mro = nullptr;

// The metaclass's `__init__` gives a class derived from a bound class the
// binding layer's record of it, which releasing an instance of the class
// reads. A class made by the metaclass's `__new__` alone gets it only when
// the binding layer first uses the class itself (to make an instance or set
// an attribute), so an instance of another class given it as `__class__`
// would be released through an empty record. The metaclass's
// `__init__` leaves a class that has its record as it is, and its
// interpreter part only checks its arguments.
bool give_record(PyObject* cls) noexcept {
    nb::object args = nb::steal(PyTuple_Pack(1, cls));
    return args.is_valid() && bound_metaclass->tp_init(cls, args.ptr(), nullptr) == 0;
}

// The metaclass's `mro`, which orders any type as `type.mro` does. The
// interpreter calls it on every class of the metaclass as it readies the
// class, before any Python code of the class runs (its `__set_name__`s, its
// bases' `__init_subclass__`), and again when a `__bases__` changes. It gives
// each such class the refusing allocator, so that `object.__new__` fails
// for every class derived from a bound class, however the class was made and
// whatever `__new__` it or its bases were given since (through an
// assignment, the `__bases__` descriptor or a write into a class's dict),
// and even for an instance made while the class is being made; and its
// record, however the class was made.
PyObject* order_derived_class(PyObject* cls, PyObject*) noexcept {
    if (Py_TYPE(cls) == bound_metaclass) {
        reinterpret_cast<PyTypeObject*>(cls)->tp_alloc = refuse_allocation;
        if (!give_record(cls)) return nullptr;
    }
    return PyObject_CallOneArg(type_mro, cls);
}

// The class's `tp_new`, which the interpreter's generic type call runs (a
// class that Python code has given an `__init__`): `__new__(type, *args,
// **kwargs)`.
PyObject* construct_from_tuple(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    PyObject* constructor = bound_constructor(type);
    if (!constructor) return nullptr;
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    nb::object with_type = nb::steal(PyTuple_New(nargs + 1));
    if (!with_type.is_valid()) return nullptr;
    PyTuple_SET_ITEM(with_type.ptr(), 0, Py_NewRef(reinterpret_cast<PyObject*>(type)));
    for (Py_ssize_t i = 0; i < nargs; ++i)
        PyTuple_SET_ITEM(with_type.ptr(), i + 1, Py_NewRef(PyTuple_GET_ITEM(args, i)));
    return PyObject_Call(constructor, with_type.ptr(), kwargs);
}

// A class with a constructor is built by its `__new__` alone: `__init__` is
// the interpreter's own, which accepts and ignores the arguments, so a Python
// subclass may define `__init__` (or extend `__new__`) as it likes.
// Subclasses get the interpreter's type call (no vectorcall slot of their
// own), which runs their `__init__`.
//
// Its `tp_new` is a function of the module's own, not the interpreter's
// dispatch to `__new__` that binding the constructor installed: the
// interpreter then refuses `object.__new__(C)`, for the class and for every
// class derived from it ("... is not safe, use C.__new__()"), so every
// instance is one that `__new__` built and that holds a value (and
// `refuse_allocation` refuses it where Python code has replaced `tp_new`).
void construct_through_new(PyTypeObject* type) {
    if (PyDict_DelItemString(type->tp_dict, "__init__") != 0) PyErr_Clear();
    type->tp_init = PyBaseObject_Type.tp_init;
    type->tp_new = construct_from_tuple;
    type->tp_vectorcall = construct;
}

// A class without a constructor cannot be instantiated from Python, neither
// by a call nor through `C.__new__(C)`.
void refuse_instantiation(PyTypeObject* type) {
    type->tp_flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
    type->tp_new = nullptr;
    type->tp_vectorcall = nullptr;
    if (PyDict_DelItemString(type->tp_dict, "__new__") != 0) PyErr_Clear();
}

}  // namespace

const char* keep_text(std::string text) {
    // A deque never moves what it holds.
    static std::deque<std::string> texts;
    texts.push_back(std::move(text));
    return texts.back().c_str();
}

nb::handle class_scope() {
    static PyObject* scope = nullptr;
    if (!scope) scope = PyModule_New("builtins");
    check(scope != nullptr, "could not create the class scope");
    return scope;
}

const char* class_doc(const ClassInfo& info) {
    if (!info.signature) return nullptr;
    return keep_text(std::string(info.signature) + "\n--\n\n");
}

void set_full_name(nb::handle cls, const ClassInfo& info) {
    // The interpreter prints `tp_name` in the default repr and in its own
    // messages; it is the full name whichever way the type was created.
    type_object(cls)->tp_name = keep_text(std::string("builtins.") + info.name);
}

void add_to_module(nb::module_& module, const char* name, nb::handle value) {
    nb::object all;
    if (PyObject_HasAttrString(module.ptr(), "__all__")) {
        all = module.attr("__all__");
    } else {
        all = nb::list();
        module.attr("__all__") = all;
    }
    if (PyList_Append(all.ptr(), nb::str(name).ptr()) != 0) {
        PyErr_Clear();
        raise_fault("could not append __name__ to __all__");
    }
    module.attr(name) = value;
}

void finish_class(nb::module_& module, nb::handle cls, const ClassInfo& info) {
    PyTypeObject* type = type_object(cls);
    // The binding layer refuses subclasses of a final class itself; without
    // the base-type flag the interpreter does so too.
    if (!info.subclassable) type->tp_flags &= ~static_cast<unsigned long>(Py_TPFLAGS_BASETYPE);
    if (info.signature)
        construct_through_new(type);
    else
        refuse_instantiation(type);
    type->tp_alloc = refuse_allocation;
    PyType_Modified(type);
    note_metaclass(type);
    if (info.hash == Hash::None) cls.attr("__hash__") = nb::none();
    clear_property_docs(cls);
    if (PyObject_HasAttrString(class_scope().ptr(), info.name)) nb::delattr(class_scope(), info.name);
    // Classes live for the process; a returned-only class has no module
    // attribute to hold it.
    cls.inc_ref();
    if (info.exposure != Exposure::Module) return;
    const std::size_t row = table_row(info);
    if (row == CLASS_COUNT)
        add_to_module(module, info.name, cls);
    else
        finished_classes()[row] = cls.ptr();
}

void add_module_classes(nb::module_& module) {
    for (std::size_t row = 0; row < CLASS_COUNT; ++row)
        if (PyObject* cls = finished_classes()[row]) add_to_module(module, CLASSES[row].name, cls);
}

void refuse_allocation_in_derived_classes() {
    check(bound_metaclass != nullptr, "no class has been finished");
    static PyMethodDef order{"mro", order_derived_class, METH_NOARGS,
                             "mro($self, /)\n--\n\nReturn a type's method resolution order."};
    nb::object type_dict = nb::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyType_Type), "__dict__"));
    if (type_dict.is_valid()) type_mro = PyMapping_GetItemString(type_dict.ptr(), "mro");
    // A method of `type`, as `type.mro` is: it takes any type, not only the
    // metaclass's classes.
    nb::object method = nb::steal(type_mro ? PyDescr_NewMethod(&PyType_Type, &order) : nullptr);
    if (!method.is_valid() || PyDict_SetItemString(bound_metaclass->tp_dict, "mro", method.ptr()) != 0) {
        PyErr_Clear();
        raise_fault("could not give the bound classes' metaclass its mro");
    }
    PyType_Modified(bound_metaclass);
}

SharedBorrow::SharedBorrow(const Instance& instance) : instance_(instance) {
    if (!instance.borrow.try_shared()) raise(PyExc_RuntimeError, std::string(READ_REFUSED));
}

ExclusiveBorrow::ExclusiveBorrow(const Instance& instance) : instance_(instance) {
    if (!instance.borrow.try_exclusive()) raise(PyExc_RuntimeError, std::string(WRITE_REFUSED));
}

namespace {
std::string thread_text(std::thread::id id) {
    std::hash<std::thread::id> hash;
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, hash(id));
    (void)ec;
    return "ThreadId(" + std::string(buffer, end) + ")";
}
}  // namespace

void check_owner(std::thread::id owner, const char* class_path) {
    std::thread::id current = std::this_thread::get_id();
    if (current == owner) return;
    raise_fault("assertion `left == right` failed: " + std::string(class_path) +
                " is unsendable, but sent to another thread\n  left: " + thread_text(current) +
                "\n right: " + thread_text(owner));
}

void report_foreign_release(const char* class_path) noexcept {
    // Whatever exception is pending stays pending around the report.
#if PY_VERSION_HEX >= 0x030C0000
    PyObject* pending = PyErr_GetRaisedException();
#else
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
#endif
    PyErr_Format(PyExc_RuntimeError, "%s is unsendable, but is being dropped on another thread", class_path);
    PyErr_WriteUnraisable(nullptr);
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(pending);
#else
    PyErr_Restore(type, value, traceback);
#endif
}

void raise_cast_error(nb::handle object, const char* class_name) {
    raise(PyExc_TypeError, "'" + type_qualname(object) + "' object cannot be cast as '" + class_name + "'");
}

void check_constructed_type(nb::handle type, nb::handle cls, const char* name) {
    if (PyType_Check(type.ptr()) && PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(type.ptr()), type_object(cls)))
        return;
    if (!PyType_Check(type.ptr()))
        raise(PyExc_TypeError, std::string(name) + ".__new__(X): X is not a type object (" + type_qualname(type) + ")");
    std::string given = type_object(type)->tp_name;
    raise(PyExc_TypeError, std::string(name) + ".__new__(" + given + "): " + given + " is not a subtype of " + name);
}

}  // namespace vexa::py
