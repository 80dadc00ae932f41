#pragma once
// The method shell: every bound member is one declaration that states its
// Python name, its body and its named parameters; the shell supplies the
// rest, in this order:
//
//   bind the arguments to the parameters by position and keyword, raising
//   the interpreter's own TypeError for a missing, surplus or unknown one
//   -> check the owning thread (thread-bound classes)
//   -> borrow the receiver (shared, or exclusive for a changing method)
//   -> convert each argument in declaration order, naming the parameter in a
//      TypeError ("argument 'name': ...")
//   -> run the body inside the fault guard
//   -> convert the result (nanobind's conversion of the body's return value)
//   -> end the borrow.
//
// Every member is entered through the interpreter's own method tables, so its
// docstring carries the text signature that `inspect.signature` and `help()`
// read: "get_variable($self, name)\n--\n\n", then the prose given as the
// declaration's extra argument, if any.
//
//   cls.def(method("get_variable", [](const PyEnvironment& self, std::string& name) {
//               return make_variable(self.env.lookup(name)); }, text("name")));
//
// Kinds: `method` (shared receiver), `changing_method` (exclusive receiver),
// `operator_method` (declines with NotImplemented), `getter`, `property`
// (read and assigned; see there), `static_method`, `class_method` (receives
// the class) and `constructor` (`__new__`: the body returns the value, the
// shell makes an instance of the class Python asked for, a subclass
// included).

#include <array>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "python/args/arg_error.hpp"
#include "python/args/fallback.hpp"
#include "python/args/sequence.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/frame.hpp"
#include "python/utils/guard.hpp"
#include "python/utils/nb.hpp"
#include "python/utils/properties.hpp"

namespace vexa::py {

// A named parameter and its conversion, of one of these kinds:
//   Required   must be given
//   Nullable   must be given, and may be None: None converts to an empty
//              std::optional
//   Optional   defaults to None; None converts to an empty std::optional
//   NoneValue  defaults to None, which its conversion gets like any other
//              value; the text signature shows the default as "None" or as
//              the text given
//   Quiet      an operand, taken by position only: a value that does not fit
//              converts to an empty std::optional, without building an error
// An omitted argument reaches the conversion as a null handle.
enum class Default { Required, Nullable, Optional, NoneValue, Quiet };

template <class Convert, Default kind = Default::Required>
struct Param {
    const char* name;
    Convert convert;
    // The default as the text signature shows it; null for none.
    const char* default_text = kind == Default::Optional || kind == Default::NoneValue ? "None" : nullptr;

    static constexpr bool positional_only = kind == Default::Quiet;

