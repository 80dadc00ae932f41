// LP record into a model: variables, then the objective and the constraints.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/ops.hpp"
#include "engine/core/product_items.hpp"
#include "engine/error/error.hpp"
#include "engine/translate/lp_translate.hpp"
#include "engine/translate/text.hpp"
#include "engine/types/number_text.hpp"

namespace vexa::lp {

using text::fail;
using text::fail_at;

namespace {

using Kind = LpToken::Kind;

const std::string EXPECTED_POWER = "expected a number after the caret (^) symbol";

std::size_t term_count(const Expression& e) {
    return e.linear().size() + (e.quadratic() ? e.quadratic()->size() : 0) +
           (e.higher_order() ? e.higher_order()->size() : 0) + 1;
}

// The work of a product is counted in the factors of the terms it makes, as
// a term of many factors costs that many times one of a single factor. The
// largest product of sums of two terms holds 2^16 terms of 16 factors each;
// the floor lets a short text hold it.
constexpr std::size_t PRODUCT_FACTORS = 16;
constexpr std::size_t WORK_FLOOR = MAX_PRODUCT_TERMS * 4 * PRODUCT_FACTORS;

// The tokens are read left to right into a sum of terms; a term is a product
// of numbers, variables and groups, started by its sign. A group "(" runs to
// the first ")" (or the end): an inner "(" does not nest but opens a group
// that runs to the same place. So a group is a chain of such openings, all
// closed together, and is built from its innermost part outwards without
// recursion.
class Builder {
public:
    // `variables` holds the variable id of each number that the reader gave
    // the identifiers.
    // `budget` is what products of groups may still handle in the whole text.
    // `infos` holds the variables' records once a builder has needed them.
    Builder(const LpTokens& tokens, const ArcEnv& env, const std::vector<VarId>& variables, std::size_t& budget,
            std::optional<VarInfoTable>& infos)
        : tokens_(tokens), env_(env), variables_(variables), budget_(budget), infos_(infos) {}

    Expression build() {
        if (std::optional<Expression> sum = linear_sum()) return std::move(*sum);
        return build_range(0, tokens_.size(), tokens_.size(), nullptr);
    }

private:
    // The common expression, whose every term is numbers, then at most one
    // variable (the `*` between them aside): "2 x + 3.5 y - 4", as writers
    // lay rows out. It is built straight into its stores, with the values
    // that build_range computes, operation for operation: a term's
    // coefficient is its sign times its numbers from the left, a term without
    // a variable is added to the offset as `c + offset`, one with a variable
    // adds `0.0 + offset` (its own offset) and its linear entry, in the order
    // of the terms. Empty for any other expression.
    std::optional<Expression> linear_sum() const {
        std::vector<OneVarTerm> items;
        items.reserve(tokens_.size() / 3);
        double offset = 0.0;
        double coefficient = 1.0;
        bool empty = true;  // the term holds no number or variable yet
        bool linear = false;
        VarId id = 0;
        const auto add_term = [&] {
            if (empty) return;
            if (linear) {
                items.push_back(OneVarTerm{id, coefficient});
                offset = 0.0 + offset;
            } else {
                offset = coefficient + offset;
            }
        };
        for (const LpToken& token : tokens_) {
            switch (token.kind) {
            case Kind::Number:
                if (linear) return std::nullopt;
                coefficient = coefficient * token.number;
                empty = false;
                break;
            case Kind::Identifier:
                if (linear) return std::nullopt;
                id = variable_of(token);
                linear = true;
                empty = false;
                break;
            case Kind::Plus:
            case Kind::Minus:
                add_term();
                coefficient = token.kind == Kind::Plus ? 1.0 : -1.0;
                empty = true;
                linear = false;
                break;
            case Kind::Times: break;
            case Kind::Caret:
            case Kind::OpenParen:
            case Kind::CloseParen: return std::nullopt;
            }
        }
        add_term();
        // A row of a few terms is put in id order here, stably (the order of
        // repeated ids is their order of summation), sparing add_items a
        // sort with its buffer.
        if (items.size() <= 32) {
            for (std::size_t k = 1; k < items.size(); ++k) {
                const OneVarTerm item = items[k];
                std::size_t at = k;
                for (; at > 0 && items[at - 1].idx > item.idx; --at) items[at] = items[at - 1];
                items[at] = item;
            }
        }
        Expression sum(env_, offset);
        sum.linear_mut().add_items(std::move(items));
        return sum;
    }

