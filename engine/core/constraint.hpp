#pragma once
// Constraint: a left-side expression compared (==, <=, >=) with a constant.
//
// Creating one moves the left side's constant to the right side, so a fresh
// constraint's left side has no constant (a later substitution may give it
// one again). The name obeys the constraint-name rules; a constraint created
// without a name gets "c{n}" from a process-wide counter and is marked
// `auto_name`, which a collection replaces by a key of its own.
//
// A constraint is a plain value: copies share the left side's environment.

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/content_comparison.hpp"
#include "engine/core/expression.hpp"
#include "engine/types/cmp.hpp"
#include "engine/types/specs.hpp"

namespace vexa {

class Constraint {
public:
    // The constraint lhs <comparator> rhs, the constant of `lhs` moved to the
    // right (rhs - c). A given name is checked first (ConstraintNameInvalid,
    // and the counter is not touched); without one the counter names it.
    Constraint(Expression lhs, Comparator comparator, double rhs, std::optional<std::string> name = std::nullopt);

    // The name rules: not empty, a first character that is alphabetic (an
    // ASCII letter, or at or above U+00AA with the Unicode Alphabetic
    // property), and no reserved prefix ("inf", "nan") in any letter case.
    // An absent name passes. Fails with ConstraintNameInvalid.
    static void check_name(std::optional<std::string_view> name);

    const Expression& lhs() const noexcept { return lhs_; }
    Expression& lhs_mut() noexcept { return lhs_; }
    double rhs() const noexcept { return rhs_; }
    Comparator comparator() const noexcept { return comparator_; }
    const std::string& name() const noexcept { return name_; }
    bool auto_name() const noexcept { return auto_name_; }
    // Equality, LessEqual or GreaterEqual.
    Ctype ctype() const noexcept;

    // Replaces the comparator and the right side; the left side stays as it
    // is (its constant is not moved).
    void restate(Comparator comparator, double rhs) noexcept {
        comparator_ = comparator;
        rhs_ = rhs;
    }

    // Checks and stores `name`; clears auto_name. A rejected name changes nothing.
    void set_name(std::string name);
    // Stores `key` unchecked (the caller checked it) and clears auto_name.
    void adopt_name(std::string key) noexcept;

    // Replaces the left side by its substitution (whose constant stays on the
    // left). Fails as `vexa::substitute` does, leaving the constraint as it was.
    void substitute(const VarRef& target, const Expression& replacement);

    // A copy whose left side holds `env` instead (ids kept, not checked).
    Constraint deep_clone(ArcEnv env) const;

    // Left sides equal by Expression::eq, equal right sides (NaN never),
    // the same comparator and the same name; auto_name is not compared.
    bool eq(const Constraint& other) const;
    // Left sides equal in content (by variable name), equal right sides and
    // the same comparator; names are not compared. The second form shares
    // the environment comparisons of a larger call.
    bool equal_contents(const Constraint& other) const;
    bool equal_contents(const Constraint& other, ContentComparison& compare) const;

    // "Constraint { lhs: Expression { .. }, rhs: 1.0, comparator: Le, name: \"c0\", auto_name: false }".
    std::string debug() const;

private:
    Constraint(Expression lhs, double rhs, Comparator comparator, std::string name, bool auto_name)
        : lhs_(std::move(lhs)), rhs_(rhs), comparator_(comparator), name_(std::move(name)), auto_name_(auto_name) {}

    Expression lhs_;
    double rhs_;
    Comparator comparator_;
    std::string name_;
    bool auto_name_;
};

// The variant name of a comparator as the debug texts show it: "Eq", "Le", "Ge".
std::string_view comparator_debug_name(Comparator comparator);

}  // namespace vexa
