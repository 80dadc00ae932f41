// PyConstraintCollection: the content, the class and its iterator.

#include "python/constraint/collection.hpp"

#include "engine/io/constraint_text.hpp"
#include "python/ffi/objects.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// Iterates over a snapshot taken when iteration starts, so later changes to the collection do not
// reach it. position indexes the next item to yield.
struct PyConstraintCollectionIterator : Instance {
    static constexpr ClassId CLASS = ClassId::ConstraintCollectionIterator;
    std::vector<std::pair<std::string, SharedConstraint>> items;
    std::size_t position = 0;
};

// Every entry as (key, a new handle holding a copy), under the read side.
std::vector<std::pair<std::string, SharedConstraint>> snapshot_items(const CollectionContent& content) {
    // Only the copying happens inside the read callback. The new handles are made after read
    // returns.
    auto copies = content.read([](const ConstraintCollection& c) {
        std::vector<std::pair<std::string, Constraint>> out;
        out.reserve(c.size());
        for (const auto& entry : c) out.emplace_back(entry.key, entry.constraint);
        return out;
    });
    std::vector<std::pair<std::string, SharedConstraint>> items;
    items.reserve(copies.size());
    for (auto& [key, constraint] : copies) items.emplace_back(std::move(key), share_constraint(std::move(constraint)));
    return items;
}

std::string printed(const PyConstraintCollection& self) {
    // Formatting happens inside the read callback, so the text matches one consistent state.
    return self.content.read([](const ConstraintCollection& c) {
        std::string out;
        fmt(out, c, FormatOpt::py());
        return out;
    });
}

// Both collections read, the receiver's first (one model may be read twice).
template <class Compare>
bool compare(const CollectionContent& mine, const CollectionContent& theirs, Compare compare_collections) {
    // The receiver's read is still held while the other collection is read. The comparison result
    // passes back out through both callbacks.
    return mine.read([&](const ConstraintCollection& a) {
        return theirs.read([&](const ConstraintCollection& b) { return compare_collections(a, b); });
    });
}

// The (constraint, name) operand of `+=`.
std::optional<std::pair<SharedConstraint, std::string>> try_constraint_name_pair(nb::handle object) {
    PyObject* raw = object.ptr();
    // Only a tuple of exactly two items qualifies. Anything else declines without an error, so +=
    // can try the next form.
    if (!PyTuple_Check(raw) || PyTuple_GET_SIZE(raw) != 2) return std::nullopt;
    std::optional<SharedConstraint> constraint = try_arg<PyConstraint>(nb::handle(PyTuple_GET_ITEM(raw, 0)));
    nb::handle name = PyTuple_GET_ITEM(raw, 1);
    // A name that is no str declines, so extract_text below always sees a str.
    if (!constraint || !PyUnicode_Check(name.ptr())) return std::nullopt;
    return std::make_pair(std::move(*constraint), extract_text(name));
}

nb::object add_assign_operand(nb::handle self_handle, nb::handle operand) {
    // A receiver that is not a constraint collection answers NotImplemented.
    const PyConstraintCollection* receiver = find<PyConstraintCollection>(self_handle);
    if (!receiver) return not_implemented();
    // When the exclusive borrow cannot be taken, the operator answers NotImplemented instead of
    // raising.
    TryBorrow borrow = TryBorrow::exclusive(*receiver);
    if (!borrow) return not_implemented();
    const CollectionContent& content = receiver->content;
    // The forms are tried in order: a single constraint, a (constraint, name) pair, then many
    // constraints. The first match wins.
    if (std::optional<SharedConstraint> constraint = try_arg<PyConstraint>(operand)) {
        guarded([&] { add_constraint_to(content, *constraint, std::nullopt); });
    } else if (auto pair = try_constraint_name_pair(operand)) {
        guarded([&] { add_constraint_to(content, pair->first, std::move(pair->second)); });
    } else if (std::optional<ManyConstraints> many = try_many_constraints(operand)) {
        guarded([&] { add_constraints_to(content, *many, std::monostate{}); });
    } else {
        return not_implemented();
    }
    // The receiver itself is returned, as Python's __iadd__ protocol expects for in-place
    // addition.
    return nb::borrow(self_handle);
}

nb::object get(const PyConstraintCollection& self, std::string& key) {
    // The constraint is copied under the read lock. The Python object is made after the lock is
    // released.
    Constraint copy = self.content.read([&](const ConstraintCollection& c) { return c.get(key); });
    return make_constraint(std::move(copy));
}

nb::object iterate(const PyConstraintCollection& self) {
    // The snapshot is taken at this call and starts at position 0.
    return make_object(PyConstraintCollectionIterator{{}, snapshot_items(self.content), 0});
}

}  // namespace

void bind_collection_iterator(nb::module_& module) {
    auto cls = declare_class<PyConstraintCollectionIterator>();
    cls.def(changing_method("__next__", [](PyConstraintCollectionIterator& self) -> nb::object {
        if (self.position >= self.items.size()) {
            // Past the end stays past the end.
            if (self.position < SIZE_MAX) ++self.position;
            throw nb::stop_iteration();
        }
        // The post-increment advances before the tuple is built. The yielded constraint shares the
        // snapshot's handle.
        auto& [key, constraint] = self.items[self.position++];
        return nb::make_tuple(nb::str(key.data(), key.size()), make_object(PyConstraint{{}, constraint}));
    }));
    // `iter(it)` is `it` itself.
    cls.def("__iter__", [](nb::handle self) {
        // find_or_raise refuses a receiver that is not this iterator class. The borrow is held
        // only until the function returns.
        SharedBorrow borrow(find_or_raise<PyConstraintCollectionIterator>(self));
        return nb::borrow(self);
    });
    finish_class(module, cls);
}

