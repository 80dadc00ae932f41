#include "engine/serializer/model_record.hpp"

#include <algorithm>

#include "engine/error/error.hpp"
#include "engine/serializer/environment_record.hpp"
#include "engine/serializer/expression_record.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa::ser {
namespace {

// A name that stands for "no name given" in stored collections.
constexpr std::string_view NO_NAME = "<NN>";

Comparator comparator_of(std::uint32_t number) {
    switch (number) {
    case 0: return Comparator::Le;
    case 1: return Comparator::Eq;
    case 2: return Comparator::Ge;
    default: raise_fault("undefined comparator '" + decimal(number) + "'");
    }
}

// A collection record as its fields arrive: each left side built as it
// comes, up to the first that fails (no constraint after it is ever built),
// the other lists as read. The constraints are built at the end, in order,
// each left side's failure reported in its turn.
class CollectionFields {
public:
    explicit CollectionFields(ExpressionLayout nested) : nested_(nested) {}

    void operator()(Field& f) {
        switch (f.tag) {
        case 1: lhs(f); break;
        case 2: f.append("rhsides", rhsides_); break;
        case 3: f.append("comparators", comparators_); break;
        case 4: f.append("names", names_); break;
        default: f.skip();
        }
    }

    // The constraints up to the shortest list, their left sides in `env`.
    ConstraintCollection build(const ArcEnv& env) {
        const std::size_t n = std::min({lhs_count_, rhsides_.size(), comparators_.size(), names_.size()});
        ConstraintCollection collection;
        collection.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (i == lhsides_.size()) lhs_failure_->get();
            Expression lhs = std::move(lhsides_[i]).into(env);
            const Comparator comparator = comparator_of(comparators_[i]);
            std::optional<std::string> name;
            if (names_[i] != NO_NAME) name = std::move(names_[i]);
            std::optional<Constraint> constraint;
            try {
                constraint.emplace(std::move(lhs), comparator, rhsides_[i], std::move(name));
            } catch (const VexaModelError& error) {
                raise_fault(error.debug());
            }
            std::string key = constraint->name();
            collection.put(std::move(key), std::move(*constraint));
        }
        return collection;
    }

private:
    void lhs(Field& f) {
        ++lhs_count_;
        if (lhs_failure_) return f.ignore("lhsides");
        Pending<ExpressionTerms> read = read_nested_expression(f, "lhsides", nested_, scratch_);
        if (read.failed())
            lhs_failure_.emplace(std::move(read));
        else
            lhsides_.push_back(std::move(read.get()));
    }

    ExpressionLayout nested_;
    // One record read after another into the same lists.
    SerExpression scratch_;
    std::size_t lhs_count_ = 0;
    std::vector<ExpressionTerms> lhsides_;
    std::optional<Pending<ExpressionTerms>> lhs_failure_;
    std::vector<double> rhsides_;
    std::vector<std::uint32_t> comparators_;
    std::vector<std::string> names_;
};

}  // namespace

std::uint32_t comparator_number(Comparator comparator) noexcept {
    switch (comparator) {
    case Comparator::Le: return 0;
    case Comparator::Eq: return 1;
    case Comparator::Ge: return 2;
    }
    return 0;
}

Sense read_sense(std::string_view text) {
    const std::optional<Sense> sense = parse_sense(text);
    if (!sense) throw VexaModelError(ErrorKind::Decoding, "Matching variant not found");
    return *sense;
}

NestedExpressions::NestedExpressions(RecordKind kind, const Expression* objective,
                                     const ConstraintCollection& constraints)
    : objective_records_(kind), records_(kind), objective_(objective), constraints_(constraints) {
    sizes_.reserve(constraints.size() + (objective ? 1 : 0));
    num_vars_.reserve(sizes_.capacity());
    std::vector<std::uint64_t> sparse;
    sparse.reserve(sizes_.capacity());
    // A model's environment is written (or hashed) whole with it: walking it
    // once for its inverted binaries costs no more.
    if (objective) counter_.learn(objective->env());
    std::uint64_t specified_total = 0;
    std::uint64_t sparse_total = 0;
    auto measure = [&](ExpressionRecords& records, const Expression& e) {
        const ExpressionRecords::Sizes sizes = records.sizes(e, counter_);
        sizes_.push_back(sizes.specified);
        sparse.push_back(sizes.sparse);
        num_vars_.push_back(sizes.num_vars);
        // The specified total only decides the form: past 2^64 it is large
        // enough to stay there.
        if (__builtin_add_overflow(specified_total, sizes.specified, &specified_total)) specified_total = UINT64_MAX;
        sparse_total += sizes.sparse;
    };
    if (objective) measure(objective_records_, *objective);
    // One walk over the constraints sizes them all and keeps their numbers
    // for writing: a large collection does not fit the caches, and every
    // further walk over it costs a trip through memory.
    const std::uint64_t n = constraints.size();
    rhs_.reserve(n);
    comparators_.reserve(n);
    std::uint64_t names_size = 0;
    for (const ConstraintCollection::Entry& entry : constraints) {
        const Constraint& constraint = entry.constraint;
        measure(records_, constraint.lhs());
        rhs_.push_back(constraint.rhs());
        comparators_.push_back(static_cast<std::uint8_t>(comparator_number(constraint.comparator())));
        names_size += element_size(constraint.name().size());
    }
    form_ = choose_form(specified_total, sparse_total);
    if (form_ == ExpressionForm::Sparse) sizes_ = std::move(sparse);

    const std::size_t first = objective ? 1 : 0;
    // rhsides; comparators, one byte each
    std::uint64_t size = field_size(8 * n) + field_size(n) + names_size;
    for (std::size_t i = first; i < sizes_.size(); ++i) size += element_size(sizes_[i]);
    collection_size_ = size;
}

