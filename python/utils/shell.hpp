#pragma once
// The method shell: every bound member is one declaration that states its
// Python name, its body and its named parameters; the shell supplies the
// rest, in this order:
//
//   check the owning thread (thread-bound classes)
//   -> borrow the receiver (shared, or exclusive for a changing method)
//   -> convert each argument in declaration order, naming the parameter in a
//      TypeError ("argument 'name': ...")
//   -> run the body inside the fault guard
//   -> convert the result (nanobind's conversion of the body's return value)
//   -> end the borrow.
//
//   cls.def(method("get_variable", [](const PyEnvironment& self, std::string& name) {
//               return make_variable(self.env.lookup(name)); }, text("name")));
//
// Kinds: `method` (shared receiver), `changing_method` (exclusive receiver),
// `operator_method` (declines with NotImplemented), `getter`,
// `static_method`, `class_method` (receives the class) and `constructor`
// (`__new__`: the body returns the value, the shell makes an instance of the
// class Python asked for, a subclass included).

#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "python/args/arg_error.hpp"
#include "python/args/fallback.hpp"
#include "python/args/sequence.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/guard.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

// A named parameter and its conversion. An optional one defaults to None and
// converts None to an empty std::optional; a defaulted one defaults to None
// and hands None to its conversion like any other value; a quiet one (an
// operand) converts to an empty std::optional without building an error.
enum class Default { Required, Optional, NoneValue, Quiet };

template <class Convert, Default kind = Default::Required>
struct Param {
    const char* name;
    Convert convert;

    auto annotation() const {
        if constexpr (kind == Default::Quiet)
            return positional();
        else if constexpr (kind == Default::Required)
            return nb::arg(name).none();
        else
            return nb::arg(name).none() = nb::none();
    }
    auto operator()(nb::handle object) const {
        if constexpr (kind == Default::Quiet) {
            return convert(object);
        } else if constexpr (kind == Default::Optional) {
            using Value = decltype(convert(object));
            if (object.is_none()) return std::optional<Value>();
            return std::optional<Value>(convert_argument(name, [&] { return convert(object); }));
        } else {
            return convert_argument(name, [&] { return convert(object); });
        }
    }
};

template <class Convert>
constexpr auto param(const char* name, Convert convert) {
    return Param<Convert>{name, convert};
}
template <class Convert>
constexpr auto optional_param(const char* name, Convert convert) {
    return Param<Convert, Default::Optional>{name, convert};
}
template <class Convert>
constexpr auto none_default_param(const char* name, Convert convert) {
    return Param<Convert, Default::NoneValue>{name, convert};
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
    return param(name, [](nb::handle value) { return extract_list(value, &extract_arg<T>); });
}

namespace shell {

template <class>
using Handle = nb::handle;

enum class Kind { Method, ChangingMethod, Operator, Static, Class, Constructor, Getter };

// The arguments converted in declaration order (a braced list is evaluated
// left to right), then the body under the guard.
template <class Params, std::size_t... I, class Call, class... Handles>
decltype(auto) convert_then_run(const Params& params, std::index_sequence<I...>, Call&& call, Handles... handles) {
    auto values = std::tuple{std::get<I>(params)(handles)...};
    return guarded([&]() -> decltype(auto) { return std::apply(call, values); });
}

template <Kind kind, class Body, class... Ps>
struct Member : nb::def_visitor<Member<kind, Body, Ps...>> {
    const char* name;
    Body body;
    std::tuple<Ps...> params;

    Member(const char* member_name, Body member_body, Ps... member_params)
        : name(member_name), body(std::move(member_body)), params(member_params...) {}

    template <class Class, class... Extra>
    void execute(Class& cls, const Extra&... extra) {
        bind<typename Class::Type>(cls, std::index_sequence_for<Ps...>{}, extra...);
    }

private:
    template <class Self, class Class, std::size_t... I, class... Extra>
    void bind(Class& cls, std::index_sequence<I...> indexes, const Extra&... extra) {
        if constexpr (kind == Kind::Method) {
            cls.def(
                name,
                [body = body, params = params, indexes](const Self& self, Handle<Ps>... handles) {
                    check_receiver_thread(self);
                    SharedBorrow borrow(self);
                    return convert_then_run(
                        params, indexes, [&](auto&... values) -> decltype(auto) { return body(self, values...); },
                        handles...);
                },
                std::get<I>(params).annotation()..., extra...);
        } else if constexpr (kind == Kind::ChangingMethod) {
            cls.def(
                name,
                [body = body, params = params, indexes](Self& self, Handle<Ps>... handles) {
                    check_receiver_thread(self);
                    ExclusiveBorrow borrow(self);
                    return convert_then_run(
                        params, indexes, [&](auto&... values) -> decltype(auto) { return body(self, values...); },
                        handles...);
                },
                std::get<I>(params).annotation()..., extra...);
        } else if constexpr (kind == Kind::Operator) {
            cls.def(
                name,
                [body = body, params = params](const Self& self, Handle<Ps>... handles) -> nb::object {
                    check_receiver_thread(self);
                    TryBorrow borrow = TryBorrow::shared(self);
                    if (!borrow) return not_implemented();
                    auto operands = std::tuple{std::get<I>(params)(handles)...};
                    if (!(std::get<I>(operands) && ...)) return not_implemented();
                    return guarded([&] { return nb::cast(body(self, *std::get<I>(operands)...)); });
                },
                std::get<I>(params).annotation()..., extra...);
        } else if constexpr (kind == Kind::Getter) {
            static_assert(sizeof...(Ps) == 0, "a property takes no parameters");
            cls.def_prop_ro(name, [body = body](const Self& self) {
                check_receiver_thread(self);
                SharedBorrow borrow(self);
                return guarded([&]() -> decltype(auto) { return body(self); });
            });
        } else if constexpr (kind == Kind::Static) {
            cls.def_static(
                name,
                [body = body, params = params, indexes](Handle<Ps>... handles) {
                    return convert_then_run(params, indexes, body, handles...);
                },
                std::get<I>(params).annotation()..., extra...);
        } else if constexpr (kind == Kind::Class) {
            nb::object function = nb::cpp_function(
                [body = body, params = params, indexes](nb::handle type, Handle<Ps>... handles) {
                    return convert_then_run(
                        params, indexes, [&](auto&... values) -> decltype(auto) { return body(type, values...); },
                        handles...);
                },
                nb::name(name), nb::arg("cls"), std::get<I>(params).annotation()..., extra...);
            nb::object bound = nb::steal(PyClassMethod_New(function.ptr()));
            if (!bound.is_valid()) throw nb::python_error();
            nb::setattr(cls, name, bound);
        } else {
            static_assert(kind == Kind::Constructor);
            cls.def_static(
                "__new__",
                [body = body, params = params, indexes](nb::handle type, Handle<Ps>... handles) {
                    static const nb::handle own_type = nb::type<Self>();
                    check_constructed_type(type, own_type, info_of<Self>().name);
                    return convert_then_run(
                        params, indexes,
                        [&](auto&... values) { return make_instance_of<Self>(type, body(values...)); },
                        handles...);
                },
                nb::arg("cls"), std::get<I>(params).annotation()..., extra...);
        }
    }
};

template <Kind kind, class Body, class... Ps>
auto member(const char* name, Body body, Ps... params) {
    return Member<kind, Body, Ps...>(name, std::move(body), params...);
}

}  // namespace shell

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
bool not_equal(nb::pointer_and_handle<T> self, nb::handle other) {
    return !truth_of_equality(self.h, other);
}

}  // namespace vexa::py
