#include "engine/transform/integer_to_binary.hpp"

#include <bit>
#include <string>

#include "engine/core/environment.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/substitute.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// Coefficients are doubles in the model, so ranges stay below 2^53, where
// every whole number and every sum of the weights is exact.
constexpr std::uint64_t RANGE_LIMIT = std::uint64_t{1} << 53;

VexaModelError integer_error(const std::string& name, std::string_view problem) {
    std::string message = "Integer variable '";
    message += name;
    message += "' ";
    message += problem;
    return VexaModelError(ErrorKind::Internal, std::move(message));
}

// A bound as a signed 64-bit whole number; refused outside that range (the
// environment keeps integer bounds whole, so no fraction is lost).
std::int64_t whole_bound(const std::string& name, double value) {
    if (!fits_int64(value) || value != static_cast<double>(static_cast<std::int64_t>(value)))
        throw integer_error(name, "has a bound outside the signed 64-bit range for this pass.");
    return static_cast<std::int64_t>(value);
}

struct Encoding {
    std::int64_t offset;
    std::uint64_t range;
};

Encoding encoding_of(const std::string& name, const Bounds& bounds) {
    const bool lower = bounds.lower.is_bounded();
    const bool upper = bounds.upper.is_bounded();
    if (!lower || !upper) {
        std::string message = "Integer variable '" + name + "' cannot be unbounded at ";
        message += !lower && !upper ? "lower and upper" : !lower ? "lower" : "upper";
        message += " for this pass.";
        throw VexaModelError(ErrorKind::Internal, std::move(message));
    }
    // The bounds are range-checked before any conversion.
    const std::int64_t low = whole_bound(name, bounds.lower.value());
    const std::int64_t high = whole_bound(name, bounds.upper.value());
    if (low > high) throw integer_error(name, "has a lower bound above its upper bound.");
    std::int64_t range = 0;
    if (__builtin_sub_overflow(high, low, &range) || static_cast<std::uint64_t>(range) >= RANGE_LIMIT)
        throw integer_error(name, "has a range of 2^53 or more, too large for this pass.");
    return {low, static_cast<std::uint64_t>(range)};
}

}  // namespace

std::vector<std::uint64_t> binary_encoding(std::uint64_t range) {
    check(range >= 1 && range < RANGE_LIMIT, "binary encoding of a range out of bounds");
    const int k = static_cast<int>(std::bit_width(range));
    std::vector<std::uint64_t> weights;
    weights.reserve(static_cast<std::size_t>(k));
    for (int i = 0; i + 1 < k; ++i) weights.push_back(std::uint64_t{1} << i);
    weights.push_back(range - (std::uint64_t{1} << (k - 1)) + 1);
    return weights;
}

TransformationOutcome IntegerToBinaryPass::run(Model model, const AnalysisCache&) const {
    model.require_held_ids();
    const ArcEnv& env = model.environment();
    // Every integer variable registered before the run, used or not, read
    // under one lock; the binaries added below are not visited.
    struct Integer {
        VarId id;
        std::string name;
        Bounds bounds;
    };
    std::vector<Integer> integers;
    {
        const auto reading = env.read();
        for (const Environment::Entry& entry : reading->entries())
            if (entry.variable.vtype == Vtype::Integer)
                integers.push_back({entry.id, entry.variable.name.str(), entry.variable.bounds});
    }

    IntegerToBinaryInfo record;
    record.varmap.reserve(integers.size());
    record.offsetmap.reserve(integers.size());
    Replacements replacements;
    for (const Integer& integer : integers) {
        const Encoding encoding = encoding_of(integer.name, integer.bounds);

        Expression replacement(env, static_cast<double>(encoding.offset));
        NameMap<std::uint64_t> weights;
        if (encoding.range > 0) {
            const std::string base = integer.name + "_b";
            const std::vector<std::uint64_t> coefficients = binary_encoding(encoding.range);
            weights.reserve(coefficients.size());
            // One write side for the binaries of one variable.
            const auto writing = env.write();
            for (std::size_t i = 0; i < coefficients.size(); ++i) {
                std::string binary_name = base + std::to_string(i);
                const VarId binary = writing->insert(binary_name, Vtype::Binary);
                replacement.linear_mut().add(binary, static_cast<double>(coefficients[i]));
                weights.insert_or_assign(std::move(binary_name), coefficients[i]);
            }
        }
        replacements.add(integer.id, std::move(replacement));
        record.varmap.insert_or_assign(integer.name, std::move(weights));
        record.offsetmap.insert_or_assign(integer.name, encoding.offset);
    }
    if (record.varmap.empty()) return {std::move(model), std::nullopt, ActionType::DidNothing};
    model.substitute(replacements);
    return {std::move(model), std::move(record), ActionType::DidTransform};
}

Solution IntegerToBinaryPass::backwards(Solution solution, const AnalysisCache& cache) const {
    const auto* record = std::get_if<IntegerToBinaryInfo>(cache.get(name()));
    if (record == nullptr) return solution;
    // Every binary column must be there before any is removed, so a refused
    // solution is refused whole. The columns found are summed below, in the
    // same order.
    std::vector<const Column*> columns;
    for (const auto& [integer_name, weights] : record->varmap)
        for (const auto& entry : weights) {
            const Column* column = solution.samples.find(entry.first);
            if (column == nullptr)
                throw error("binary variable '" + entry.first + "' of integer variable '" + integer_name +
                            "' is not contained in sample");
            columns.push_back(column);
        }

    const std::size_t rows = solution.num_rows();
    std::vector<std::vector<double>> integers;
    std::vector<std::string> binaries;
    integers.reserve(record->varmap.size());
    binaries.reserve(columns.size());
    for (const auto& [integer_name, weights] : record->varmap) {
        const std::int64_t* offset = record->offsetmap.find(integer_name);
        check(offset != nullptr, "integer-to-binary record without an offset");
        std::vector<double>& values = integers.emplace_back(rows, static_cast<double>(*offset));
        for (const auto& [binary_name, weight] : weights) {
            const std::size_t next = binaries.size();
            check(next < columns.size() && columns[next]->size() == rows, "binary column of the wrong length");
            const std::vector<double>& bits = columns[next]->values();
            const double w = static_cast<double>(weight);
            for (std::size_t row = 0; row < rows; ++row) values[row] += w * bits[row];
            binaries.push_back(binary_name);
        }
    }
    // The binary columns go in one pass, then each integer column is put in
    // place of a column of its name or after the others.
    solution.remove_cols(binaries);
    std::size_t i = 0;
    for (const auto& entry : record->varmap) solution.add_integer(entry.first, integers[i++]);
    solution.aggregate();
    return solution;
}

}  // namespace vexa