    struct Term {
        Expression value;
        bool empty = true;
        std::size_t factors = 0;
    };

    // Tokens [begin, end); lookahead reaches up to `limit`. `tail`, when
    // given, is a last factor of the last term (the group that runs to the end).
    Expression build_range(std::size_t begin, std::size_t end, std::size_t limit, const Expression* tail) {
        Expression sum(env_, 0.0);
        ExpressionSum terms(sum);
        Term term{Expression(env_, 1.0)};
        std::size_t i = begin;
        if (const std::optional<std::size_t> past = simple_term(i, end, limit, tail, 1.0, sum, terms)) i = *past;
        while (i < end) {
            const LpToken& token = tokens_[i];
            switch (token.kind) {
            case Kind::Number: {
                // A number rescales every term of the products so far.
                if (term.factors != 0) charge(term_count(term.value), token.line);
                if (caret_follows(i, limit)) {
                    mul_assign(term.value, std::pow(token.number, exponent(i, limit)));
                    i += 3;
                } else {
                    mul_assign(term.value, token.number);
                    ++i;
                }
                term.empty = false;
                break;
            }
            case Kind::Identifier: {
                const VarRef var(env_, variable_of(token));
                if (caret_follows(i, limit)) {
                    const double power = exponent(i, limit);
                    if (!(power == 2.0)) {
                        fail_at(token.line, "LP files do not support powering a variable with a power != 2.0, is '" +
                                                number_text(power) + "' a number after the caret (^) symbol");
                    }
                    if (term.factors != 0) charge(term_count(term.value) * (term.factors + 2), token.line);
                    add_factors(term, 2, token.line);
                    mul_assign(term.value, pow(var, 2));
                    i += 3;
                } else {
                    multiply_variable(term, var, token.line);
                    ++i;
                }
                term.empty = false;
                break;
            }
            case Kind::Plus:
            case Kind::Minus: {
                if (!term.empty) terms.add(std::move(term.value));
                const double sign = token.kind == Kind::Plus ? 1.0 : -1.0;
                if (const std::optional<std::size_t> past = simple_term(i + 1, end, limit, tail, sign, sum, terms)) {
                    // `term` is spent: a sign or the end comes next.
                    term.empty = true;
                    i = *past;
                } else {
                    term = Term{Expression(env_, sign)};
                    ++i;
                }
                break;
            }
            case Kind::OpenParen: {
                std::size_t close = i + 1;
                while (close < tokens_.size() && tokens_[close].kind != Kind::CloseParen) ++close;
                Group group = build_group(i, close);
                if (!term_ends(close + 1, end, tail) ||
                    !add_group_product(term, group.value, group.scale, token.line, sum, terms))
                    multiply_group(term, made(std::move(group)), token.line);
                if (close + 1 < tokens_.size() && tokens_[close + 1].kind == Kind::Caret)
                    fail_at(token.line, "a group in parentheses or brackets cannot be raised to a power");
                i = close + 1;
                break;
            }
            case Kind::Caret:
                if (i > 0 && tokens_[i - 1].kind == Kind::CloseParen)
                    fail_at(token.line, "a group in parentheses or brackets cannot be raised to a power");
                ++i;
                break;
            case Kind::Times:
            case Kind::CloseParen: ++i; break;
            }
        }
        if (tail != nullptr) {
            const std::size_t line = begin > 0 ? tokens_[begin - 1].line : 0;
            if (!add_group_product(term, *tail, std::nullopt, line, sum, terms)) multiply_group(term, *tail, line);
        }
        if (!term.empty) terms.add(std::move(term.value));
        terms.flush();
        return sum;
    }