CollectionContent CollectionContent::own(ConstraintCollection collection) {
    return CollectionContent(SharedCollection::make(std::in_place, std::move(collection)));
}

nb::object make_collection(ConstraintCollection collection) {
    return make_object(PyConstraintCollection{{}, CollectionContent::own(std::move(collection))});
}

nb::object make_collection_view(SharedModel model) {
    // Unlike make_collection, the content is built from the model handle instead of owning a
    // collection of its own.
    return make_object(PyConstraintCollection{{}, CollectionContent::of_model(std::move(model))});
}

constexpr const char* ADD_CONSTRAINT_DOC =
    "Add a constraint to the collection.\n\nParameters\n----------\nconstraint : Constraint\n    The constraint to be "
    "added.\nname : str, optional\n    The name of the constraint to be added.";

void bind_collection(nb::module_& module) {
    using Self = const PyConstraintCollection&;
    auto cls = declare_class<PyConstraintCollection>();
    // A constructor call with no arguments gives an empty collection that owns its content.
    cls.def(constructor([] { return PyConstraintCollection{{}, CollectionContent::own(ConstraintCollection())}; }))
        .def(
            changing_method(
                "add_constraint",
                [](PyConstraintCollection& self, const SharedConstraint& constraint, std::optional<std::string>& name) {
                    // nullable_param turns None into an absent name, and any other value must be a
                    // str.
                    return add_constraint_to(self.content, constraint, std::move(name));
                },
                arg<PyConstraint>("constr"), nullable_param("name", &extract_text)),
            ADD_CONSTRAINT_DOC)
        .def(changing_method(
            "add_constraints",
            [](PyConstraintCollection& self, ManyConstraints& many, ManyNames& names) {
                // The names add_constraints_to returns are handed back as a Python list of str.
                return string_list(add_constraints_to(self.content, many, names));
            },
            param("constraints", &extract_many_constraints), param("name", &extract_many_names)))
        .def("__iadd__", add_assign_operand, positional())
        .def(changing_method(
            "__setitem__",
            [](PyConstraintCollection& self, std::string& key, const SharedConstraint& constraint) {
                // The copy is taken before the write callback runs, so the argument is not read
                // while the collection is being written.
                Constraint copy = copy_constraint(constraint);
                self.content.write([&](auto& target) { target.set_constraint(key, std::move(copy)); });
            },
            text("key"), arg<PyConstraint>("constr")))
        .def(
            "__delitem__",
            [](nb::handle self, nb::handle) {
                // The receiver is checked first, so a wrong self gets the usual type error rather
                // than NotImplementedError.
                find_or_raise<PyConstraintCollection>(self);
                raise(PyExc_NotImplementedError, "can't delete item");
            },
            param("key"))
        .def(changing_method(
            "remove",
            [](PyConstraintCollection& self, std::string& key) {
                self.content.write([&](auto& target) { target.remove_constraint(key); });
            },
            text("key")))
        .def(method("get", get, text("key")))
        .def(method("__getitem__", get, text("key")))
        // By name, as a mapping answers: a key that is no str is not there.
        .def(method(
            "__contains__",
            [](Self self, const std::optional<std::string>& key) {
                // try_text gives nothing for a key that is no str, so such a key answers False
                // without raising. The short-circuit then skips the read altogether.
                return key && self.content.read([&](const ConstraintCollection& c) { return c.contains(*key); });
            },
            param("key", &try_text)))
        .def(
            method("__len__",
                   [](Self self) { return self.content.read([](const ConstraintCollection& c) { return c.size(); }); }))
        .def(method("__iter__", iterate))
        .def(method("items", iterate))
        .def(method("ctypes",
                    [](Self self) {
                        std::vector<Comparator> found =
                            self.content.read([](const ConstraintCollection& c) { return c.ctypes(); });
                        nb::list out;
                        for (Comparator c : found) out.append(to_python(c));
                        return out;
                    }))
        .def(method(
            "equal_contents",
            [](Self self, const CollectionContent& other) {
                return compare(self.content, other, [](const ConstraintCollection& a, const ConstraintCollection& b) {
                    return a.equal_contents(b);
                });
            },
            arg<PyConstraintCollection>("other")))
        .def(operator_method(
            "__eq__",
            [](Self self, const CollectionContent& other) {
                // An operand that is not a collection is declined by try_arg rather than raising.
                return compare(self.content, other,
                               [](const ConstraintCollection& a, const ConstraintCollection& b) { return a.eq(b); });
            },
            operand("other", &try_arg<PyConstraintCollection>)))
        .def("__ne__", &not_equal<PyConstraintCollection>, positional())
        .def(method("__str__", printed));
    bind_collection_stored(cls);
    bind_capsules(cls);
    finish_class(module, cls);
}

}  // namespace vexa::py