namespace {

// A nested record of `size` bytes (not zero), its key and length first.
void write_nested(WireWriter& w, std::uint32_t tag, ExpressionRecords& records, const Expression& e,
                  ExpressionForm form, std::uint64_t size, std::uint32_t num_vars) {
    w.length_prefix(tag, size);
    const std::uint64_t start = w.written();
    records.write(w, e, form, num_vars);
    check(w.written() - start == size, "nested record writer and sizer disagree");
}

}  // namespace

void NestedExpressions::write_objective(WireWriter& w, std::uint32_t tag) {
    check(objective_ != nullptr, "a collection record has no objective");
    if (sizes_.front() != 0)
        write_nested(w, tag, objective_records_, *objective_, form_, sizes_.front(), num_vars_.front());
}

void NestedExpressions::write_collection(WireWriter& w) {
    const std::uint64_t start = w.written();
    std::size_t i = objective_ ? 1 : 0;
    for (const ConstraintCollection::Entry& entry : constraints_) {
        const std::uint64_t size = sizes_[i];
        if (size == 0)
            w.length_prefix(1, 0);
        else
            write_nested(w, 1, records_, entry.constraint.lhs(), form_, size, num_vars_[i]);
        ++i;
    }
    w.packed_doubles(2, rhs_);
    w.packed_varints(3, std::span<const std::uint8_t>(comparators_));
    for (const ConstraintCollection::Entry& entry : constraints_) w.element(4, view_of(entry.constraint.name()));
    check(w.written() - start == collection_size_, "collection record writer and sizer disagree");
}

std::uint64_t ModelFields::size() const {
    return field_size(nested.objective_size()) + field_size(nested.collection_size()) + field_size(environment.size()) +
           field_size(name.size()) + field_size(sense.size());
}

void ModelFields::write(WireWriter& w) {
    nested.write_objective(w, 1);
    if (nested.collection_size() != 0) {
        w.length_prefix(2, nested.collection_size());
        nested.write_collection(w);
    }
    w.bytes(3, environment);
    w.string(4, name);
    w.string(5, sense);
}

Version version_of_form(ExpressionForm form) noexcept {
    return form == ExpressionForm::Sparse ? Version::V2 : Version::V0;
}

namespace {

Bytes written(std::uint64_t size, const std::function<void(WireWriter&)>& write) {
    WireWriter w(size);
    write(w);
    return w.finish();
}

ModelFields model_fields(const Model& model) {
    return ModelFields{NestedExpressions(RecordKind::Stored, &model.objective(), model.constraints()),
                       encode_environment(*model.environment().read()), model.name(), to_string(model.sense())};
}

}  // namespace

Bytes encode_collection(const ConstraintCollection& collection) {
    NestedExpressions nested(RecordKind::Stored, nullptr, collection);
    return written(nested.collection_size(), [&](WireWriter& w) { nested.write_collection(w); });
}

Bytes store_collection(const ConstraintCollection& collection, bool compress, std::optional<int> level) {
    NestedExpressions nested(RecordKind::Stored, nullptr, collection);
    return seal_stream(nested.collection_size(), version_of_form(nested.form()), compress, level,
                       [&](WireWriter& w) { nested.write_collection(w); });
}

ConstraintCollection decode_collection(ByteView bytes, const ArcEnv& env, ExpressionLayout nested) {
    WireReader reader(bytes);
    return decode_collection(reader, env, nested);
}

ConstraintCollection decode_collection(WireReader& reader, const ArcEnv& env, ExpressionLayout nested) {
    CollectionFields fields(nested);
    decode_record([&] { reader.read("SerConstraintCollection", fields); });
    return fields.build(env);
}

Bytes encode_model(const Model& model) {
    ModelFields fields = model_fields(model);
    return written(fields.size(), [&](WireWriter& w) { fields.write(w); });
}

Bytes store_model(const Model& model, bool compress, std::optional<int> level) {
    ModelFields fields = model_fields(model);
    return seal_stream(fields.size(), version_of_form(fields.nested.form()), compress, level,
                       [&](WireWriter& w) { fields.write(w); });
}

Model decode_model(ByteView bytes, ExpressionLayout nested) {
    WireReader reader(bytes);
    return decode_model(reader, nested);
}

Model decode_model(WireReader& reader, ExpressionLayout nested) {
    // Each part is read as it arrives and judged in the order of the steps
    // below, whatever order the fields came in. The expressions wait for
    // their environment as terms: the writer puts the environment last.
    SerExpression scratch;
    Pending<ExpressionTerms> objective{ExpressionTerms()};
    Pending<CollectionFields> constraints{CollectionFields(nested)};
    Pending<SerEnvironment> environment{SerEnvironment()};
    std::string name;
    std::string sense;
    decode_record([&] {
        reader.read("SerModel", [&](Field& f) {
            switch (f.tag) {
            case 1: objective = read_nested_expression(f, "objective", nested, scratch); break;
            case 2:
                constraints = read_nested(f, "constraints", "SerConstraintCollection", CollectionFields(nested),
                                          [](CollectionFields& c, Field& g) { c(g); });
                break;
            case 3: environment = read_nested_environment(f, "environment"); break;
            case 4: name = f.string("name"); break;
            case 5: sense = f.string("sense"); break;
            default: f.skip();
            }
        });
    });
    const Sense read = read_sense(sense);
    ArcEnv env(environment.get().extract());
    Model model(std::move(name), read, env);
    model.set_objective(std::move(objective.get()).into(env));
    model.set_constraints(constraints.get().build(env));
    return model;
}

}  // namespace vexa::ser