    // The items of a product that goes straight into a sum; the product's
    // own offset (0.0 and its constant items) joins the sum's after them.
    struct ProductItems {
        ExpressionSum& terms;
        double offset = 0.0;

        void constant(double bias) { offset = offset + bias; }
        void linear(VarId id, double bias) { terms.add_linear(id, bias); }
        void quadratic(VarId i, VarId j, double bias) { terms.add_quadratic(i, j, bias); }
    };

    // The term from `i` (after its sign, which gives `coefficient`) to the
    // next sign, when it is numbers and then at most a variable squared or
    // two variables with numbers between them (the `*` between factors
    // aside): "3 x * y", "- 2 x ^ 2", "2 x * 3 y", "x". It goes into `sum`
    // without an expression of its own, with the values, charges and items
    // that build_range gives it, operation for operation: the numbers before
    // the variables make the coefficient c from the left; c x holds the
    // entry (x, c) unless c is zero, and the offset 0.0; each number after x
    // charges, then scales both, a zero one emptying the store; y then
    // charges and adds its product's items, those of c x's offset times y
    // and of the entry times y (two_factor_item); c times x ^ 2 adds c * 0.0
    // and the item of x times x at 1.0 * c. Returns where the term ends, or
    // nothing (and nothing is done) for any other term, for a term that
    // `tail` multiplies, for a number after x that is not finite or is
    // raised (the first would make c x's offset a linear item), and for a
    // Spin variable squared (its power is 1, not its product with itself).
    std::optional<std::size_t> simple_term(std::size_t i, std::size_t end, std::size_t limit, const Expression* tail,
                                           double coefficient, Expression& sum, ExpressionSum& terms) {
        constexpr std::size_t NONE = SIZE_MAX;
        std::size_t first = NONE, second = NONE;
        bool square = false, numbers = false;
        std::size_t k = i;
        for (; k < end && tokens_[k].kind != Kind::Plus && tokens_[k].kind != Kind::Minus; ++k) {
            const LpToken& token = tokens_[k];
            if (token.kind == Kind::Times) continue;
            if (token.kind != Kind::Number && token.kind != Kind::Identifier) return std::nullopt;
            // A number or variable raised to a power: to a number, which for
            // a variable is 2.
            const bool raised = caret_follows(k, limit);
            if (raised && (k + 2 >= end || tokens_[k + 2].kind != Kind::Number)) return std::nullopt;
            if (token.kind == Kind::Number) {
                if (first != NONE && (square || second != NONE || raised || !std::isfinite(token.number)))
                    return std::nullopt;
                numbers = true;
            } else if (first == NONE) {
                first = k;
                square = raised;
                if (square && (!(tokens_[k + 2].number == 2.0) || info(token).vtype == Vtype::Spin))
                    return std::nullopt;
            } else {
                if (square || second != NONE || raised) return std::nullopt;
                second = k;
            }
            if (raised) k += 2;
        }
        if (k == end && tail != nullptr) return std::nullopt;

        double c = coefficient;
        std::size_t at = i;
        for (; at < k && at != first; ++at) {
            if (tokens_[at].kind != Kind::Number) continue;
            if (caret_follows(at, limit)) {
                c = c * std::pow(tokens_[at].number, tokens_[at + 2].number);
                at += 2;
            } else {
                c = c * tokens_[at].number;
            }
        }
        if (first == NONE) {
            if (numbers) sum.set_offset(c + sum.offset());
            return k;
        }
        const VarId x = variable_of(tokens_[first]);
        if (square) {
            const VarInfo& x_info = info(tokens_[first]);
            ProductItems items{terms};
            items.constant(c * 0.0);
            two_factor_item(items, x, x_info, x, x_info, 1.0 * c);
            sum.set_offset(items.offset + sum.offset());
            return k;
        }
        bool entry = !is_zero_bias(c);
        double bias = c, offset = 0.0;
        for (at = first + 1; at < k && at != second; ++at) {
            const LpToken& token = tokens_[at];
            if (token.kind != Kind::Number) continue;
            charge(entry ? 2 : 1, token.line);
            offset = offset * token.number;
            if (is_zero_bias(token.number))
                entry = false;
            else
                bias = bias * token.number;
        }
        if (second == NONE) {
            if (entry) terms.add_linear(x, bias);
            sum.set_offset(offset + sum.offset());
            return k;
        }
        charge((entry ? 2 : 1) * 2, tokens_[second].line);
        const VarId y = variable_of(tokens_[second]);
        ProductItems items{terms};
        items.linear(y, offset);
        if (entry) two_factor_item(items, x, info(tokens_[first]), y, info(tokens_[second]), bias);
        sum.set_offset(items.offset + sum.offset());
        return k;
    }

