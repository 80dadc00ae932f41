/*
 * Builds one Python enumeration class per tag from a compile-time description giving member names,
 * capsule tokens, a count and whether equality goes by value. bind_enum turns a description into a
 * class with repr, int, an optional capsule round trip, optional == and !=, and one class
 * attribute per member. Each instance holds only its member number. to_python and the extract_
 * functions cast that number to and from the engine enum, so each description's member order must
 * follow its engine enum's numbering.
 */
#include "python/types/enums.hpp"

#include <string>

#include "engine/error/error.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// Declared but never defined, so a tag without one of the specializations below fails to compile
// wherever its description is used.
template <class Tag>
struct Describe;

template <>
struct Describe<VtypeTag> {
    // count is the number of members filled in; members has six slots, and every loop and check
    // below stops at count, so vtype's unused sixth slot is never read.
    static constexpr EnumDescription value{"vtype",
                                           true,
                                           {{{"Binary", "builtins.capsule.vtype.binary"},
                                             {"InvertedBinary", "builtins.capsule.vtype.inverted_binary"},
                                             {"Spin", "builtins.capsule.vtype.spin"},
                                             {"Integer", "builtins.capsule.vtype.integer"},
                                             {"Real", "builtins.capsule.vtype.real"}}},
                                           5};
};
template <>
struct Describe<SenseTag> {
    static constexpr EnumDescription value{
        "sense", true, {{{"Min", "builtins.capsule.sense.min"}, {"Max", "builtins.capsule.sense.max"}}}, 2};
};
template <>
struct Describe<CtypeTag> {
    static constexpr EnumDescription value{"ctype",
                                           true,
                                           {{{"Unconstrained", "builtins.capsule.ctype.unconstrained"},
                                             {"Equality", "builtins.capsule.ctype.equality"},
                                             {"Inequality", "builtins.capsule.ctype.inequality"},
                                             {"LessEqual", "builtins.capsule.ctype.less_equal"},
                                             {"GreaterEqual", "builtins.capsule.ctype.greater_equal"}}},
                                           5};
};
template <>
struct Describe<ComparatorTag> {
    static constexpr EnumDescription value{"comparator",
                                           true,
                                           {{{"Eq", "builtins.capsule.comparator.eq"},
                                             {"Le", "builtins.capsule.comparator.le"},
                                             {"Ge", "builtins.capsule.comparator.ge"}}},
                                           3};
};
template <>
struct Describe<TranslationTargetTag> {
    static constexpr EnumDescription value{"translation_target",
                                           true,
                                           {{{"Qubo", "builtins.capsule.translation_target.qubo"},
                                             {"Lp", "builtins.capsule.translation_target.lp"},
                                             {"Mps", "builtins.capsule.translation_target.mps"},
                                             {"Bqm", "builtins.capsule.translation_target.bqm"},
                                             {"Cqm", "builtins.capsule.translation_target.cqm"}}},
                                           5};
};
template <>
struct Describe<ValueSourceTag> {
    // compares_by_value is false, so bind_enum binds no __eq__ or __ne__ and instances of this
    // class compare by identity.
    static constexpr EnumDescription value{
        "value_source",
        false,
        {{{"Raw", "builtins.capsule.value_source.raw"}, {"Obj", "builtins.capsule.value_source.obj"}}},
        2};
};

template <>
struct Describe<ActionTypeTag> {
    // The tokens are null, so bind_enum's compile-time test binds no _to_capsule or _from_capsule
    // for this class.
    static constexpr EnumDescription value{"action type",
                                           true,
                                           {{{"DidTransform", nullptr},
                                             {"DidAnalysis", nullptr},
                                             {"DidAnalysisTransform", nullptr},
                                             {"DidIfElse", nullptr},
                                             {"DidPipeline", nullptr},
                                             {"DidNothing", nullptr}}},
                                           6};
};

// A number at or past count fails the check instead of reading an unfilled slot; for example,
// value 5 fails for comparator, whose count is 3.
template <class Tag>
const EnumMember& member_of(const EnumObject<Tag>& object) {
    const EnumDescription& description = Describe<Tag>::value;
    check(object.value < description.count, "enumeration value out of range");
    return description.members[object.value];
}

// Makes a fresh instance on every call and does no range check; member_of checks the number later,
// when repr or the capsule methods read it.
template <class Tag>
nb::object make(std::uint8_t value) {
    EnumObject<Tag> object;
    object.value = value;
    return make_object(std::move(object));
}

// find_or_raise accepts only this class or a subclass; the number is read under a shared borrow of
// the instance.
template <class Tag>
std::uint8_t extract_member(nb::handle object) {
    const EnumObject<Tag>& instance = find_or_raise<EnumObject<Tag>>(object);
    SharedBorrow borrow(instance);
    return instance.value;
}

