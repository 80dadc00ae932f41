// PyExpression: evaluation on a sample, substitution, separation and
// copying into a new environment.

#include <limits>

#include "engine/core/evaluate.hpp"
#include "engine/containers/position_table.hpp"
#include "engine/core/separate.hpp"
#include "engine/core/substitute.hpp"
#include "engine/core/evaluation.hpp"
#include "python/args/union.hpp"
#include "python/expression/bindings.hpp"
#include "python/sol/numpy_lists.hpp"
#include "python/sol/solution.hpp"
#include "python/sol/views.hpp"
#include "python/utils/shell.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

// A sample given as a dict, by variable name; a later key with the same name
// replaces the value of an earlier one. The names sit in one array with an
// open-addressing index, so a sample of a million names costs no allocation
// per name.
class DirectSample {
    // One distinct name with its last assigned value. The hash is stored so the index can get a
    // position's hash through HashAt without hashing the name again.
    struct Entry {
        std::string name;
        std::uint64_t hash;
        double value;
    };

    static std::uint64_t hash_of(std::string_view name) { return std::hash<std::string_view>{}(name); }

    // Gives the index the stored hash of the entry at a position.
    struct HashAt {
        const std::vector<Entry>* entries;
        std::uint64_t operator()(std::uint32_t at) const { return (*entries)[at].hash; }
    };
    // Compares the entry at a position with the probed name, so different names with equal hashes
    // are told apart.
    struct Matches {
        const std::vector<Entry>* entries;
        std::string_view name;
        bool operator()(std::uint32_t at) const { return (*entries)[at].name == name; }
    };

public:
    // Reserves both the vector and the index for the expected count; duplicate names only leave
    // the reservation larger than needed.
    explicit DirectSample(std::size_t capacity) {
        entries_.reserve(capacity);
        index_.reserve(capacity, HashAt{&entries_});
    }

    // A name already present keeps its slot and takes the new value; only a new name grows
    // entries_ and the index.
    void insert_or_assign(std::string name, double value) {
        const std::uint64_t hash = hash_of(name);
        if (std::optional<std::uint32_t> at = index_.find(hash, Matches{&entries_, name})) {
            entries_[*at].value = value;
            return;
        }
        // Positions are 32-bit, so the count must stay below the uint32 maximum before another
        // entry is added.
        check(entries_.size() < std::numeric_limits<std::uint32_t>::max(), "sample too large");
        index_.push(hash, HashAt{&entries_});
        entries_.push_back({std::move(name), hash, value});
    }

    std::optional<double> find(std::string_view name) const {
        std::optional<std::uint32_t> at = index_.find(hash_of(name), Matches{&entries_, name});
        if (!at) return std::nullopt;
        return entries_[*at].value;
    }

private:
    std::vector<Entry> entries_;
    PositionTable index_;
};

using SampleEntries = std::vector<std::pair<VarKey, double>>;

// A row of a solution (a sample view), else a dict keyed by variable.
struct SampleRow {
    SharedSolution solution;
    std::uint64_t row;
};
using SampleIn = std::variant<SampleRow, SampleEntries>;

// Tries a sample view first and then a dict, recording each attempt's message so that a miss
// raises one union error naming both.
SampleIn extract_sample(nb::handle sample) {
    UnionFailure failure("SampleIn", {"Sample", "Dict"});
    if (const PySampleView* view = find<PySampleView>(sample)) {
        // The shared borrow is held only while the solution handle and the row are copied out.
        SharedBorrow borrow(*view);
        return SampleRow{view->solution, view->row};
    }
    try {
        // This call always throws; it only supplies the message for the Sample alternative of the
        // union error.
        raise_cast_error(sample, "PySampleView");
    } catch (nb::python_error& error) {
        failure.record(0, error);
    }
    try {
        // Keys go through extract_var_key and values through extract_float, so a bad key or a bad
        // value also counts as a Dict failure.
        return extract_dict(sample, extract_var_key, extract_float);
    } catch (nb::python_error& error) {
        failure.record(1, error);
    }
    failure.raise();
}

