#pragma once
// Building the classes of the table (`class_table.hpp`), and the instance
// state every class shares: the borrow state, the owning thread of the
// thread-bound classes, and the type checks.
//
// A bound struct names its row: `static constexpr ClassId CLASS = ...`.
// Construction happens in `__new__` (see `python/utils/shell.hpp`), so
// calling a Python subclass yields an instance of that subclass holding the
// value the constructor built, whatever the subclass's own `__init__` does.

#include <cstdint>
#include <new>
#include <string>
#include <thread>
#include <type_traits>

#include "engine/core/rw_state.hpp"
#include "engine/unwind/fault.hpp"
#include "python/utils/class_table.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

// A struct's row: the table's, or (classes of the development hooks only)
// one of its own named INFO.
template <class T>
constexpr const ClassInfo& info_of() {
    if constexpr (requires { T::INFO; })
        return T::INFO;
    else
        return class_info(T::CLASS);
}

// The class object of T, set when the class is declared.
template <class T>
inline PyTypeObject* bound_class = nullptr;

// A text that lives for the process, as the classes do: type names,
// docstrings, the names binding errors give.
const char* keep_text(std::string text);

// The scope every class is created in: a private module object named
// "builtins", so `__module__` reads "builtins".
nb::handle class_scope();

// The docstring of a class: its constructor's text signature followed by
// "\n--\n\n"; null for a class without a constructor.
const char* class_doc(const ClassInfo& info);

// The full name "builtins.<Name>" as the interpreter's `tp_name`.
void set_full_name(nb::handle cls, const ClassInfo& info);

template <class T>
nb::class_<T> declare_class() {
    const ClassInfo& info = info_of<T>();
    const char* doc = class_doc(info);
    auto declare = [&]() -> nb::class_<T> {
        if (info.subclassable)
            return doc ? nb::class_<T>(class_scope(), info.name, doc) : nb::class_<T>(class_scope(), info.name);
        return doc ? nb::class_<T>(class_scope(), info.name, doc, nb::is_final())
                   : nb::class_<T>(class_scope(), info.name, nb::is_final());
    };
    nb::class_<T> cls = declare();
    set_full_name(cls, info);
    bound_class<T> = reinterpret_cast<PyTypeObject*>(cls.ptr());
    return cls;
}

// Adds `name` = `value` to the module and appends the name to `__all__`.
void add_to_module(nb::module_& module, const char* name, nb::handle value);

// Completes a declared class once its members are bound: construction only
// through `__new__` (or not at all), property docs. A module class of the
// table waits for `add_module_classes`; a row of its own is added at once.
void finish_class(nb::module_& module, nb::handle cls, const ClassInfo& info);

// Adds the finished module classes in the order of the class table.
void add_module_classes(nb::module_& module);

// Once every class is made: every class that Python code derives from a
// bound class, however it is made, refuses `object.__new__` as the bound
// classes do, and has the binding layer's record that releasing its
// instances reads.
void refuse_allocation_in_derived_classes();

template <class T>
void finish_class(nb::module_& module, nb::class_<T>& cls) {
    finish_class(module, cls, info_of<T>());
}

// --- Instance borrows --------------------------------------------------------
//
// Every instance carries a borrow state: the engine's reader-writer state,
// used for the Python object itself. Shared borrows are its readers, an
// exclusive borrow its writer; a refused borrow raises RuntimeError
// ("Already mutably borrowed" / "Already borrowed") and never waits.

class BorrowState {
public:
    BorrowState() = default;
    // A value moved or copied into a new instance starts free.
    BorrowState(const BorrowState&) noexcept {}
    BorrowState& operator=(const BorrowState&) noexcept { return *this; }

    bool try_shared() const noexcept { return state_.try_lock_read(); }
    bool try_exclusive() const noexcept { return state_.try_lock_write(); }
    void release_shared() const noexcept { state_.unlock_read(); }
    void release_exclusive() const noexcept { state_.unlock_write(); }
    bool exclusively_borrowed() const noexcept { return state_.is_written(); }

private:
    mutable RwState state_;
};

// Base of every bound class.
struct Instance {
    BorrowState borrow;
};

class SharedBorrow {
public:
    explicit SharedBorrow(const Instance& instance);
    ~SharedBorrow() { instance_.borrow.release_shared(); }
    SharedBorrow(const SharedBorrow&) = delete;
    SharedBorrow& operator=(const SharedBorrow&) = delete;

private:
    const Instance& instance_;
};