    auto operator()(nb::handle object) const {
        if constexpr (kind == Default::Quiet) {
            return convert(object);
        } else if constexpr (kind == Default::Optional || kind == Default::Nullable) {
            using Value = decltype(convert(object));
            if (!object.is_valid() || object.is_none()) return std::optional<Value>();
            return std::optional<Value>(convert_argument(name, [&] { return convert(object); }));
        } else if constexpr (kind == Default::Required) {
            return convert_argument(name, [&] { return convert(object); });
        } else {
            nb::handle value = object.is_valid() ? object : nb::handle(Py_None);
            return convert_argument(name, [&] { return convert(value); });
        }
    }
};

template <class Convert>
constexpr auto param(const char* name, Convert convert) {
    return Param<Convert>{name, convert};
}
// "Required, may be None": the one way to state it.
template <class Convert>
constexpr auto nullable_param(const char* name, Convert convert) {
    return Param<Convert, Default::Nullable>{name, convert};
}
template <class Convert>
constexpr auto optional_param(const char* name, Convert convert) {
    return Param<Convert, Default::Optional>{name, convert};
}
template <class Convert>
constexpr auto none_default_param(const char* name, Convert convert) {
    return Param<Convert, Default::NoneValue>{name, convert};
}
// As none_default_param, its default shown as `shown` ("False", or "..."
// for a default that is no literal).
template <class Convert>
constexpr auto defaulted_param(const char* name, const char* shown, Convert convert) {
    return Param<Convert, Default::NoneValue>{name, convert, shown};
}

// An operand of a comparison or operator: its conversion gives an empty
// std::optional where the operand does not fit, and builds no error. It is
// taken by position only; the name only labels it here.
template <class Convert>
constexpr auto operand(const char* name, Convert convert) {
    return Param<Convert, Default::Quiet>{name, convert};
}

// The common parameter kinds.
inline auto text(const char* name) { return param(name, &extract_text); }
inline auto number(const char* name) { return param(name, &extract_float); }
// Any object, taken as it is.
inline auto object(const char* name) {
    return param(name, [](nb::handle value) { return value; });
}
// An object argument of class T (instance or wrapper).
template <class T>
auto arg(const char* name) {
    return param(name, &extract_arg<T>);
}
template <class T>
auto optional_arg(const char* name) {
    return optional_param(name, &extract_arg<T>);
}
// A list of object arguments of class T.
template <class T>
auto list_of(const char* name) {
    return param(name, list_with(&extract_arg<T>));
}

namespace shell {

enum class Kind { Method, ChangingMethod, Operator, Static, Class, Constructor, Getter, Property };

// What argument binding knows of a parameter: its name, the text of its
// default (null: required) and whether it is taken by position only.
struct Parameter {
    const char* name;
    const char* default_text;
    bool positional_only;
};

struct Signature {
    // As the binding errors name the member: "add_constraint()",
    // "PyModel.__new__()".
    const char* function;
    const Parameter* parameters;
    std::size_t count;
    // Any further arguments are accepted and ignored ("*args, **kwargs").
    bool rest = false;
};

// Fills `bound` (one slot per parameter) from the positional and keyword
// arguments, null for an omitted defaulted parameter. A missing required
// argument, a surplus positional argument, an unknown keyword or a parameter
// given twice raises the interpreter's TypeError:
//   "f() missing 2 required positional arguments: 'a' and 'b'"
//   "f() takes 2 positional arguments but 3 were given"
//   "f() got an unexpected keyword argument 'k'"
//   "f() got multiple values for argument 'a'"
void bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** bound);

// The C entry of a member: its bound data, the receiver (the instance, the
// class, or the defining class of a static method or constructor) and the
// arguments as the interpreter's fast call passes them.
using Handler = PyObject* (*)(const void* member, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames);

const char* function_name(Kind kind, const char* name, const char* class_name);

// Adds the member to the class through a method definition of the
// interpreter's own kind (a method descriptor, a class method descriptor, a
// static method, or `__new__` as a function bound to the class), whose
// docstring is the text signature ("name($self, a, b=None)\n--\n\n") and
// then `prose`. A member without parameters takes no arguments
// (`METH_NOARGS`), so the interpreter refuses any itself.
void add_member(nb::handle cls, Kind kind, const Signature& signature, const char* name, const char* prose,
                Handler handler, const void* member);

[[noreturn]] void raise_constructor_without_type(const char* class_name);

template <class P>
constexpr Parameter parameter_of(const P& param) {
    const char* default_text = nullptr;
    bool positional_only = false;
    if constexpr (requires { param.default_text; }) default_text = param.default_text;
    if constexpr (requires { P::positional_only; }) positional_only = P::positional_only;
    return Parameter{param.name, default_text, positional_only};
}

// The arguments converted in declaration order (a braced list is evaluated
// left to right), then the body under the guard.
// Without `guard`, a fault in the body reaches the entry point, which raises
// the binding layer's panic exception.
template <class Params, std::size_t... I, class Call>
decltype(auto) convert_then_run(const Params& params, std::index_sequence<I...>, Call&& call, PyObject** bound,
                                bool guard) {
    auto values = std::tuple{std::get<I>(params)(nb::handle(bound[I]))...};
    if (!guard) return std::apply(call, values);
    return guarded([&]() -> decltype(auto) { return std::apply(call, values); });
}

// The Python value of a body's result, as nanobind converts return values.
template <class Run>
nb::object result_of(Run&& run) {
    using Result = decltype(run());
    if constexpr (std::is_void_v<Result>) {
        run();
        return nb::none();
    } else {
        return nb::cast(run(), nb::rv_policy::automatic);
    }
}

// A member as bound: its body and parameters, kept for the process.
template <Kind kind, class Self, class Body, class... Ps>
struct Bound {
    static constexpr std::size_t COUNT = sizeof...(Ps);

    Body body;
    std::tuple<Ps...> params;
    bool guard;
    std::array<Parameter, COUNT> parameters;
    Signature signature;

    Bound(Body member_body, const std::tuple<Ps...>& member_params, bool member_guard, bool rest, const char* function)
        : body(std::move(member_body)),
          params(member_params),
          guard(member_guard),
          parameters(std::apply([](const auto&... each) { return std::array<Parameter, COUNT>{parameter_of(each)...}; },
                                member_params)),
          signature{function, parameters.data(), COUNT, rest} {}

