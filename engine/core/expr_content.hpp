#pragma once
// ExprContent: an expression behind a reader-writer state, reached through a
// shared handle. It is what a Python expression object holds and what an
// operator reads its expression operands from.
//
// `LockedView<Owner, Project>` is the one form: a share of a locked `Owner`
// and a projection to the expression inside it (a functor with a const and a
// mutable overload). An expression of its own is
// `LockedView<Expression, Whole>`; a model's objective or one constraint of a
// collection is the same template over the model or the collection, so every
// reader and writer goes through `read()` / `write()` whichever it is. Each
// access holds the owner's state for one call of `fn` only.

#include <utility>

#include "engine/core/expression.hpp"
#include "engine/core/rw_state.hpp"
#include "engine/core/shared.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

template <class Owner, class Project>
class LockedView {
public:
    using Handle = Shared<Locked<Owner>>;

    LockedView(Handle owner, Project project = {}) : owner_(std::move(owner)), project_(std::move(project)) {}

    template <class Fn>
    decltype(auto) read(Fn&& fn) const {
        auto guard = locked().read();
        return fn(project_(guard.get()));
    }
    template <class Fn>
    decltype(auto) write(Fn&& fn) const {
        auto guard = locked().write();
        return fn(project_(guard.get()));
    }

    // An independent copy of the expression (sharing its environment).
    Expression copy_out() const {
        return read([](const Expression& e) { return e; });
    }
    // Whether both reach one locked object.
    bool same_object(const LockedView& other) const noexcept { return owner_.same(other.owner_); }

    const Handle& shared() const noexcept { return owner_; }

private:
    Locked<Owner>& locked() const {
        check(static_cast<bool>(owner_), "use of an empty expression content");
        return *owner_;
    }

    Handle owner_;
    [[no_unique_address]] Project project_;
};

// The projection of an expression that is its own owner.
struct Whole {
    const Expression& operator()(const Expression& e) const noexcept { return e; }
    Expression& operator()(Expression& e) const noexcept { return e; }
};

class ExprContent : public LockedView<Expression, Whole> {
public:
    using LockedView::LockedView;
    // A new locked expression of its own, with one share.
    static ExprContent own(Expression expression) {
        return ExprContent(Handle::make(std::in_place, std::move(expression)));
    }
};

using SharedExpression = ExprContent::Handle;

}  // namespace vexa