class ExclusiveBorrow {
public:
    explicit ExclusiveBorrow(const Instance& instance);
    ~ExclusiveBorrow() { instance_.borrow.release_exclusive(); }
    ExclusiveBorrow(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;

private:
    const Instance& instance_;
};

// A borrow that may be refused without an error (operators answer
// NotImplemented then); it is released when the holder goes.
class TryBorrow {
public:
    static TryBorrow shared(const Instance& instance) noexcept {
        return TryBorrow(instance, false, instance.borrow.try_shared());
    }
    static TryBorrow exclusive(const Instance& instance) noexcept {
        return TryBorrow(instance, true, instance.borrow.try_exclusive());
    }
    TryBorrow(const TryBorrow&) = delete;
    TryBorrow& operator=(const TryBorrow&) = delete;
    ~TryBorrow() {
        if (!held_) return;
        if (exclusive_)
            instance_.borrow.release_exclusive();
        else
            instance_.borrow.release_shared();
    }
    explicit operator bool() const noexcept { return held_; }

private:
    TryBorrow(const Instance& instance, bool exclusive, bool held) noexcept
        : instance_(instance), exclusive_(exclusive), held_(held) {}
    const Instance& instance_;
    bool exclusive_;
    bool held_;
};

// --- Thread-bound instances --------------------------------------------------
//
// An instance of a thread-bound class belongs to the thread that made it:
// every access from another thread is a fault (`check_owner`, run by the
// method shell before the borrow), and a release on another thread reports
// "{} is unsendable, but is being dropped on another thread" as unraisable
// and leaks the value, since what it holds may only be touched on its own
// thread. A bound struct derives from ThreadBound<Itself, Value>.

// Faults (outside any guard) when used from a thread other than `owner`.
void check_owner(std::thread::id owner, const char* class_path);
// The unraisable report of a release on a foreign thread.
void report_foreign_release(const char* class_path) noexcept;

template <class Derived, class Value>
class ThreadBound : public Instance {
public:
    explicit ThreadBound(Value value) { new (storage_) Value(std::move(value)); }
    // A new instance (the one a constructor or a method returns) belongs to
    // the thread that makes it.
    ThreadBound(ThreadBound&& other) : Instance(other) { new (storage_) Value(std::move(other.value())); }
    ThreadBound(const ThreadBound&) = delete;
    ThreadBound& operator=(const ThreadBound&) = delete;
    ThreadBound& operator=(ThreadBound&&) = delete;
    ~ThreadBound() {
        if (std::this_thread::get_id() == owner_)
            value().~Value();
        else
            report_foreign_release(info_of<Derived>().class_path);
    }

    std::thread::id owner() const noexcept { return owner_; }
    Value& value() noexcept { return *std::launder(reinterpret_cast<Value*>(storage_)); }
    const Value& value() const noexcept { return *std::launder(reinterpret_cast<const Value*>(storage_)); }

private:
    std::thread::id owner_ = std::this_thread::get_id();
    alignas(Value) unsigned char storage_[sizeof(Value)];
};

// The owning-thread check of a receiver; nothing for other classes.
template <class T>
void check_receiver_thread(const T& self) {
    if constexpr (info_of<T>().thread_bound) check_owner(self.owner(), info_of<T>().class_path);
}

// --- Casts -------------------------------------------------------------------
//
// Every instance of a bound class holds a value: the module makes each one
// itself, and the interpreter refuses `object.__new__` for every class and
// every class derived from it (a class's `tp_new` is the module's own, or
// none, whatever Python code assigns; see `finish_class`). Finding the
// instance behind an object is therefore the class check alone.

// TypeError "'{}' object cannot be cast as '{}'".
[[noreturn]] void raise_cast_error(nb::handle object, const char* class_name);

// The instance of T that `object` is (a Python subclass's included), else
// null. A final class costs one pointer comparison.
template <class T>
T* find(nb::handle object) {
    using Class = std::remove_const_t<T>;
    PyTypeObject* type = bound_class<Class>;
    check(type != nullptr, "an instance is looked for before its class is declared");
    PyTypeObject* actual = Py_TYPE(object.ptr());
    if (actual != type) {
        if constexpr (!info_of<Class>().subclassable) return nullptr;
        if (!PyType_IsSubtype(actual, type)) return nullptr;
    }
    return nb::inst_ptr<Class>(object);
}

// The same, or the TypeError of a failed cast.
template <class T>
T& find_or_raise(nb::handle object) {
    T* instance = find<T>(object);
    if (!instance) raise_cast_error(object, info_of<std::remove_const_t<T>>().name);
    return *instance;
}

// --- Creation ----------------------------------------------------------------

// A new object of exactly class T holding `value`.
template <class T>
nb::object make_object(T value) {
    return nb::cast(std::move(value));
}

// A new instance of `type` (T's class or a Python subclass of it) holding
// `value`: what a constructor returns. Allocation failure raises MemoryError.
template <class T>
nb::object make_instance_of(nb::handle type, T value) {
    nb::object object = nb::inst_alloc(type);
    new (nb::inst_ptr<T>(object)) T(std::move(value));
    nb::inst_mark_ready(object);
    return object;
}

// TypeError unless `type` is T's class or a subclass of it (the check of
// `T.__new__(other)`).
void check_constructed_type(nb::handle type, nb::handle cls, const char* name);

}  // namespace vexa::py
