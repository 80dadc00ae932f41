#pragma once
// Class conventions of the Python layer, declared once.
//
// Every class is created with "builtins" as its module, no instance dict and
// no weak references. A class is final unless declared subclassable; a class
// without a constructor refuses instantiation; a class with equality but no
// hash gets `__hash__ = None`. Classes the module exposes are added to it in
// order (and to `__all__`); classes that are only returned are not.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "python/utils/nb.hpp"

namespace vexa::py {

enum class Subclassing : bool { Final, Allowed };
enum class Exposure : bool { Module, ReturnedOnly };

struct ClassSpec {
    const char* name;
    // The constructor's text signature, e.g. "PyBounds(lower=..., upper=...)";
    // null for a class without a constructor (it gets no docstring).
    const char* signature = nullptr;
    Subclassing subclassing = Subclassing::Final;
    Exposure exposure = Exposure::Module;
    // Whether the class defines `==` without a hash of its own.
    bool unhashable = false;
};

// The scope every class is created in: a private module object named
// "builtins", so type names read "builtins.<Name>" and `__module__` "builtins".
nb::handle class_scope();

// The docstring a class carries: its text signature followed by "\n--\n\n".
const char* class_doc(const ClassSpec& spec);

template <class T>
nb::class_<T> declare_class(const ClassSpec& spec) {
    const bool final = spec.subclassing == Subclassing::Final;
    if (const char* doc = class_doc(spec))
        return final ? nb::class_<T>(class_scope(), spec.name, doc, nb::is_final())
                     : nb::class_<T>(class_scope(), spec.name, doc);
    return final ? nb::class_<T>(class_scope(), spec.name, nb::is_final()) : nb::class_<T>(class_scope(), spec.name);
}

// Adds `name` = `value` to the module and appends the name to `__all__`.
void add_to_module(nb::module_& module, const char* name, nb::handle value);

// Completes a declared class: hash rule and module exposure.
void finish_class(nb::module_& module, nb::handle cls, const ClassSpec& spec);

// --- Instance borrows --------------------------------------------------------
//
// Every instance carries a borrow state: 0 free, all bits set exclusively
// borrowed, otherwise the number of shared borrows. A refused borrow raises
// RuntimeError ("Already mutably borrowed" / "Already borrowed"); it never waits.

class BorrowState {
public:
    BorrowState() = default;
    // A value moved or copied into a new instance starts free.
    BorrowState(const BorrowState&) noexcept {}
    BorrowState& operator=(const BorrowState&) noexcept { return *this; }

    bool try_shared() const noexcept;
    bool try_exclusive() const noexcept;
    void release_shared() const noexcept { state_.fetch_sub(1, std::memory_order_release); }
    void release_exclusive() const noexcept { state_.store(0, std::memory_order_release); }
    bool exclusively_borrowed() const noexcept { return state_.load(std::memory_order_acquire) == EXCLUSIVE; }

private:
    static constexpr std::uint64_t EXCLUSIVE = ~std::uint64_t{0};
    mutable std::atomic<std::uint64_t> state_{0};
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

struct ThreadBoundInstance : Instance {
    std::thread::id owner = std::this_thread::get_id();
};

// Faults (outside any guard) when used from a thread other than the owner.
void check_owner(const ThreadBoundInstance& instance, const char* class_path);

// --- Casts -------------------------------------------------------------------

// TypeError "'{}' object cannot be cast as '{}'".
[[noreturn]] void raise_cast_error(nb::handle object, const char* class_name);

// The instance behind `object` if it is of class T (or a subclass) and was
// initialised, else null. An object made by `T.__new__(T)`, or by a subclass
// whose __init__ never ran the base's, holds no value yet.
template <class T>
T* instance_of(nb::handle object) {
    if (!nb::isinstance<T>(object) || !nb::inst_ready(object)) return nullptr;
    return nb::inst_ptr<T>(object);
}

template <class T>
T& cast_or_raise(nb::handle object, const char* class_name) {
    T* instance = instance_of<T>(object);
    if (!instance) raise_cast_error(object, class_name);
    return *instance;
}

}  // namespace vexa::py
