/*
 * Writes LazyBounds and Bounds as text. A lazy side may be absent ("None"), unbounded, or a
 * number. A concrete side is unbounded or a number, and zero of either sign prints as "0".
 */
#include "engine/io/bounds_text.hpp"

#include "engine/types/number_text.hpp"

namespace vexa {
namespace {

// append_number writes the value as is, so a lazy side of -0.0 keeps its sign.
void append_lazy_side(std::string& out, const std::optional<Bound>& side) {
    if (!side)
        out += "None";
    else if (!side->is_bounded())
        out += "Unbounded";
    else
        append_number(out, side->value());
}

void append_lazy(std::string& out, std::string_view type_name, const LazyBounds& bounds) {
    out += type_name;
    out += "(lower=";
    append_lazy_side(out, bounds.lower);
    out += ", upper=";
    append_lazy_side(out, bounds.upper);
    out += ')';
}

}  // namespace

// The test -0.0 == 0.0 is true, so both signed zeros print "0" rather than going through
// append_number.
void append_concrete_bound(std::string& out, const Bound& side) {
    if (!side.is_bounded())
        out += "Unbounded";
    else if (side.value() == 0.0)
        out += '0';
    else
        append_number(out, side.value());
}

// fmt and dbg of lazy bounds differ only in the leading type name.
void fmt(std::string& out, const LazyBounds& bounds, const FormatOpt&) { append_lazy(out, "Bounds", bounds); }

void dbg(std::string& out, const LazyBounds& bounds, const FormatOpt&) { append_lazy(out, "LazyBounds", bounds); }

void fmt(std::string& out, const Bounds& bounds, const FormatOpt&) {
    out += "Bounds(lower=";
    append_concrete_bound(out, bounds.lower);
    out += ", upper=";
    append_concrete_bound(out, bounds.upper);
    out += ')';
}

// Concrete bounds have no separate debug form, so dbg writes the fmt text.
void dbg(std::string& out, const Bounds& bounds, const FormatOpt& opt) { fmt(out, bounds, opt); }

}  // namespace vexa
