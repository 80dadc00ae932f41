// Fault-injection hooks for the Python tests (development builds only). They
// live in the private submodule `_vx._testing`, outside `__all__`.

#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/ops.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/unwinder.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/sequence.hpp"
#include "python/args/union.hpp"
#include "python/errors/exceptions.hpp"
#include "python/expression/content.hpp"
#include "python/ffi/capsule.hpp"
#include "python/model/metadata.hpp"
#include "python/module.hpp"
#include "python/utils/guard.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// Allocation failure on demand: while armed on a thread, the allocation that
// brings the count to zero fails with std::bad_alloc, once. The replaced
// operators below serve the module's own code (the engine included); under
// AddressSanitizer its own operators stay and nothing fails.
thread_local long long allocations_until_failure = -1;

struct AllocationFailureArmed {
    // An `after` of 0 makes the very next allocation on this thread fail.
    explicit AllocationFailureArmed(long long after) { allocations_until_failure = after; }
    // Disarming sets -1, not the earlier count, so an inner armed scope ending also disarms an
    // outer one.
    ~AllocationFailureArmed() { allocations_until_failure = -1; }
    AllocationFailureArmed(const AllocationFailureArmed&) = delete;
    AllocationFailureArmed& operator=(const AllocationFailureArmed&) = delete;
};

// `kind` comes from Python as a plain int, so it is range-checked before the cast. The switch then
// picks the VexaModelError constructor that matches what that kind carries.
VexaModelError make_error(int kind, const std::string& name, const std::string& message) {
    check(kind >= 0 && kind < ERROR_KIND_COUNT, "no such error kind");
    auto k = static_cast<ErrorKind>(kind);
    switch (payload_of(k)) {
    case Payload::None: return VexaModelError(k);
    case Payload::Message: return VexaModelError(k, message);
    case Payload::NameAndMessage: return VexaModelError(k, name, message);
    case Payload::InnerAndCause: break;
    }
    // Only InnerAndCause reaches this point. Such errors are built by `engine_error_with_cause`,
    // which wraps a payload-carrying error made here.
    raise_fault("WithCause needs an inner error");
}

// A thread-bound class holding one Python object, for the tests of the
// owning-thread rules.
struct ThreadBoundProbe : ThreadBound<ThreadBoundProbe, nb::object> {
    static constexpr ClassInfo INFO{.id = ClassId::Count,
                                    .name = "ThreadBoundProbe",
                                    .signature = "ThreadBoundProbe(value)",
                                    .class_path = "vexamodel_python::testing::ThreadBoundProbe",
                                    .thread_bound = true,
                                    .exposure = Exposure::ReturnedOnly};
    using ThreadBound::ThreadBound;
};

void bind_thread_bound_probe(nb::module_& testing) {
    auto cls = declare_class<ThreadBoundProbe>();
    // The constructor takes a new reference to `value` with nb::borrow, so the probe keeps the
    // object alive, and `get` returns that same object.
    cls.def(constructor([](nb::handle value) { return ThreadBoundProbe(nb::borrow(value)); }, object("value")))
        .def(method("get", [](const ThreadBoundProbe& self) { return self.value(); }));
    finish_class(testing, cls);
    // Also stored as an attribute of the submodule under its Python name.
    testing.attr("ThreadBoundProbe") = cls;
}

}  // namespace