    static PyObject* call(const void* data, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) noexcept {
        const Bound& member = *static_cast<const Bound*>(data);
        return object_frame([&] { return member.run(self, args, nargs, kwnames); });
    }

private:
    nb::object run(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) const {
        constexpr auto indexes = std::index_sequence_for<Ps...>{};
        PyObject* bound[COUNT == 0 ? 1 : COUNT];
        if constexpr (kind == Kind::Constructor) {
            if (nargs < 1) raise_constructor_without_type(info_of<Self>().name);
            nb::handle type = args[0];
            bind_arguments(signature, args + 1, nargs - 1, kwnames, bound);
            check_constructed_type(type, self, info_of<Self>().name);
            return result_of([&] {
                return convert_then_run(
                    params, indexes, [&](auto&... values) { return make_instance_of<Self>(type, body(values...)); },
                    bound, guard);
            });
        } else {
            if constexpr (COUNT > 0) bind_arguments(signature, args, nargs, kwnames, bound);
            if constexpr (kind == Kind::Static) {
                return result_of(
                    [&]() -> decltype(auto) { return convert_then_run(params, indexes, body, bound, guard); });
            } else if constexpr (kind == Kind::Class) {
                nb::handle cls(self);
                return run_with(cls, bound);
            } else if constexpr (kind == Kind::Operator) {
                const Self& receiver = find_or_raise<Self>(self);
                check_receiver_thread(receiver);
                TryBorrow borrow = TryBorrow::shared(receiver);
                if (!borrow) return not_implemented();
                return operate(receiver, bound, indexes);
            } else if constexpr (kind == Kind::ChangingMethod) {
                Self& receiver = find_or_raise<Self>(self);
                check_receiver_thread(receiver);
                ExclusiveBorrow borrow(receiver);
                return run_with(receiver, bound);
            } else {
                static_assert(kind == Kind::Method);
                const Self& receiver = find_or_raise<Self>(self);
                check_receiver_thread(receiver);
                SharedBorrow borrow(receiver);
                return run_with(receiver, bound);
            }
        }
    }

    // The body given `first` (the receiver, or the class), then the
    // converted arguments.
    template <class First>
    nb::object run_with(First& first, PyObject** bound) const {
        return result_of([&]() -> decltype(auto) {
            return convert_then_run(
                params, std::index_sequence_for<Ps...>{},
                [&](auto&... values) -> decltype(auto) { return body(first, values...); }, bound, guard);
        });
    }

    template <std::size_t... I>
    nb::object operate(const Self& receiver, PyObject** bound, std::index_sequence<I...>) const {
        auto operands = std::tuple{std::get<I>(params)(nb::handle(bound[I]))...};
        if (!(std::get<I>(operands) && ...)) return not_implemented();
        return guarded([&] { return nb::cast(body(receiver, *std::get<I>(operands)...)); });
    }
};

// The two halves of a property.
template <class Get, class Set>
struct Accessors {
    Get get;
    Set set;
};

// A property's getter: the receiver checked like a method's (the property
// object may be called with anything), then `get(self)` under a shared
// borrow and the guard.
template <class Self, class Get>
auto read_through(Get get) {
    return [get](nb::handle object) {
        const Self& self = find_or_raise<const Self>(object);
        check_receiver_thread(self);
        SharedBorrow borrow(self);
        return guarded([&]() -> decltype(auto) { return get(self); });
    };
}

// A property's setter: the value converted first (so a model's own view may
// be assigned to it), then the receiver checked and borrowed, then
// `set(self, value)`. The borrow is exclusive, unless `set` takes the
// receiver as const: it changes only an object the instance shares, under
// that object's own lock.
template <class Self, class Set, class P>
auto assign_through(Set set, P value, bool guard) {
    return [set, value, guard](nb::handle object, nb::handle assigned) {
        auto converted = value(assigned);
        Self& self = find_or_raise<Self>(object);
        check_receiver_thread(self);
        auto run = [&] { set(self, converted); };
        if constexpr (std::is_invocable_v<const Set&, const Self&, decltype(converted)&>) {
            SharedBorrow borrow(self);
            guard ? guarded(run) : run();
        } else {
            ExclusiveBorrow borrow(self);
            guard ? guarded(run) : run();
        }
    };
}

template <Kind kind, class Body, class... Ps>
struct Member : nb::def_visitor<Member<kind, Body, Ps...>> {
    const char* name;
    Body body;
    std::tuple<Ps...> params;
    bool guard = true;
    bool rest = false;

