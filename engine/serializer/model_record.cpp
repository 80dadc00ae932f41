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

// The fields of the two records as read; the nested records stay views into
// the input until each is decoded.
struct ReadCollection {
    std::vector<ByteView> lhsides;
    std::vector<double> rhsides;
    std::vector<std::uint32_t> comparators;
    std::vector<std::string> names;
};

struct ReadModel {
    ByteView objective;
    ByteView constraints;
    ByteView environment;
    std::string name;
    std::string sense;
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
    ReadCollection r;
    decode_record([&] {
        parse_message(bytes, "SerConstraintCollection", [&](Field& f) {
            switch (f.tag) {
            case 1: f.append("lhsides", r.lhsides); break;
            case 2: f.append("rhsides", r.rhsides); break;
            case 3: f.append("comparators", r.comparators); break;
            case 4: f.append("names", r.names); break;
            default: f.skip();
            }
        });
    });
    const std::size_t n = std::min({r.lhsides.size(), r.rhsides.size(), r.comparators.size(), r.names.size()});
    ConstraintCollection collection;
    collection.reserve(n);
    // One record read after another into the same lists.
    SerExpression scratch;
    for (std::size_t i = 0; i < n; ++i) {
        Expression lhs = decode_expression(r.lhsides[i], env, nested, scratch);
        const Comparator comparator = comparator_of(r.comparators[i]);
        std::optional<std::string> name;
        if (r.names[i] != NO_NAME) name = std::move(r.names[i]);
        std::optional<Constraint> constraint;
        try {
            constraint.emplace(std::move(lhs), comparator, r.rhsides[i], std::move(name));
        } catch (const VexaModelError& error) {
            raise_fault(error.debug());
        }
        std::string key = constraint->name();
        collection.put(std::move(key), std::move(*constraint));
    }
    return collection;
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
    ReadModel r;
    decode_record([&] {
        parse_message(bytes, "SerModel", [&](Field& f) {
            switch (f.tag) {
            case 1: r.objective = f.bytes("objective"); break;
            case 2: r.constraints = f.bytes("constraints"); break;
            case 3: r.environment = f.bytes("environment"); break;
            case 4: r.name = f.string("name"); break;
            case 5: r.sense = f.string("sense"); break;
            default: f.skip();
            }
        });
    });
    const Sense sense = read_sense(r.sense);
    ArcEnv env(decode_environment(r.environment, Version::V0));
    Model model(std::move(r.name), sense, env);
    model.set_objective(decode_expression(r.objective, env, nested));
    model.set_constraints(decode_collection(r.constraints, env, nested));
    return model;
}

}  // namespace vexa::ser