// Variable keys stand for their current names.
DirectSample by_name(SampleEntries entries) {
    // String keys are moved as they are, while variable keys become their name at this moment. A
    // later key with the same name, whether a string or a variable, therefore overwrites the
    // earlier value.
    DirectSample direct(entries.size());
    for (auto& [key, value] : entries) {
        std::string name = std::holds_alternative<std::string>(key) ? std::move(std::get<std::string>(key))
                                                                    : std::get<VarRef>(key).name();
        direct.insert_or_assign(std::move(name), value);
    }
    return direct;
}

using Replacement = std::variant<VarRef, ExprContent>;

Replacement extract_replacement(nb::handle replacement) {
    UnionFailure failure("Replacement", {"Var", "Expr"});
    try {
        return extract_arg<PyVariable>(replacement);
    } catch (nb::python_error& error) {
        failure.record(0, error);
    }
    try {
        return extract_arg<PyExpression>(replacement);
    } catch (nb::python_error& error) {
        failure.record(1, error);
    }
    failure.raise();
}

double evaluate_sample(const PyExpression& self, SampleIn& sample) {
    if (auto* row = std::get_if<SampleRow>(&sample)) {
        // The solution's read side stays held while the expression is evaluated on the given row.
        auto solution = row->solution->read();
        const SampleView view(*solution, static_cast<std::size_t>(row->row));
        return self.content.read([&](const Expression& e) { return evaluate_sample_view(e, view); });
    }
    // On the dict path, each variable of the expression is looked up by name; a name the sample
    // lacks raises VariableNotExisting carrying that name.
    DirectSample direct = by_name(std::move(std::get<SampleEntries>(sample)));
    return self.content.read([&](const Expression& e) {
        return evaluate_by_name(e, [&](std::string_view name) {
            std::optional<double> value = direct.find(name);
            if (!value) throw VexaModelError(ErrorKind::VariableNotExisting, std::string(name));
            return *value;
        });
    });
}

// Evaluates on every row of the solution, taking the solution's read side inside the expression's,
// and returns the values as a NumPy array.
nb::object evaluate(const PyExpression& self, const SharedSolution& sol) {
    std::vector<double> values = self.content.read([&](const Expression& e) {
        auto solution = sol->read();
        return evaluate_rows(e, *solution);
    });
    return numpy_from(values);
}

nb::object substitute(const PyExpression& self, VarRef& var, Replacement& by) {
    // The replacement is copied before the receiver is locked, so an
    // expression may be substituted into itself.
    Expression with = std::holds_alternative<VarRef>(by) ? Expression::from_var(std::get<VarRef>(by))
                                                         : std::get<ExprContent>(by).copy_out();
    return make_expression(self.content.read([&](const Expression& e) { return vexa::substitute(e, var, with); }));
}

// Returns (with, rest) as two new expressions in that order, built from the pair that
// vexa::separate gives.
nb::tuple separate(const PyExpression& self, std::vector<VarRef>& vars) {
    auto [with, rest] = self.content.read([&](const Expression& e) { return vexa::separate(e, vars); });
    return nb::make_tuple(make_expression(std::move(with)), make_expression(std::move(rest)));
}

// Each content is copied out first, so the engine clone works on plain expressions rather than on
// shared contents. All copies are then cloned in one call, and each clone becomes a new
// PyExpression.
nb::list deep_clone_many(std::vector<ExprContent>& contents) {
    std::vector<Expression> copies;
    copies.reserve(contents.size());
    for (const ExprContent& content : contents) copies.push_back(content.copy_out());
    std::vector<const Expression*> pointers;
    // Pointers into copies stay valid because copies was reserved up front and is not modified
    // after this point.
    for (const Expression& copy : copies) pointers.push_back(&copy);
    nb::list result;
    for (Expression& clone : Expression::deep_clone_many(pointers)) result.append(make_expression(std::move(clone)));
    return result;
}

}  // namespace

void bind_expression_fns(ExpressionClass& cls) {
    cls.def(method("evaluate", evaluate, arg<PySolution>("sol")))
        .def(method("evaluate_sample", evaluate_sample, param("sample", extract_sample)))
        .def(method("substitute", substitute, arg<PyVariable>("target"), param("replacement", extract_replacement)))
        .def(method("separate", separate, list_of<PyVariable>("variables")))
        .def(static_method("deep_clone_many", deep_clone_many, list_of<PyExpression>("exprs")));
}

}  // namespace vexa::py
