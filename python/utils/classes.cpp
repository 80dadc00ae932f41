#include "python/utils/classes.hpp"

#include <charconv>
#include <cstring>
#include <deque>
#include <functional>

#include "engine/unwind/fault.hpp"

namespace vexa::py {

nb::handle class_scope() {
    static PyObject* scope = PyModule_New("builtins");
    check(scope != nullptr, "could not create the class scope");
    return scope;
}

const char* class_doc(const ClassSpec& spec) {
    if (!spec.signature) return nullptr;
    // Docstrings must outlive the classes, which live for the process.
    static std::deque<std::string> docs;
    docs.push_back(std::string(spec.signature) + "\n--\n\n");
    return docs.back().c_str();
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

void finish_class(nb::module_& module, nb::handle cls, const ClassSpec& spec) {
    if (spec.unhashable) cls.attr("__hash__") = nb::none();
    clear_property_docs(cls);
    if (PyObject_HasAttrString(class_scope().ptr(), spec.name)) nb::delattr(class_scope(), spec.name);
    if (spec.exposure == Exposure::Module) add_to_module(module, spec.name, cls);
}

bool BorrowState::try_shared() const noexcept {
    std::uint64_t current = state_.load(std::memory_order_relaxed);
    while (current != EXCLUSIVE) {
        if (state_.compare_exchange_weak(current, current + 1, std::memory_order_acquire)) return true;
    }
    return false;
}

bool BorrowState::try_exclusive() const noexcept {
    std::uint64_t expected = 0;
    return state_.compare_exchange_strong(expected, EXCLUSIVE, std::memory_order_acquire);
}

SharedBorrow::SharedBorrow(const Instance& instance) : instance_(instance) {
    if (!instance.borrow.try_shared()) raise(PyExc_RuntimeError, "Already mutably borrowed");
}

ExclusiveBorrow::ExclusiveBorrow(const Instance& instance) : instance_(instance) {
    if (!instance.borrow.try_exclusive()) raise(PyExc_RuntimeError, "Already borrowed");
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

void check_owner(const ThreadBoundInstance& instance, const char* class_path) {
    std::thread::id current = std::this_thread::get_id();
    if (current == instance.owner) return;
    raise_fault("assertion `left == right` failed: " + std::string(class_path) +
                " is unsendable, but sent to another thread\n  left: " + thread_text(current) +
                "\n right: " + thread_text(instance.owner));
}

void raise_cast_error(nb::handle object, const char* class_name) {
    raise(PyExc_TypeError, "'" + type_qualname(object) + "' object cannot be cast as '" + class_name + "'");
}

}  // namespace vexa::py
