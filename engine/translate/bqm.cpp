/*
 * Converts between sparse BQM arrays and expressions. bqm_objective checks array lengths and every
 * position before registering any variable, then bulk-adds the linear and pair items. bqm_form
 * runs an objective's terms through TermVariables and fold_terms into an ArraySink that fills a
 * BqmForm. The translator wraps these: a fresh minimisation model one way, a model check followed
 * by reading the objective the other.
 */
#include "engine/translate/bqm.hpp"

#include <limits>
#include <unordered_map>

#include "engine/core/ops.hpp"
#include "engine/translate/term_variables.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa {

namespace {

// Returns the position as a size_t when it is below len, and otherwise raises a fault naming both;
// e.g. len 3 and position 3 give "index out of bounds: the len is 3 but the index is 3".
std::size_t position_below(std::uint64_t position, std::size_t len) {
    if (position >= len) [[unlikely]] {
        std::string message = "index out of bounds: the len is ";
        append_decimal(message, len);
        message += " but the index is ";
        append_decimal(message, position);
        raise_fault(std::move(message));
    }
    return static_cast<std::size_t>(position);
}

// Collects folded terms as arrays. Without folding every pair of the
// objective is met once; with it, a folded ~x can meet a pair that x has
// already, so pairs are merged through a map in that case only.
struct ArraySink {
    BqmForm& form;
    std::span<const std::size_t> position;  // by variable id
    bool merge_pairs;
    double constant_sum = 0.0;
    std::unordered_map<std::uint64_t, std::size_t> pair_index{};

    void constant(double bias) { constant_sum += bias; }
    void linear(VarId id, double bias) { form.linear[position[id]] += bias; }
    void pair(VarId a, VarId b, double bias) {
        const std::uint64_t p = position[a];
        const std::uint64_t q = position[b];
        if (merge_pairs) {
            // The smaller position goes in the high 32 bits, so (p, q) and (q, p) share one key;
            // e.g. positions 5 and 2 give 2 << 32 | 5. Keys stay distinct while positions fit in
            // 32 bits.
            const std::uint64_t key = p < q ? (p << 32 | q) : (q << 32 | p);
            // The key is stored with the index the pair would take next; if the key already
            // exists, the bias is added to that earlier entry and nothing is appended.
            const auto [it, added] = pair_index.try_emplace(key, form.quadratic.size());
            if (!added) {
                form.quadratic[it->second] += bias;
                return;
            }
        }
        form.quadratic.push_back(bias);
        form.rows.push_back(p);
        form.cols.push_back(q);
    }
};

}  // namespace

Expression bqm_objective(const ArcEnv& env, std::span<const std::string> names, Vtype vtype, double offset,
                         const BqmArrays& arrays) {
    check(arrays.linear.size() == arrays.linear_positions.size(), "linear arrays of different lengths");
    check(arrays.quadratic.size() == arrays.rows.size() && arrays.quadratic.size() == arrays.cols.size(),
          "quadratic arrays of different lengths");
    const std::size_t len = names.size();
    // Every position is checked before anything is registered, so bad arrays leave the environment
    // unchanged.
    for (std::uint64_t p : arrays.linear_positions) position_below(p, len);
    for (std::size_t i = 0; i < arrays.rows.size(); ++i) {
        position_below(arrays.rows[i], len);
        position_below(arrays.cols[i], len);
    }

    std::vector<VarId> ids;
    ids.reserve(len);
    {
        // The write guard covers only registration and is released before the objective is built.
        auto registry = env.write();
        for (const std::string& name : names) ids.push_back(registry->insert(name, vtype));
    }

    Expression objective(env);
    add_assign(objective, offset);
    // Items go in as bulk additions that round exactly like adding the terms
    // one by one: first the linear entries, then the pairs in order.
    std::vector<OneVarTerm> linear;
    linear.reserve(arrays.linear.size());
    for (std::size_t j = 0; j < arrays.linear.size(); ++j)
        linear.push_back({ids[static_cast<std::size_t>(arrays.linear_positions[j])], arrays.linear[j]});
    std::vector<PairTerm> pairs;
    pairs.reserve(arrays.quadratic.size());
    for (std::size_t i = 0; i < arrays.quadratic.size(); ++i) {
        const VarId r = ids[static_cast<std::size_t>(arrays.rows[i])];
        const VarId c = ids[static_cast<std::size_t>(arrays.cols[i])];
        const double bias = arrays.quadratic[i];
        // A pair of one variable with itself is kept as a square only for Integer and Real. A Spin
        // square is 1, so its bias joins the offset. A Binary square is the variable itself, so
        // its bias becomes linear; e.g. binary (x, x, 2.5) adds 2.5 to x's linear bias.
        if (r != c || vtype == Vtype::Integer || vtype == Vtype::Real) {
            pairs.push_back({PairTerm::key_of(r, c), bias});
        } else if (vtype == Vtype::Spin) {
            add_assign(objective, bias);
        } else {
            linear.push_back({r, bias});
        }
    }
    objective.linear_mut().add_items(std::move(linear));
    if (!pairs.empty()) objective.ensure_quadratic().add_items(std::move(pairs));
    return objective;
}

BqmForm bqm_form(const Expression& objective) {
    const auto env = objective.env().read();
    const TermVariables variables(*env, objective);
    const std::vector<Vtype>& vtypes = variables.vtypes();
    if (vtypes.size() != 1) throw VexaModelError(ErrorKind::Vtype, "variables have different vtypes");
    if (vtypes[0] != Vtype::Binary && vtypes[0] != Vtype::Spin)
        throw VexaModelError(ErrorKind::Vtype, "vtype is not Vtype.BINARY or Vtype.SPIN");

    BqmForm form;
    form.vtype = vtypes[0];
    const std::vector<VarId>& ids = variables.ids();
    // Maps a variable id to its index in variable_names; ids that carry no terms keep SIZE_MAX.
    std::vector<std::size_t> position(variables.id_bound(), std::numeric_limits<std::size_t>::max());
    form.variable_names.reserve(ids.size());
    for (VarId id : ids) {
        position[id] = form.variable_names.size();
        form.variable_names.emplace_back((*env)[id].name.str());
    }
    // The linear array is dense, one 0.0 per variable, so the sink adds into existing slots.
    form.linear.assign(ids.size(), 0.0);
    const std::size_t pairs = objective.quadratic() ? objective.quadratic()->size() : 0;
    form.quadratic.reserve(pairs);
    form.rows.reserve(pairs);
    form.cols.reserve(pairs);

    // Pairs are merged through the map only when TermVariables reports folded variables.
    ArraySink sink{form, position, variables.folds()};
    fold_terms(objective, variables, sink);
    form.offset = sink.constant_sum;
    // The objective's own offset is added after the folded constants, and only when it is
    // non-zero.
    if (!is_zero_bias(objective.offset())) form.offset += objective.offset();
    return form;
}

Model BqmTranslator::translate(std::span<const std::string> names, Vtype vtype, double offset, const BqmArrays& arrays,
                               std::optional<std::string> name) {
    Model model(std::move(name), Sense::Min);
    model.set_objective(bqm_objective(model.environment(), names, vtype, offset, arrays));
    return model;
}

BqmForm BqmTranslator::back_translate(const Model& model) {
    // The model is checked before its objective is read, so bqm_form sees only unconstrained
    // quadratic minimisations.
    check_unconstrained_quadratic_minimisation(model);
    return bqm_form(model.objective());
}

}  // namespace vexa
