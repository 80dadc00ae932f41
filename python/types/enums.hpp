#pragma once
// The enumeration classes: plain final classes over one member number, with a
// class attribute per member, repr "PyVtype.Binary", int(), and equality by
// member number (also against integers). No hash, no iteration, no
// constructor. PyValueSource alone compares and hashes by identity;
// PyActionType alone does not travel through capsules.

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/translate/target.hpp"
#include "engine/transform/action.hpp"
#include "engine/types/cmp.hpp"
#include "engine/types/sense.hpp"
#include "engine/types/specs.hpp"
#include "engine/types/vtype.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

struct EnumMember {
    const char* name;   // attribute name, e.g. "InvertedBinary"
    const char* token;  // capsule token, e.g. "builtins.capsule.vtype.inverted_binary"
};

struct EnumDescription {
    const char* kind_word;  // in the "unknown <kind> capsule: ..." message
    bool compares_by_value;
    std::array<EnumMember, 6> members;
    std::size_t count;
};

template <class Tag>
struct EnumObject : Instance {
    static constexpr ClassId CLASS = Tag::CLASS;
    std::uint8_t value = 0;
};

struct VtypeTag {
    static constexpr ClassId CLASS = ClassId::Vtype;
};
struct SenseTag {
    static constexpr ClassId CLASS = ClassId::Sense;
};
struct CtypeTag {
    static constexpr ClassId CLASS = ClassId::Ctype;
};
struct ComparatorTag {
    static constexpr ClassId CLASS = ClassId::Comparator;
};
struct TranslationTargetTag {
    static constexpr ClassId CLASS = ClassId::TranslationTarget;
};
struct ValueSourceTag {
    static constexpr ClassId CLASS = ClassId::ValueSource;
};
struct ActionTypeTag {
    static constexpr ClassId CLASS = ClassId::ActionType;
};

using PyVtype = EnumObject<VtypeTag>;
using PySense = EnumObject<SenseTag>;
using PyCtype = EnumObject<CtypeTag>;
using PyComparator = EnumObject<ComparatorTag>;
using PyTranslationTarget = EnumObject<TranslationTargetTag>;
using PyValueSource = EnumObject<ValueSourceTag>;
using PyActionType = EnumObject<ActionTypeTag>;

enum class ValueSource : std::uint8_t { Raw = 0, Obj = 1 };

// New Python objects for engine values (never the class attribute).
nb::object to_python(Vtype value);
nb::object to_python(Sense value);
nb::object to_python(Ctype value);
nb::object to_python(Comparator value);
nb::object to_python(ValueSource value);
nb::object to_python(ActionType value);

// Arguments of an enumeration class: an instance of exactly that class (or a
// subclass); anything else is a cast error. Not named after a parameter yet.
Vtype extract_vtype(nb::handle object);
Sense extract_sense(nb::handle object);
Ctype extract_ctype(nb::handle object);
Comparator extract_comparator(nb::handle object);
ValueSource extract_value_source(nb::handle object);
ActionType extract_action_type(nb::handle object);

void bind_enums(nb::module_& module);
// PyActionType, which the module adds among the transformation classes.
void bind_action_type(nb::module_& module);

}  // namespace vexa::py