    // The record of an identifier's variable; the records of all variables
    // are read at the first call.
    const VarInfo& info(const LpToken& token) {
        if (!infos_) infos_.emplace(*env_.read(), variables_);
        return (*infos_)[variable_of(token)];
    }

    // A term without variables yet is a number c, and c times x is the
    // linear term (x, c) whatever x's type: made directly, without the
    // product's reading of variable types.
    void multiply_variable(Term& term, const VarRef& var, std::size_t line) {
        if (term.factors == 0) {
            Expression linear(env_, 0.0);
            linear.linear_mut().add(var.id(), term.value.offset());
            term.value = std::move(linear);
        } else {
            // Every term of the products so far gains the variable.
            charge(term_count(term.value) * (term.factors + 1), line);
            mul_assign(term.value, var);
        }
        add_factors(term, 1, line);
    }

    // A group: its expression, or, for a number c times an inner group with
    // no higher-order store (a halved bracket, "( 0.5 * ( ... ) )"), the
    // inner group and c, their product left to be made (`made`) by a use
    // that needs it.
    struct Group {
        Expression value;
        std::optional<double> scale;
    };

    // The group opened at `open` and closed at `close` (or the end).
    Group build_group(std::size_t open, std::size_t close) {
        std::vector<std::size_t> openings{open};
        for (std::size_t k = open + 1; k < close; ++k)
            if (tokens_[k].kind == Kind::OpenParen) openings.push_back(k);
        Expression inner = build_range(openings.back() + 1, close, close, nullptr);
        if (openings.size() == 2 && !inner.higher_order()) {
            if (const std::optional<double> c = plain_number(open + 1, openings[1], close)) {
                // The charges that build_range makes for the number times
                // the inner group.
                Term number{Expression(env_, *c)};
                charge_group(number, term_count(inner), inner.degree(), tokens_[open].line);
                return Group{std::move(inner), c};
            }
        }
        for (std::size_t level = openings.size() - 1; level-- > 0;)
            inner = build_range(openings[level] + 1, openings[level + 1], close, &inner);
        return Group{std::move(inner), std::nullopt};
    }

    // The number that the tokens [begin, end) make as a term, 1.0 times
    // each number from the left, when they are numbers (not raised) and
    // `*` only.
    std::optional<double> plain_number(std::size_t begin, std::size_t end, std::size_t limit) const {
        double c = 1.0;
        for (std::size_t k = begin; k < end; ++k) {
            if (tokens_[k].kind == Kind::Times) continue;
            if (tokens_[k].kind != Kind::Number || caret_follows(k, limit)) return std::nullopt;
            c = c * tokens_[k].number;
        }
        return c;
    }

    // The group's expression; a scaled group's product made as build_range
    // makes it, in a sum of its own.
    Expression made(Group group) {
        if (!group.scale) return std::move(group.value);
        Expression sum(env_, 0.0);
        ExpressionSum terms(sum);
        add_product(group.value, *group.scale, sum, terms);
        terms.flush();
        return sum;
    }

    VarId variable_of(const LpToken& token) const {
        check(token.variable < variables_.size(), "an LP identifier without its variable number");
        return variables_[token.variable];
    }

    bool caret_follows(std::size_t i, std::size_t limit) const {
        return i + 1 < limit && tokens_[i + 1].kind == Kind::Caret;
    }