void bind_test_hooks(nb::module_& module) {
    nb::module_ testing = module.def_submodule("_testing");
    testing.def("fault_in_body",
                [](const std::string& message) { return guarded([&]() -> nb::object { raise_fault(message); }); });
    testing.def("fault_without_text", []() { return guarded([]() -> nb::object { raise_fault_without_text(); }); });
    // The value converter faults on the first value it reaches. The fault therefore surfaces from
    // inside argument conversion of "value", and an empty dict returns None without faulting.
    testing.def("fault_in_arguments", [](nb::handle value) {
        convert_argument("value", [&] {
            return extract_dict(value, extract_text, [](nb::handle v) {
                raise_fault("argument conversion fault on " + extract_text(v));
                return 0;
            });
        });
        return nb::none();
    });
    // `on_key` runs before each key is converted, so a test callback can raise or change the dict
    // partway through iteration. The pairs come back as a list of (text, float) tuples.
    testing.def("convert_dict", [](nb::handle value, nb::handle on_key) {
        auto items = convert_argument("value", [&] {
            return extract_dict(
                value,
                [&](nb::handle key) {
                    on_key(key);
                    return extract_text(key);
                },
                extract_float);
        });
        nb::list out;
        for (auto& [k, v] : items) out.append(nb::make_tuple(k, v));
        return out;
    });
    testing.def("engine_error", [](int kind, const std::string& name, const std::string& message) {
        return guarded([&]() -> nb::object { throw make_error(kind, name, message); });
    });
    testing.def("engine_error_with_cause",
                [](int kind, const std::string& name, const std::string& message, nb::object cause) {
                    // The Python `cause` is moved into a shared PyErrW and attached as the inner
                    // error. This fails in make_error first if `kind` itself expects a cause.
                    return guarded([&]() -> nb::object {
                        throw VexaModelError::with_cause(make_error(kind, name, message),
                                                         std::make_shared<PyErrW>(std::move(cause)));
                    });
                });
    testing.def(
        "text_or_number",
        [](nb::handle value) {
            return convert_argument("value", [&]() -> nb::object {
                // Alternatives are tried in order, text first, then number. Each failure is
                // recorded under its index (0 for "Text", 1 for "Num"), and `failure.raise()` runs
                // only after both have failed.
                UnionFailure failure("TextOrNum", {"Text", "Num"});
                try {
                    return nb::str(extract_text(value).c_str());
                } catch (nb::python_error& error) {
                    failure.record(0, error);
                }
                try {
                    return nb::float_(extract_float(value));
                } catch (nb::python_error& error) {
                    failure.record(1, error);
                }
                failure.raise();
            });
        },
        nb::arg("value").none());
    testing.def(
        "float_list",
        [](nb::handle values) {
            // Only the element count is returned; the converted list is dropped.
            return convert_argument("values", [&] { return extract_list(values, extract_float); }).size();
        },
        nb::arg("values").none());
    testing.def(
        "text_float_pair",
        [](nb::handle value) {
            auto [text, number] =
                convert_argument("value", [&] { return extract_pair(value, extract_text, extract_float); });
            return nb::make_tuple(text, number);
        },
        nb::arg("value").none());
    testing.def(
        "u32", [](nb::handle value) { return convert_argument("value", [&] { return extract_u32(value); }); },
        nb::arg("value").none());
    testing.def(
        "boolean", [](nb::handle value) { return convert_argument("flag", [&] { return extract_bool(value); }); },
        nb::arg("value").none());
    testing.def("fault_while_changing", [](nb::handle expression) {
        const PyExpression& e = find_or_raise<PyExpression>(expression);
        // The exclusive borrow is held across the whole guarded body. The write closure adds 1.0
        // and then faults while the content is locked for writing, so tests can observe the state
        // after a fault mid-write.
        ExclusiveBorrow borrow(e);
        return guarded([&]() -> nb::object {
            e.content.write([](Expression& x) {
                add_assign(x, 1.0);
                raise_fault("fault while the expression is locked for writing");
            });
            return nb::none();
        });
    });
    testing.def("call_guarded", [](nb::handle callable) { return guarded([&] { return callable(); }); });
    // A share of a model's metadata held the way another extension holds it:
    // taken from the capsule as a bare block address, and released later on a
    // thread of that extension's own that never attaches to the interpreter.
    testing.def("take_metadata_share", [](nb::handle capsule) {
        // Takes one extra share of the metadata block and returns its raw address as an integer.
        // The caller owns that share and must hand the integer to
        // `release_metadata_share_detached` exactly once.
        void* block = capsule_block(extract_capsule(capsule), capsule_name::METADATA);
        return reinterpret_cast<std::uintptr_t>(SharedMetadata::share(block).into_raw());
    });
    testing.def("release_metadata_share_detached", [](std::uintptr_t block) {
        // The interpreter lock is released before spawning, and the new thread adopts the raw
        // share, which is dropped when its lambda ends. The release thus runs on a thread that
        // never attaches to the interpreter, and `join` waits for it.
        nb::gil_scoped_release unlocked;
        std::thread([block] { SharedMetadata::adopt(reinterpret_cast<void*>(block)); }).join();
    });
    bind_thread_bound_probe(testing);
    bind_transform_test_hooks(testing);
    testing.def("last_panic", []() -> std::optional<std::string> { return unwind::last_panic(); });
#if defined(__SANITIZE_ADDRESS__)
    // Tells tests that `failing_allocation` has no effect in sanitizer builds, where the replaced
    // operators below are not compiled.
    testing.attr("sanitized") = true;
#else
    testing.attr("sanitized") = false;
#endif
    // Calls `callable` with the `after`-th C++ allocation of this thread failing.
    testing.def(
        "failing_allocation",
        [](nb::handle callable, long long after) {
            // The guard lives for the duration of the call, so the countdown is disarmed whether
            // `callable` returns or raises.
            AllocationFailureArmed armed(after);
            return callable();
        },
        nb::arg("callable"), nb::arg("after") = 0);
}

}  // namespace vexa::py

#if !defined(__SANITIZE_ADDRESS__)
// -1 means disarmed. Otherwise the post-decrement fails the allocation that finds the count at 0
// and leaves it at -1, so it fails once. Example: after=2, so two allocations succeed (2→1, 1→0)
// and the third throws (0→-1).
void* operator new(std::size_t size) {
    long long& countdown = vexa::py::allocations_until_failure;
    if (countdown >= 0 && countdown-- == 0) throw std::bad_alloc();
    // A zero size is raised to 1 so that every call returns a distinct non-null pointer, as
    // operator new must.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

// Both delete forms free with std::free, matching the malloc above. The sized form ignores the
// size.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#endif
