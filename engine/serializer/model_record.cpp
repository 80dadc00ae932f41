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

using SerModel = ModelRecord<std::string>;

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

SerConstraintCollection<Bytes> collection_record(const ConstraintCollection& collection,
                                                 Bytes (*side)(const Expression&)) {
    SerConstraintCollection<Bytes> r;
    r.lhsides.reserve(collection.size());
    r.rhsides.reserve(collection.size());
    r.comparators.reserve(collection.size());
    r.names.reserve(collection.size());
    for (const ConstraintCollection::Entry& entry : collection) {
        const Constraint& c = entry.constraint;
        r.lhsides.push_back(side(c.lhs()));
        r.rhsides.push_back(c.rhs());
        r.comparators.push_back(comparator_number(c.comparator()));
        r.names.push_back(c.name());
    }
    return r;
}

Bytes encode_collection(const ConstraintCollection& collection) {
    return encode(collection_record(collection, encode_expression));
}

ConstraintCollection decode_collection(ByteView bytes, const ArcEnv& env) {
    SerConstraintCollection<ByteView> r;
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
    for (std::size_t i = 0; i < n; ++i) {
        Expression lhs = decode_expression(r.lhsides[i], env, ExpressionLayout::V0);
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
    const Bytes objective = encode_expression(model.objective());
    const Bytes constraints = encode_collection(model.constraints());
    const Bytes environment = encode_environment(*model.environment().read());
    return encode(SerModel{objective, constraints, environment, model.name(), std::string(to_string(model.sense()))});
}

Model decode_model(ByteView bytes) {
    SerModel r;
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
    model.set_objective(decode_expression(r.objective, env, ExpressionLayout::V0));
    model.set_constraints(decode_collection(r.constraints, env));
    return model;
}

}  // namespace vexa::ser