    // The number after the caret at i + 1.
    double exponent(std::size_t i, std::size_t limit) const {
        if (i + 2 >= limit || tokens_[i + 2].kind != Kind::Number) fail_at(tokens_[i].line, EXPECTED_POWER);
        return tokens_[i + 2].number;
    }

    void multiply_group(Term& term, const Expression& group, std::size_t line) {
        charge_group(term, term_count(group), group.degree(), line);
        mul_assign(term.value, group);
        term.empty = false;
    }

    // A term that is a number s and ends with a group: their product goes
    // into the sum without being made (add_product). A scaled group (the
    // inner `group` and `scale` c) is the product of c and the inner group,
    // as made: the products of c and its terms that are not zero, and the
    // offset (0.0 + c times the inner one's) + 0.0. False, and nothing done,
    // for a term that holds more than a number (a product of groups can
    // leave one that holds no variable) and for a group with a higher-order
    // store, whose items the product applies at once.
    bool add_group_product(Term& term, const Expression& group, std::optional<double> scale, std::size_t line,
                           Expression& sum, ExpressionSum& terms) {
        const Expression& number = term.value;
        if (!number.linear().empty() || number.quadratic() || number.higher_order() || group.higher_order())
            return false;
        const double s = number.offset();
        if (!scale) {
            charge_group(term, term_count(group), group.degree(), line);
            add_product(group, s, sum, terms);
            term.empty = true;
            return true;
        }
        const double c = *scale;
        std::size_t linear = 0, pairs = 0;
        for (const OneVarTerm& t : group.linear())
            if (!is_zero_bias(t.bias * c)) ++linear;
        if (group.quadratic())
            for (const PairTerm& t : *group.quadratic())
                if (!is_zero_bias(t.bias * c)) ++pairs;
        charge_group(term, linear + pairs + 1, pairs != 0 ? 2 : linear != 0 ? 1 : 0, line);
        for (const OneVarTerm& t : group.linear())
            if (const double bias = t.bias * c; !is_zero_bias(bias)) terms.add_linear(t.idx, bias * s);
        if (group.quadratic()) {
            for (const PairTerm& t : *group.quadratic())
                if (const double bias = t.bias * c; !is_zero_bias(bias))
                    terms.add_quadratic(t.row(), t.col(), bias * s);
        }
        sum.set_offset((0.0 + s * ((0.0 + c * group.offset()) + 0.0)) + sum.offset());
        term.empty = true;
        return true;
    }

    // The product of the number c and `group` into the sum, as multiply
    // makes it, item for item, and the sum adds it: the offset 0.0 + c
    // times the group's, each term of the group times c (zero ones left
    // out, as the product leaves them out).
    void add_product(const Expression& group, double c, Expression& sum, ExpressionSum& terms) {
        for (const OneVarTerm& t : group.linear()) terms.add_linear(t.idx, t.bias * c);
        if (group.quadratic())
            for (const PairTerm& t : *group.quadratic()) terms.add_quadratic(t.row(), t.col(), t.bias * c);
        sum.set_offset((0.0 + c * group.offset()) + sum.offset());
    }

    // Whether the term ends at `i`, where only `*` and ")" (both read as
    // nothing) may come before a sign or the end, which `tail` would
    // multiply.
    bool term_ends(std::size_t i, std::size_t end, const Expression* tail) const {
        for (; i < end; ++i) {
            const Kind kind = tokens_[i].kind;
            if (kind == Kind::Plus || kind == Kind::Minus) return true;
            if (kind != Kind::Times && kind != Kind::CloseParen) return false;
        }
        return tail == nullptr;
    }

    // The charges of term times a group of `group_terms` terms (term_count)
    // and degree `degree`, whose factors the term then holds.
    void charge_group(Term& term, std::size_t group_terms, std::size_t degree, std::size_t line) {
        // A single term times a group (a number times a bracket) is as large
        // as the group; a product of two sums is what can explode.
        const std::size_t terms = term_count(term.value);
        if (terms > 1 && group_terms > 1 && terms > MAX_PRODUCT_TERMS / group_terms)
            fail_at(line, "expression too large: a product would hold more than " + std::to_string(MAX_PRODUCT_TERMS) +
                              " terms");
        // Each term of the product is as long as its factors.
        charge(terms * group_terms * std::max<std::size_t>(1, term.factors + degree), line);
        add_factors(term, degree, line);
    }