    Member(const char* member_name, Body member_body, Ps... member_params)
        : name(member_name), body(std::move(member_body)), params(member_params...) {}

    // An extra argument is the docstring's prose after the text signature.
    template <class Class, class... Extra>
    void execute(Class& cls, const Extra&... extra) {
        using Self = typename Class::Type;
        static_assert(sizeof...(Extra) <= 1, "a member takes its prose as its one extra argument");
        const char* prose = nullptr;
        ((prose = extra), ...);
        if constexpr (kind == Kind::Getter) {
            static_assert(sizeof...(Ps) == 0, "a getter takes no parameters");
            cls.def_prop_ro(name, read_through<Self>(body));
        } else if constexpr (kind == Kind::Property) {
            static_assert(sizeof...(Ps) == 1, "a property's setter takes the one value assigned");
            const auto& value = std::get<0>(params);
            cls.def_prop_rw(name, read_through<Self>(body.get), assign_through<Self>(body.set, value, guard),
                            nb::for_setter(nb::arg(value.name).none()));
            refuse_deletion(cls, name);
        } else {
            using Kept = Bound<kind, Self, Body, Ps...>;
            // Members live for the process, as their classes do.
            const auto* kept = new Kept(body, params, guard, rest, function_name(kind, name, info_of<Self>().name));
            add_member(cls, kind, kept->signature, name, prose, &Kept::call, kept);
        }
    }
};

template <Kind kind, class Body, class... Ps>
auto member(const char* name, Body body, Ps... params) {
    return Member<kind, Body, Ps...>(name, std::move(body), params...);
}

// A member whose body runs without the fault guard: a fault in it reaches
// Python as the binding layer's panic exception.
template <Kind kind, class Body, class... Ps>
Member<kind, Body, Ps...> unguarded(Member<kind, Body, Ps...> member) {
    member.guard = false;
    return member;
}

}  // namespace shell

using shell::unguarded;

// A constructor that accepts any arguments and ignores them (a base class
// whose Python subclasses take arguments of their own).
template <class Body>
auto constructor_ignoring_arguments(Body body) {
    auto member = shell::member<shell::Kind::Constructor>("__new__", std::move(body));
    member.rest = true;
    return member;
}

template <class Body, class... Ps>
auto method(const char* name, Body body, Ps... params) {
    return shell::member<shell::Kind::Method>(name, std::move(body), params...);
}
template <class Body, class... Ps>
auto changing_method(const char* name, Body body, Ps... params) {
    return shell::member<shell::Kind::ChangingMethod>(name, std::move(body), params...);
}
// A comparison or operator: NotImplemented, so that the interpreter tries the
// other operand, while the receiver is exclusively borrowed or an operand
// does not fit (`operand` parameters).
template <class Body, class... Ps>
auto operator_method(const char* name, Body body, Ps... params) {
    return shell::member<shell::Kind::Operator>(name, std::move(body), params...);
}
template <class Body>
auto getter(const char* name, Body body) {
    return shell::member<shell::Kind::Getter>(name, std::move(body));
}
// A property that may be assigned: `get(self)` as a getter; assigning runs
// `set(self, converted)`, `value` naming the value in argument errors.
// Deleting it is refused with AttributeError. Under `unguarded`, the setter
// runs without the guard.
template <class Get, class Set, class P>
auto property(const char* name, Get get, Set set, P value) {
    return shell::member<shell::Kind::Property>(name, shell::Accessors<Get, Set>{std::move(get), std::move(set)},
                                                value);
}
template <class Body, class... Ps>
auto static_method(const char* name, Body body, Ps... params) {
    return shell::member<shell::Kind::Static>(name, std::move(body), params...);
}
template <class Body, class... Ps>
auto class_method(const char* name, Body body, Ps... params) {
    return shell::member<shell::Kind::Class>(name, std::move(body), params...);
}
template <class Body, class... Ps>
auto constructor(Body body, Ps... params) {
    return shell::member<shell::Kind::Constructor>("__new__", std::move(body), params...);
}

// `__ne__` of a class with an equality of its own: the negated truth of
// `self == other` through the interpreter's full comparison, so the other
// operand and identity have their say. A receiver of another class is a
// TypeError, as with the interpreter's own slot wrappers.
template <class T>
bool not_equal(nb::handle self, nb::handle other) {
    find_or_raise<T>(self);
    return !truth_of_equality(self, other);
}

}  // namespace vexa::py
