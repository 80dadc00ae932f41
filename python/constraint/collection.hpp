#pragma once
// PyConstraintCollection and its content: a collection of its own, or a live
// view of a model's constraints that locks the whole model.
//
// Every read hands out copies and every addition stores copies: a
// PyConstraint never shares its lock or its terms with an entry.

#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/core/constraint_collection.hpp"
#include "python/constraint/constraint.hpp"
#include "python/model/model.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

using SharedCollection = Shared<Locked<ConstraintCollection>>;

class CollectionContent {
public:
    // A new locked collection of its own, with one share.
    static CollectionContent own(ConstraintCollection collection);
    // Another share of an existing locked collection.
    static CollectionContent of_collection(SharedCollection own) { return CollectionContent(std::move(own)); }
    // The constraints of the model behind `model`.
    static CollectionContent of_model(SharedModel model) { return CollectionContent(std::move(model)); }

    template <class Fn>
    decltype(auto) read(Fn&& fn) const {
        return std::visit(
            [&](const auto& owner) -> decltype(auto) {
                check(static_cast<bool>(owner), "use of an empty constraint collection content");
                auto guard = owner->read();
                return fn(project(guard.get()));
            },
            owner_);
    }
    // fn(target) under the write side, where the target is the collection,
    // or the model itself: a model takes constraints only through its own
    // stores (which have the collection's names), never through its
    // collection directly.
    template <class Fn>
    decltype(auto) write(Fn&& fn) const {
        return std::visit([&](const auto& owner) -> decltype(auto) { return write_of(owner, fn); }, owner_);
    }
    // The write side of `owner`, a locked collection or a model, without a
    // content around it (a model's own members).
    template <class Owner, class Fn>
    static decltype(auto) write_of(const Owner& owner, Fn&& fn) {
        check(static_cast<bool>(owner), "use of an empty constraint collection content");
        auto guard = owner->write();
        return fn(guard.get());
    }

    // A copy of the collection, under the read side.
    ConstraintCollection copy_out() const {
        return read([](const ConstraintCollection& c) { return c; });
    }
    bool is_model_view() const noexcept { return std::holds_alternative<SharedModel>(owner_); }
    const std::variant<SharedCollection, SharedModel>& owner() const noexcept { return owner_; }

private:
    explicit CollectionContent(SharedCollection own) : owner_(std::move(own)) {}
    explicit CollectionContent(SharedModel model) : owner_(std::move(model)) {}

    static const ConstraintCollection& project(const ConstraintCollection& c) { return c; }
    static const ConstraintCollection& project(const Model& m) { return m.constraints(); }

    std::variant<SharedCollection, SharedModel> owner_;
};

struct PyConstraintCollection : Instance {
    static constexpr ClassId CLASS = ClassId::ConstraintCollection;
    CollectionContent content;
    const CollectionContent& arg_value() const { return content; }
};

// A new PyConstraintCollection holding `collection` (or viewing `model`).
nb::object make_collection(ConstraintCollection collection);
nb::object make_collection_view(SharedModel model);

// Many constraints given at once, as their argument forms were recognised
// (before any lock is taken). A collection given as such is copied at once.
struct ManyConstraints {
    // One item: a constraint (a share of its handle) and the name it came
    // with in an (name, constraint) or (constraint, name) pair.
    struct Item {
        SharedConstraint constraint;
        std::optional<std::string> own_name;
    };
    enum class Form { Array, Collection, List, Tagged } form;
    std::vector<Item> items;                         // List and Tagged
    nb::object array;                                // Array: the 1-D object array
    std::optional<ConstraintCollection> collection;  // Collection: the copy
};
// The names argument: none, one name, or a sequence of names.
using ManyNames = std::variant<std::monostate, std::string, std::vector<std::string>>;

ManyConstraints extract_many_constraints(nb::handle object);
// None, a str, or a sequence of str.
ManyNames extract_many_names(nb::handle object);
// Whether `object` fits one of the many-constraints forms, without errors.
std::optional<ManyConstraints> try_many_constraints(nb::handle object);

// Everything that can fail before the target is touched: the names/form
// check and, for arrays, the conversion of every item.
struct PreparedMany {
    NamedConstraints items;
    std::optional<ConstraintCollection> collection;
    std::optional<std::string> prefix;
};
PreparedMany prepare_many(ManyConstraints& many, const ManyNames& names);
// Adds the prepared constraints in order to a ConstraintCollection or a
// Model (Model::add_constraints and add_collection); the first failure is
// thrown, the constraints added before it stay. Returns the keys.
template <class Target>
std::vector<std::string> add_prepared(Target& target, PreparedMany prepared) {
    if (prepared.collection) return target.add_collection(std::move(*prepared.collection), prepared.prefix);
    return target.add_constraints(std::move(prepared.items));
}

// `add_constraint` and `add_constraints` of collections and of models, given
// the constraints' owner: a collection's content, or a model. The constraint
// is copied, and many are prepared, before the owner's write side is taken.
// They give the keys.
template <class Owner, class Fn>
decltype(auto) write_constraints(const Owner& owner, Fn&& fn) {
    if constexpr (std::is_same_v<Owner, CollectionContent>)
        return owner.write(fn);
    else
        return CollectionContent::write_of(owner, fn);
}
template <class Owner>
std::string add_constraint_to(const Owner& owner, const SharedConstraint& constraint, std::optional<std::string> name) {
    Constraint copy = copy_constraint(constraint);
    return write_constraints(owner,
                             [&](auto& target) { return target.add_constraint(std::move(copy), std::move(name)); });
}
template <class Owner>
std::vector<std::string> add_constraints_to(const Owner& owner, ManyConstraints& many, const ManyNames& names) {
    PreparedMany prepared = prepare_many(many, names);
    return write_constraints(owner, [&](auto& target) { return add_prepared(target, std::move(prepared)); });
}

void bind_collection(nb::module_& module);
// encode/serialize and decode/deserialize (stored.cpp).
void bind_collection_stored(nb::class_<PyConstraintCollection>& cls);
void bind_collection_iterator(nb::module_& module);

}  // namespace vexa::py