    // Groups nested many times over one long sum would copy it at every
    // level, and numbers or variables after a product of groups rewrite all
    // its terms: the products of one expression may cost only so much per
    // token, and those of the whole text so much per byte. `cost` counts the
    // factors of the terms made (see PRODUCT_FACTORS).
    void charge(std::size_t cost, std::size_t line) {
        work_ += cost;
        if (work_ > std::max(WORK_FLOOR, 64 * PRODUCT_FACTORS * tokens_.size()))
            fail_at(line, "expression too large: its products of groups hold too many terms");
        if (cost > budget_)
            fail_at(line,
                    "expression too large: the products of groups in the text hold too many terms for its length");
        budget_ -= cost;
    }

    static void add_factors(Term& term, std::size_t factors, std::size_t line) {
        term.factors += factors;
        if (term.factors > MAX_TERM_FACTORS)
            fail_at(line,
                    "expression too large: a term holds more than " + std::to_string(MAX_TERM_FACTORS) + " factors");
    }

    const LpTokens& tokens_;
    const ArcEnv& env_;
    const std::vector<VarId>& variables_;
    std::size_t& budget_;
    std::optional<VarInfoTable>& infos_;
    std::size_t work_ = 0;  // factors of the terms made by products so far
};

// Bounds of an integer or real variable: a missing lower side is 0, a missing
// upper side unbounded. Other writers give an integer variable without a
// bound the number -inf or inf: that side is unbounded, as after "free".
LazyBounds bounds_for(const LpBounds& entry, bool integer) {
    LazyBounds bounds{Bound::bounded(0.0), Bound::unbounded()};
    if (entry.lower) bounds.lower = entry.lower;
    if (entry.upper) bounds.upper = entry.upper;
    if (integer) {
        const double inf = std::numeric_limits<double>::infinity();
        if (bounds.lower && bounds.lower->is_bounded() && bounds.lower->value() == -inf)
            bounds.lower = Bound::unbounded();
        if (bounds.upper && bounds.upper->is_bounded() && bounds.upper->value() == inf)
            bounds.upper = Bound::unbounded();
    }
    return bounds;
}

// A variable that no bounds line names has an entry without sides (line 0).
void check_binary(const std::string& name, const LpBounds& entry) {
    if (entry.lower && entry.lower->is_bounded() && !(entry.lower->value() == 0.0)) {
        fail_at(entry.line, "Invalid lower bound for binary variable '" + name + "'. Is " +
                                number_text(entry.lower->value()) + ", expected 0");
    }
    if (entry.upper && entry.upper->is_bounded() && !(entry.upper->value() == 1.0)) {
        fail_at(entry.line, "Invalid upper bound for binary variable '" + name + "'. Is " +
                                number_text(entry.upper->value()) + ", expected 1");
    }
}

void check_integer(const std::string& name, const LazyBounds& bounds, std::size_t line) {
    for (const std::optional<Bound>& side : {bounds.lower, bounds.upper}) {
        if (!side || !side->is_bounded()) continue;
        const double v = side->value();
        if (std::abs(v - std::trunc(v)) >= std::numeric_limits<double>::epsilon())
            fail_at(line, "Invalid bound for variable '" + name + "'. Is " + number_text(v) + ", expected integer");
    }
}

// Inserts `name` with bounds from a bounds line; bounds the environment
// refuses are named with the variable and the line.
VarId insert_bounded(Environment& env, const std::string& name, Vtype vtype, const LazyBounds& bounds,
                     std::size_t line) {
    try {
        return env.insert(name, vtype, bounds);
    } catch (const VexaModelError& error) {
        if (error.kind() != ErrorKind::InvalidBounds || line == 0) throw;
        throw VexaModelError(ErrorKind::InvalidBounds,
                             "line " + std::to_string(line) + ", variable '" + name + "': " + error.message());
    }
}

// The numbers of `names` in ascending byte order of the names (distinct).
// Most comparisons are settled by the first sixteen bytes, read as two
// numbers.
std::vector<std::uint32_t> byte_order(const std::vector<std::string>& names) {
    struct Key {
        // The first sixteen bytes, big-endian, zero-padded.
        std::uint64_t high;
        std::uint64_t low;
        std::uint32_t number;
    };
    const auto bytes = [](std::string_view name, std::size_t from) {
        std::uint64_t value = 0;
        for (std::size_t b = from; b < from + 8; ++b)
            value = value << 8 | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0u);
        return value;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k)
        keys.push_back(Key{bytes(names[k], 0), bytes(names[k], 8), checked_cast<std::uint32_t>(k)});
    // Unequal prefixes order the names as their bytes do (a shorter name
    // pads with zeros, and a name is below every longer name it starts);
    // equal ones leave it to the whole names.
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return names[a.number] < names[b.number];
    });
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (const Key& key : keys) order.push_back(key.number);
    return order;
}

