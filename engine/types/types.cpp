/*
 * Supplies printed names, parsing and set conversions for the variable, constraint, sense and
 * comparator enumerations, and the checks of one Specs against required Specs. satisfies gives
 * only a yes or no through meets. unmet walks the same fields in the same order and builds one
 * clause per failing field through add_clause. It stays empty exactly when satisfies holds only as
 * long as both test each field with the same comparison. to_string(Specs) prints absent fields as
 * None.
 */
#include <charconv>

#include "engine/types/bound.hpp"
#include "engine/types/cmp.hpp"
#include "engine/unwind/decimal.hpp"
#include "engine/types/number_text.hpp"
#include "engine/types/sense.hpp"
#include "engine/types/specs.hpp"
#include "engine/types/vtype.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

std::string_view to_string(Vtype vtype) {
    switch (vtype) {
    case Vtype::Binary: return "Binary";
    case Vtype::InvertedBinary: return "InvertedBinary";
    case Vtype::Spin: return "Spin";
    case Vtype::Integer: return "Integer";
    case Vtype::Real: return "Real";
    }
    // Reached only for a value outside the enumerators, for example one cast from an arbitrary
    // byte; raising a fault keeps control from falling off the end.
    raise_fault("invalid Vtype value");
}

std::string to_string(VtypeSet set) {
    return join_set(set, [](Vtype v) { return to_string(v); });
}

// Complements the one-member set, then masks it through from_bits. For example, Spin is bit 2
// (0x04); the complement is 0xFB, masked to 0x1B, which holds every type but Spin.
VtypeSet operator~(Vtype vtype) { return VtypeSet::from_bits(static_cast<std::uint8_t>(~VtypeSet{vtype}.bits())); }

VtypeSet to_enumset(const std::vector<Vtype>& list) {
    VtypeSet set;
    for (Vtype v : list) set.insert(v);
    return set;
}

std::string_view to_string(Ctype ctype) {
    switch (ctype) {
    case Ctype::Unconstrained: return "Unconstrained";
    case Ctype::Equality: return "Equality";
    case Ctype::Inequality: return "Inequality";
    case Ctype::LessEqual: return "LessEqual";
    case Ctype::GreaterEqual: return "GreaterEqual";
    }
    raise_fault("invalid Ctype value");
}

std::string to_string(CtypeSet set) {
    return join_set(set, [](Ctype c) { return to_string(c); });
}

CtypeSet operator~(Ctype ctype) { return CtypeSet::from_bits(static_cast<std::uint8_t>(~CtypeSet{ctype}.bits())); }

CtypeSet to_enumset(const std::vector<Ctype>& list) {
    CtypeSet set;
    for (Ctype c : list) {
        // Listing Inequality also admits both directed forms, so a requirement built this way
        // accepts LessEqual and GreaterEqual constraints under is_subset.
        if (c == Ctype::Inequality)
            set |= CtypeSet{Ctype::Inequality, Ctype::LessEqual, Ctype::GreaterEqual};
        else
            set.insert(c);
    }
    return set;
}

std::string_view to_string(Sense sense) {
    switch (sense) {
    case Sense::Min: return "Minimize";
    case Sense::Max: return "Maximize";
    }
    raise_fault("invalid Sense value");
}

std::optional<Sense> parse_sense(std::string_view text) {
    // Only exact, case-sensitive matches are read; any other text gives no value.
    if (text == "Minimize" || text == "Min") return Sense::Min;
    if (text == "Maximize" || text == "Max") return Sense::Max;
    return std::nullopt;
}

std::string_view to_string(Comparator comparator) {
    switch (comparator) {
    case Comparator::Eq: return "==";
    case Comparator::Le: return "<=";
    case Comparator::Ge: return ">=";
    }
    raise_fault("invalid Comparator value");
}

std::string to_string(const Bound& bound) {
    return bound.is_bounded() ? number_text(bound.value()) : std::string("Unbounded");
}

namespace {

// An absent requirement passes; a stated one fails an absent value.
template <class T, class Test>
bool meets(const std::optional<T>& have, const std::optional<T>& want, Test test) {
    if (!want) return true;
    if (!have) return false;
    return test(*have, *want);
}

void append_optional_number(std::string& out, const std::optional<std::uint64_t>& value) {
    if (!value) {
        out += "None";
        return;
    }
    append_decimal(out, *value);
}

}  // namespace

