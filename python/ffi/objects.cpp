#include "python/ffi/objects.hpp"

#include <variant>

#include "python/bounds/bounds.hpp"
#include "python/constraint/collection.hpp"
#include "python/constraint/constraint.hpp"
#include "python/environment/environment.hpp"
#include "python/expression/content.hpp"
#include "python/ffi/capsule.hpp"
#include "python/model/model.hpp"
#include "python/sol/solution.hpp"
#include "python/utils/shell.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

auto capsule_param() { return param("capsule", &extract_capsule); }

// The pair of members for a class that holds one share under one name:
// `share` reads the receiver's share, `wrap` builds the object from one.
template <class T, class Share, class Wrap>
void bind_single(nb::class_<T>& cls, const char* name, Share share, Wrap wrap) {
    using Block = std::decay_t<decltype(share(std::declval<const T&>()))>;
    // Block is the type share returns, for example SharedBounds for PyBounds. _from_capsule
    // rebuilds that same type, so both directions use one share type under one name.
    cls.def(method("_to_capsule", [name, share](const T& self) { return new_object_capsule(share(self), name); }))
        .def(static_method(
            "_from_capsule",
            [name, wrap](nb::handle capsule) {
                // share_from_capsule raises ValueError for a capsule under any other name before a
                // share is taken.
                Block block = share_from_capsule<Block>(capsule, name);
                return make_object(wrap(std::move(block)));
            },
            capsule_param()));
}

[[noreturn]] void raise_unexpected_capsule() { raise(PyExc_ValueError, "input is an unexpected capsule type."); }

// Content with two forms (its own object, or a model's view): the form
// chooses both the share and the name.
template <class Own>
nb::object content_capsule(const std::variant<Own, SharedModel>& owner, const char* own_name, const char* view_name) {
    // An owned object goes under own_name and a model under view_name, so the name alone tells a
    // reader which form it holds.
    if (const Own* own = std::get_if<Own>(&owner)) return new_object_capsule(*own, own_name);
    return new_object_capsule(std::get<SharedModel>(owner), view_name);
}

// The form is the first of the two names the capsule bears.
template <class Own, class Content>
Content content_from_capsule(nb::handle capsule, const char* own_name, const char* view_name, Content (*of_own)(Own),
                             Content (*of_model)(SharedModel)) {
    // The own name is tried first. try_capsule_block gives null with no error set, so a mismatch
    // falls through to the view name. A capsule under neither name raises ValueError.
    if (void* block = try_capsule_block(capsule, own_name)) return of_own(Own::share(block));
    if (void* block = try_capsule_block(capsule, view_name)) return of_model(SharedModel::share(block));
    raise_unexpected_capsule();
}

}  // namespace

void bind_capsules(nb::class_<PyBounds>& cls) {
    bind_single(
        cls, capsule_name::BOUNDS, [](const PyBounds& self) { return self.content; },
        [](SharedBounds block) { return PyBounds{{}, std::move(block)}; });
}

void bind_capsules(nb::class_<PyEnvironment>& cls) {
    bind_single(
        cls, capsule_name::ENVIRONMENT, [](const PyEnvironment& self) { return self.env.handle(); },
        [](ArcEnv::Handle block) { return PyEnvironment{{}, ArcEnv(std::move(block))}; });
}

void bind_capsules(nb::class_<PyConstraint>& cls) {
    bind_single(
        cls, capsule_name::CONSTRAINT, [](const PyConstraint& self) { return self.constraint; },
        [](SharedConstraint block) { return PyConstraint{{}, std::move(block)}; });
}

void bind_capsules(nb::class_<PySolution>& cls) {
    bind_single(
        cls, capsule_name::SOLUTION, [](const PySolution& self) { return self.solution; },
        [](SharedSolution block) { return PySolution{{}, std::move(block)}; });
}

void bind_capsules(nb::class_<PyVariable>& cls) {
    cls.def(method("_to_capsule",
                   [](const PyVariable& self) {
                       // Only the environment's handle goes into the capsule; the variable id sits
                       // beside it in a plain (id, capsule) tuple.
                       nb::object capsule = new_object_capsule(self.var.env().handle(), capsule_name::VARIABLE_ENV);
                       return nb::make_tuple(self.var.id(), capsule);
                   }))
        .def(static_method(
            "_from_capsule",
            [](IdCapsulePair& pair) {
                // A capsule not named VARIABLE_ENV raises here, before any variable is built.
                auto env = share_from_capsule<ArcEnv::Handle>(pair.capsule, capsule_name::VARIABLE_ENV);
                // The id is taken as it comes; the environment is not asked.
                return make_object(PyVariable{{}, VarRef(ArcEnv(std::move(env)), pair.id)});
            },
            param("capsule", &extract_id_capsule_pair)));
}

void bind_capsules(nb::class_<PyExpression>& cls) {
    using namespace capsule_name;
    cls.def(method("_to_capsule",
                   [](const PyExpression& self) {
                       // owner() picks the name: an expression of its own goes under EXPRESSION,
                       // while a model's objective goes under EXPRESSION_VIEW with a share of the
                       // model.
                       return content_capsule(self.content.owner(), EXPRESSION, EXPRESSION_VIEW);
                   }))
        .def(static_method(
            "_from_capsule",
            [](nb::handle capsule) {
                // A view capsule is rebuilt through ExprContent::objective_of from a new share of
                // the model, and an own capsule through ExprContent::of_expression.
                return make_object(
                    PyExpression{{},
                                 content_from_capsule(capsule, EXPRESSION, EXPRESSION_VIEW, &ExprContent::of_expression,
                                                      &ExprContent::objective_of)});
            },
            capsule_param()));
}

void bind_capsules(nb::class_<PyConstraintCollection>& cls) {
    using namespace capsule_name;
    cls.def(method("_to_capsule",
                   [](const PyConstraintCollection& self) {
                       return content_capsule(self.content.owner(), COLLECTION, COLLECTION_VIEW);
                   }))
        .def(static_method(
            "_from_capsule",
            [](nb::handle capsule) {
                return make_object(PyConstraintCollection{
                    {},
                    content_from_capsule(capsule, COLLECTION, COLLECTION_VIEW, &CollectionContent::of_collection,
                                         &CollectionContent::of_model)});
            },
            capsule_param()));
}

void bind_capsules(nb::class_<PyModel>& cls) {
    using namespace capsule_name;
    cls.def(method("_to_capsule",
                   [](const PyModel& self) {
                       // The model capsule first; should the metadata capsule
                       // fail, the model capsule goes at once with its share.
                       nb::object model = new_object_capsule(self.model, MODEL);
                       nb::object metadata = new_object_capsule(self.metadata, METADATA);
                       // Metadata comes first and the model second, the order _from_capsule reads
                       // as pair.first and pair.second.
                       return nb::make_tuple(metadata, model);
                   }))
        .def(static_method(
            "_from_capsule",
            [](CapsulePair& pair) {
                // Both names are checked before any share is taken.
                void* model = capsule_block(pair.second, MODEL);
                void* metadata = capsule_block(pair.first, METADATA);
                // Each share() takes one new share of its block, so the capsules keep their own
                // shares and stay usable after this call.
                return make_object(PyModel{{}, SharedModel::share(model), SharedMetadata::share(metadata)});
            },
            param("capsule", &extract_capsule_pair)));
}

}  // namespace vexa::py