// Products may make this many term factors per byte of the text, over all
// its expressions together, above WORK_FLOOR: real files, whose quadratic
// parts are written out term by term, stay near one per byte; a hostile text
// of short bracketed sums multiplied together, or of long products times
// such sums, is cut off before its work outgrows its length.
constexpr std::size_t FACTORS_PER_BYTE = 4;

}  // namespace

Model build_model(ParsedLp parsed) {
    const ArcEnv env = ArcEnv::make_default();
    const std::vector<std::string>& names = parsed.variables;
    check(names.size() <= UINT32_MAX && parsed.variable_lines.size() == names.size() &&
              parsed.bounds.size() == names.size() && parsed.generals.size() == names.size() &&
              parsed.binaries.size() == names.size(),
          "LP variables without their records");
    std::vector<VarId> variables(names.size(), 0);
    {
        const auto guard = env.write();
        Environment& environment = *guard;
        environment.reserve(names.size());
        for (std::uint32_t number : byte_order(names)) {
            const std::string& name = names[number];
            const LpBounds& entry = parsed.bounds[number];
            const std::size_t line = parsed.variable_lines[number];
            if (parsed.binaries[number]) {
                check_binary(name, entry);
                variables[number] = text::naming_line(line, [&] { return environment.insert(name, Vtype::Binary); });
            } else if (parsed.generals[number]) {
                const LazyBounds bounds = bounds_for(entry, true);
                check_integer(name, bounds, entry.line);
                variables[number] = text::naming_line(
                    line, [&] { return insert_bounded(environment, name, Vtype::Integer, bounds, entry.line); });
            } else {
                variables[number] = text::naming_line(line, [&] {
                    return insert_bounded(environment, name, Vtype::Real, bounds_for(entry, false), entry.line);
                });
            }
        }
    }
    std::size_t budget = 0;
    if (__builtin_mul_overflow(FACTORS_PER_BYTE, parsed.text_size, &budget)) budget = SIZE_MAX;
    budget = std::max(WORK_FLOOR, budget);
    std::optional<VarInfoTable> infos;
    Expression objective = Builder(parsed.objective, env, variables, budget, infos).build();
    ConstraintCollection constraints;
    constraints.reserve(parsed.constraints.size());
    for (LpConstraint& c : parsed.constraints) {
        Expression lhs = Builder(c.lhs, env, variables, budget, infos).build();
        Constraint constraint =
            text::naming_line(c.line, [&] { return Constraint(std::move(lhs), c.comparator, c.rhs, c.name); });
        text::naming_line(c.line, [&] { constraints.add_constraint(std::move(constraint), std::move(c.name)); });
    }
    Model model(std::move(parsed.name), parsed.maximize ? Sense::Max : Sense::Min, env);
    model.set_objective(std::move(objective));
    model.constraints_mut() = std::move(constraints);
    return model;
}

}  // namespace vexa::lp

namespace vexa {

Model LpTranslator::translate(std::string_view text, bool named_no_file) {
    return lp::build_model(lp::parse_lp(text, named_no_file));
}

}  // namespace vexa