bool Specs::satisfies(const Specs& other) const {
    // Generic lambdas let one equality and one subset test serve Sense, VtypeSet and CtypeSet; a
    // count passes when it is at or below the limit.
    auto equal = [](auto a, auto b) { return a == b; };
    auto subset = [](auto a, auto b) { return a.is_subset(b); };
    auto at_most = [](std::uint64_t a, std::uint64_t b) { return a <= b; };
    return meets(sense, other.sense, equal) && meets(vtypes, other.vtypes, subset) &&
           meets(constraints, other.constraints, subset) && meets(max_degree, other.max_degree, at_most) &&
           meets(max_constraint_degree, other.max_constraint_degree, at_most) &&
           meets(max_num_variables, other.max_num_variables, at_most);
}

namespace {

void add_clause(std::string& out, std::string_view clause) {
    if (!out.empty()) out += "; ";
    out += clause;
}

// A set requirement: the members present beyond the allowed ones.
template <class Enum, int Count>
void add_set_clause(std::string& out, std::string_view what, const std::optional<EnumSet<Enum, Count>>& have,
                    const std::optional<EnumSet<Enum, Count>>& want) {
    if (meets(have, want, [](auto a, auto b) { return a.is_subset(b); })) return;
    std::string clause(what);
    if (!have) {
        clause += " unknown";
    } else {
        // Reached only when both sets are present and `have` is not a subset, so `extra` holds at
        // least one member. For example, Binary | Real against allowed Binary | Spin gives Real.
        const auto extra = EnumSet<Enum, Count>::from_bits(static_cast<std::uint8_t>(have->bits() & ~want->bits()));
        clause += " present but not allowed: ";
        clause += join_set(extra, [](Enum member) { return to_string(member); });
    }
    clause += " (allowed: ";
    // An empty allowed set prints "none" rather than nothing after the colon.
    clause += want->empty() ? "none" : join_set(*want, [](Enum member) { return to_string(member); });
    clause += ')';
    add_clause(out, clause);
}

// An upper limit: "{what} {have} exceeds the allowed {want}".
void add_limit_clause(std::string& out, std::string_view what, const std::optional<std::uint64_t>& have,
                      const std::optional<std::uint64_t>& want) {
    // A clause is built only when a limit is stated, so dereferencing `want` below is valid.
    if (meets(have, want, [](std::uint64_t a, std::uint64_t b) { return a <= b; })) return;
    std::string clause(what);
    clause += ' ';
    if (have)
        append_decimal(clause, *have);
    else
        clause += "unknown";
    clause += " exceeds the allowed ";
    append_decimal(clause, *want);
    add_clause(out, clause);
}

}  // namespace

std::string Specs::unmet(const Specs& other) const {
    std::string out;
    // Failing here means a sense is required, so other.sense holds a value; an absent own sense
    // prints "unknown".
    if (!meets(sense, other.sense, [](Sense a, Sense b) { return a == b; })) {
        std::string clause = "sense ";
        clause += sense ? to_string(*sense) : "unknown";
        clause += ", required ";
        clause += to_string(*other.sense);
        add_clause(out, clause);
    }
    add_set_clause(out, "variable types", vtypes, other.vtypes);
    add_set_clause(out, "constraint types", constraints, other.constraints);
    add_limit_clause(out, "objective degree", max_degree, other.max_degree);
    add_limit_clause(out, "constraint degree", max_constraint_degree, other.max_constraint_degree);
    add_limit_clause(out, "number of variables", max_num_variables, other.max_num_variables);
    return out;
}

// Each absent field prints None; a present but empty set prints no member names after its equals
// sign.
std::string to_string(const Specs& specs) {
    std::string out = "ModelSpecs(sense=";
    out += specs.sense ? std::string(to_string(*specs.sense)) : "None";
    out += ", vtype=";
    out += specs.vtypes ? to_string(*specs.vtypes) : "None";
    out += ", constraints=";
    out += specs.constraints ? to_string(*specs.constraints) : "None";
    out += ", max_degree=";
    append_optional_number(out, specs.max_degree);
    out += ", max_constraint_degree=";
    append_optional_number(out, specs.max_constraint_degree);
    out += ", max_num_variables=";
    append_optional_number(out, specs.max_num_variables);
    out += ')';
    return out;
}

}  // namespace vexa