// `==` by member number, against the same class or anything with __index__
// that fits 64 bits; everything else is NotImplemented.
template <class Tag>
nb::object compare(const EnumObject<Tag>& self, nb::handle other, bool equal) {
    long long number = 0;
    if (const auto* same = find<EnumObject<Tag>>(other)) {
        number = same->value;
    } else {
        // Anything else is tried through __index__, so an int or a NumPy integer compares by
        // number. A float or a str has no __index__, so the error is cleared and NotImplemented
        // lets Python try the reflected operation.
        PyObject* index = PyNumber_Index(other.ptr());
        if (!index) {
            clear_unless_panic();
            return nb::borrow(Py_NotImplemented);
        }
        int overflow = 0;
        number = PyLong_AsLongLongAndOverflow(index, &overflow);
        Py_DECREF(index);
        // -1 together with a set error means the conversion failed. A plain -1 is a real value; it
        // never equals a member number, because the number is a uint8.
        if (number == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return nb::borrow(Py_NotImplemented);
        }
        // Beyond 64 bits no member can be equal.
        if (overflow != 0) return nb::bool_(!equal);
    }
    // For example, PyVtype.Spin holds 2: Spin == 2 gives (2 == 2) == true, which is True; Spin !=
    // 2 gives false; Spin != 3 gives true.
    return nb::bool_((number == self.value) == equal);
}

template <class Tag>
nb::object from_token(std::string& token) {
    const EnumDescription& d = Describe<Tag>::value;
    for (std::size_t i = 0; i < d.count; ++i)
        if (token == d.members[i].token) return make<Tag>(static_cast<std::uint8_t>(i));
    throw VexaModelError(ErrorKind::Internal, "unknown " + std::string(d.kind_word) + " capsule: " + token);
}

template <class Tag>
void bind_enum(nb::module_& module) {
    using Object = EnumObject<Tag>;
    const EnumDescription& description = Describe<Tag>::value;
    auto cls = declare_class<Object>();
    // repr() and int() are the binding layer's own: no guard.
    cls.def("__repr__",
            [](const Object& self) { return std::string(info_of<Object>().name) + "." + member_of(self).name; })
        .def("__int__", [](const Object& self) { return static_cast<int>(self.value); });
    // The test runs at compile time, so a class whose tokens are null gets no capsule methods at
    // all. Only the first member is tested, so a description must give tokens for all of its
    // members or for none.
    if constexpr (Describe<Tag>::value.members[0].token != nullptr) {
        cls.def(method("_to_capsule", [](const Object& self) { return std::string(member_of(self).token); }))
            .def(static_method("_from_capsule", from_token<Tag>, text("capsule")));
    }
    // With these two methods, equality goes by member number and the class table sets __hash__ to
    // None; without them, == and != fall back to object identity.
    if (description.compares_by_value) {
        cls.def(
            "__eq__", [](const Object& self, nb::handle other) { return compare(self, other, true); }, positional());
        cls.def(
            "__ne__", [](const Object& self, nb::handle other) { return compare(self, other, false); }, positional());
    }
    // Each class attribute is a separate instance made once, at binding time. to_python makes new
    // objects, which equal these attributes only through the value comparison above.
    for (std::size_t i = 0; i < description.count; ++i)
        cls.attr(description.members[i].name) = make<Tag>(static_cast<std::uint8_t>(i));
    finish_class(module, cls);
}

}  // namespace

// The cast keeps the engine enumerator's number as the member number; for ValueSource, Raw 0 and
// Obj 1 line up with the description order Raw, Obj.
nb::object to_python(Vtype value) { return make<VtypeTag>(static_cast<std::uint8_t>(value)); }
nb::object to_python(Sense value) { return make<SenseTag>(static_cast<std::uint8_t>(value)); }
nb::object to_python(Ctype value) { return make<CtypeTag>(static_cast<std::uint8_t>(value)); }
nb::object to_python(Comparator value) { return make<ComparatorTag>(static_cast<std::uint8_t>(value)); }
nb::object to_python(ValueSource value) { return make<ValueSourceTag>(static_cast<std::uint8_t>(value)); }
nb::object to_python(ActionType value) { return make<ActionTypeTag>(static_cast<std::uint8_t>(value)); }

// Casts the stored number back unchanged, the reverse of to_python; a subclass instance is
// accepted too.
Vtype extract_vtype(nb::handle object) { return static_cast<Vtype>(extract_member<VtypeTag>(object)); }
Sense extract_sense(nb::handle object) { return static_cast<Sense>(extract_member<SenseTag>(object)); }
Ctype extract_ctype(nb::handle object) { return static_cast<Ctype>(extract_member<CtypeTag>(object)); }
Comparator extract_comparator(nb::handle object) {
    return static_cast<Comparator>(extract_member<ComparatorTag>(object));
}
ValueSource extract_value_source(nb::handle object) {
    return static_cast<ValueSource>(extract_member<ValueSourceTag>(object));
}

ActionType extract_action_type(nb::handle object) {
    return static_cast<ActionType>(extract_member<ActionTypeTag>(object));
}

// Uses the same builder as bind_enums but is called on its own, so the module can place the class
// where ClassId lists ActionType, after LogElement.
void bind_action_type(nb::module_& module) { bind_enum<ActionTypeTag>(module); }

void bind_enums(nb::module_& module) {
    // The module's order of classes: value source first, then the others.
    bind_enum<ValueSourceTag>(module);
    // Together with the call above, this sequence matches the start of ClassId: ValueSource,
    // Vtype, Sense, Ctype, Comparator, TranslationTarget.
    bind_enum<VtypeTag>(module);
    bind_enum<SenseTag>(module);
    bind_enum<CtypeTag>(module);
    bind_enum<ComparatorTag>(module);
    bind_enum<TranslationTargetTag>(module);
}

}  // namespace vexa::py
