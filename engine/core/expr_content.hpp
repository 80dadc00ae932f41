#pragma once
// ExprContent: an expression behind a reader-writer state, reached through a
// shared handle. It is what a Python expression object holds and what the
// operators read their expression operands from (operand.hpp).
//
// `LockedView<Owner, Project>` is the one form of such a reach: a share of a
// locked `Owner` and a projection to the expression inside it. An expression
// of its own is `LockedView<Expression, Whole>`; a model's objective (the
// live view `model.objective` hands out, which locks the whole model) is
// `LockedView<Model, ObjectiveOf>`; a view into a constraint collection is one
// more projection. ExprContent holds one of them, and every reader and writer
// goes through `read()` / `write()` whichever it is. Each access holds the
// owner's state for one call of `fn` only.

#include <utility>
#include <variant>

#include "engine/core/expression.hpp"
#include "engine/core/model.hpp"
#include "engine/core/rw_state.hpp"
#include "engine/core/shared.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

// `Project` is a stateless functor with a const and a mutable overload.
template <class Owner, class Project>
class LockedView {
public:
    using Handle = Shared<Locked<Owner>>;

    explicit LockedView(Handle owner) : owner_(std::move(owner)) {}

    template <class Fn>
    decltype(auto) read(Fn&& fn) const {
        auto guard = locked().read();
        return fn(Project{}(guard.get()));
    }
    template <class Fn>
    decltype(auto) write(Fn&& fn) const {
        auto guard = locked().write();
        return fn(Project{}(guard.get()));
    }
    // fn(expression, admit) under the write side, where admit(e) throws
    // unless the owner takes `e` into the expression (Project::admit).
    template <class Fn>
    decltype(auto) write_admitting(Fn&& fn) const {
        auto guard = locked().write();
        const Owner& owner = guard.get();
        return fn(Project{}(guard.get()), [&owner](const Expression& e) { Project::admit(owner, e); });
    }
    // Whether both reach one locked object.
    bool same(const LockedView& other) const noexcept { return owner_.same(other.owner_); }
    const Handle& shared() const noexcept { return owner_; }

private:
    Locked<Owner>& locked() const {
        check(static_cast<bool>(owner_), "use of an empty expression content");
        return *owner_;
    }

    Handle owner_;
};

struct Whole {
    const Expression& operator()(const Expression& e) const noexcept { return e; }
    Expression& operator()(Expression& e) const noexcept { return e; }
    // An expression of its own takes what its operations take.
    static void admit(const Expression&, const Expression&) noexcept {}
};

struct ObjectiveOf {
    const Expression& operator()(const Model& m) const noexcept { return m.objective(); }
    Expression& operator()(Model& m) const noexcept { return m.objective_mut(); }
    // The objective takes what the model's stores take. An expression of
    // the model's own handle passes at once while no variable was removed:
    // quicksum into a view asks for every item.
    static void admit(const Model& m, const Expression& e) {
        if (e.env().same_handle(m.environment()) && m.environment().none_removed()) return;
        m.admit(e);
    }
};

using SharedExpression = Shared<Locked<Expression>>;
using SharedModel = Shared<Locked<Model>>;

class ExprContent {
public:
    using Own = LockedView<Expression, Whole>;
    using Objective = LockedView<Model, ObjectiveOf>;

    // A new locked expression of its own, with one share.
    static ExprContent own(Expression expression) {
        return ExprContent(Own(SharedExpression::make(std::in_place, std::move(expression))));
    }
    // Another share of an existing locked expression.
    static ExprContent of_expression(SharedExpression expression) { return ExprContent(Own(std::move(expression))); }
    // The objective of the model behind `model`.
    static ExprContent objective_of(SharedModel model) { return ExprContent(Objective(std::move(model))); }

    template <class Fn>
    decltype(auto) read(Fn&& fn) const {
        return std::visit([&](const auto& view) -> decltype(auto) { return view.read(fn); }, view_);
    }
    template <class Fn>
    decltype(auto) write(Fn&& fn) const {
        return std::visit([&](const auto& view) -> decltype(auto) { return view.write(fn); }, view_);
    }
    template <class Fn>
    decltype(auto) write_admitting(Fn&& fn) const {
        return std::visit([&](const auto& view) -> decltype(auto) { return view.write_admitting(fn); }, view_);
    }

    // An independent copy of the expression (sharing its environment).
    Expression copy_out() const {
        return read([](const Expression& e) { return e; });
    }
    // Whether both contents reach one locked object.
    bool same_object(const ExprContent& other) const noexcept {
        return std::visit(
            [](const auto& a, const auto& b) {
                if constexpr (std::is_same_v<decltype(a), decltype(b)>)
                    return a.same(b);
                else
                    return false;
            },
            view_, other.view_);
    }
    bool is_model_view() const noexcept { return std::holds_alternative<Objective>(view_); }
    // A new share of the object reached: the expression's own, or the model's.
    std::variant<SharedExpression, SharedModel> owner() const {
        return std::visit([](const auto& view) { return std::variant<SharedExpression, SharedModel>(view.shared()); },
                          view_);
    }
    // The expression's own shared block, or null for a view into another object.
    const SharedExpression* own_expression() const noexcept {
        const Own* own = std::get_if<Own>(&view_);
        return own ? &own->shared() : nullptr;
    }
    const SharedModel* model() const noexcept {
        const Objective* objective = std::get_if<Objective>(&view_);
        return objective ? &objective->shared() : nullptr;
    }

private:
    explicit ExprContent(Own view) : view_(std::move(view)) {}
    explicit ExprContent(Objective view) : view_(std::move(view)) {}

    std::variant<Own, Objective> view_;
};

}  // namespace vexa
