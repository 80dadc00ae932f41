#include "engine/serializer/expression_record.hpp"

#include <algorithm>

#include "engine/error/error.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa::ser {
namespace {

template <class Fn>
void for_each_id(const Expression& e, Fn&& fn) {
    for (const OneVarTerm& t : e.linear()) fn(t.idx);
    if (e.quadratic()) {
        for (const PairTerm& t : *e.quadratic()) {
            fn(t.row());
            fn(t.col());
        }
    }
    if (e.higher_order()) {
        e.higher_order()->for_each([&](std::span<const VarId> ids, double) {
            for (VarId id : ids) fn(id);
        });
    }
}

// Appends one quadratic row to the four row lists.
void push_row(SerExpression& r, VarId row, std::span<const OneVarTerm> neighbours) {
    r.quad_neighborhood_indices.push_back(row);
    r.quad_neighborhoods_len.push_back(static_cast<std::uint32_t>(neighbours.size()));
    for (const OneVarTerm& t : neighbours) {
        r.quad_neighborhoods.push_back(t.idx);
        r.quad_neighborhoods_values.push_back(t.bias);
    }
}

// The rows that hold a non-zero bias; returns the number of rows held.
std::uint64_t fill_quadratic_v0(SerExpression& r, const Quadratic& q) {
    std::uint64_t rows = 0;
    q.for_each_row([&](VarId row, std::span<const OneVarTerm> neighbours) {
        ++rows;
        if (std::any_of(neighbours.begin(), neighbours.end(),
                        [](const OneVarTerm& t) { return !is_zero_bias(t.bias); }))
            push_row(r, row, neighbours);
    });
    return rows;
}

void fill_higher_order(SerExpression& r, const std::optional<HigherOrder>& ho) {
    if (!ho) return;
    r.ho_size = static_cast<std::uint32_t>(ho->size());
    r.ho_values.reserve(ho->size());
    r.ho_lens.reserve(ho->size());
    ho->for_each([&](std::span<const VarId> ids, double bias) {
        r.ho_values.push_back(bias);
        r.ho_lens.push_back(static_cast<std::uint32_t>(ids.size()));
        r.ho_indices.insert(r.ho_indices.end(), ids.begin(), ids.end());
    });
}

// Both stored layouts share the offset, quadratic and higher-order fields.
void fill_common_v0(SerExpression& r, const Expression& e, std::uint32_t num_vars) {
    r.num_variables = num_vars;
    r.offset = e.offset();
    if (e.quadratic()) r.quad_size = static_cast<std::uint32_t>(fill_quadratic_v0(r, *e.quadratic()));
    fill_higher_order(r, e.higher_order());
}

// Both hash forms share them too, with every row that holds a pair and
// `quad_size` the dense size.
void fill_common_hash(SerExpression& r, const Expression& e, std::uint32_t num_vars, std::uint64_t dense) {
    r.num_variables = num_vars;
    r.offset = e.offset();
    if (e.quadratic()) {
        r.quad_size = static_cast<std::uint32_t>(dense);
        e.quadratic()->for_each_row([&](VarId row, std::span<const OneVarTerm> neighbours) {
            if (!neighbours.empty()) push_row(r, row, neighbours);
        });
    }
    fill_higher_order(r, e.higher_order());
}

// 1 + the largest id of an expression; 0 when it has none.
std::uint64_t dense_size(const Expression& e) {
    std::uint64_t dense = 0;
    for_each_id(e, [&](VarId id) { dense = std::max(dense, std::uint64_t{id} + 1); });
    return dense;
}

// The ids of an expression, each once, in any order. Through flags by id
// when they cost no more than a few bytes per id held, else by sorting, so
// that the cost follows the terms, never the largest id.
void distinct_ids(const Expression& e, std::uint64_t dense, std::vector<VarId>& ids, std::vector<std::uint8_t>& seen) {
    ids.clear();
    for_each_id(e, [&](VarId id) { ids.push_back(id); });
    if (dense <= 8 * std::uint64_t{ids.size()} + 64) {
        seen.assign(static_cast<std::size_t>(dense), 0);
        std::size_t kept = 0;
        for (VarId id : ids) {
            if (seen[id]) continue;
            seen[id] = 1;
            ids[kept++] = id;
        }
        ids.resize(kept);
    } else {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
}

// How many of the ids are not inverted binary variables.
std::uint32_t count_vars(const Expression& e, std::span<const VarId> ids) {
    if (ids.empty()) return 0;
    const auto env = e.env().read();
    std::uint64_t count = 0;
    for (VarId id : ids) {
        // An id the environment lacks cannot be an inverted binary one.
        const Variable* var = env->try_get(id);
        if (var == nullptr || var->vtype != Vtype::InvertedBinary) ++count;
    }
    return static_cast<std::uint32_t>(count);
}

[[noreturn]] void malformed(const char* what) {
    throw VexaModelError(ErrorKind::Decoding, std::string("SerExpression: ") + what);
}

[[noreturn]] void not_in_environment(std::uint64_t id) {
    throw VexaModelError(ErrorKind::Decoding,
                         "SerExpression: variable id " + decimal(id) + " is not in the environment");
}

// Refuses a decoded expression that names an id its environment does not
// hold (never held, or removed since): such a term would read as another
// variable or as nothing, and printing it would fault.
void require_held_ids(const Expression& e) {
    const auto env = e.env().read();
    // Ids are unique and below next_idx, so without a removal the ids held
    // are exactly those below it: one comparison per id, no lookup.
    const VarId next = env->next_idx();
    const bool none_removed = env->size() == next;
    for_each_id(e, [&](VarId id) {
        if (none_removed ? id < next : env->contains(id)) return;
        not_in_environment(id);
    });
}

}  // namespace

SerExpression SerExpression::v0(const Expression& e) {
    ExpressionRecords records(RecordKind::Stored);
    return records.record(e, ExpressionForm::Specified);
}

SerExpression SerExpression::v1(const Expression& e) {
    ExpressionRecords records(RecordKind::Stored);
    return records.record(e, ExpressionForm::Sparse);
}

SerExpression SerExpression::hash_record(const Expression& e) {
    ExpressionRecords records(RecordKind::Hash);
    return records.record(e, ExpressionForm::Specified);
}

SerExpression SerExpression::parse(ByteView bytes, ExpressionLayout layout) {
    SerExpression r;
    parse_into(r, bytes, layout);
    return r;
}

void SerExpression::clear() noexcept {
    is_new = false;
    num_variables = 0;
    active.clear();
    offset = 0.0;
    linear.clear();
    linear_indices.clear();
    quad_size = 0;
    quad_neighborhood_indices.clear();
    quad_neighborhoods.clear();
    quad_neighborhoods_values.clear();
    quad_neighborhoods_len.clear();
    ho_size = 0;
    ho_values.clear();
    ho_indices.clear();
    ho_lens.clear();
}

void SerExpression::parse_into(SerExpression& r, ByteView bytes, ExpressionLayout layout) {
    const bool v1 = layout != ExpressionLayout::V0;
    r.clear();
    // The first id of a version-2 record past 32 bits, refused once the
    // record has parsed, as the ids its environment lacks are.
    std::optional<std::uint64_t> wide_id;
    auto ids = [&](Field& f, std::string_view name, std::vector<std::uint32_t>& out) {
        if (layout != ExpressionLayout::V2) return f.append(name, out);
        const std::optional<std::uint64_t> wide = f.append_checked(name, out);
        if (!wide_id) wide_id = wide;
    };
    decode_record([&] {
        parse_message(bytes, "SerExpression", [&](Field& f) {
            switch (f.tag) {
            case 1: r.num_variables = f.uint32("num_variables"); break;
            case 2: f.append_flags("active", r.active); break;
            case 3: r.offset = f.dbl("offset"); break;
            case 4: f.append(v1 ? "linear_values" : "linear", r.linear); break;
            case 5: r.quad_size = f.uint32("quad_size"); break;
            case 6: ids(f, "quad_neighborhood_indices", r.quad_neighborhood_indices); break;
            case 7: ids(f, "quad_neighborhoods", r.quad_neighborhoods); break;
            case 8: f.append("quad_neighborhoods_values", r.quad_neighborhoods_values); break;
            case 9: f.append("quad_neighborhoods_len", r.quad_neighborhoods_len); break;
            case 10: r.ho_size = f.uint32("ho_size"); break;
            case 11: f.append("ho_values", r.ho_values); break;
            case 12: ids(f, "ho_indices", r.ho_indices); break;
            case 13: f.append("ho_lens", r.ho_lens); break;
            case 14:
                if (v1)
                    ids(f, "linear_indices", r.linear_indices);
                else
                    f.skip();
                break;
            case 19:
                if (v1)
                    r.is_new = f.boolean("is_new");
                else
                    f.skip();
                break;
            default: f.skip();
            }
        });
    });
    if (wide_id) not_in_environment(*wide_id);
}

Expression SerExpression::extract(ArcEnv env) const {
    Expression e(std::move(env), offset);

    std::vector<OneVarTerm> linear_items;
    if (is_new) {
        const std::size_t n = std::min(linear_indices.size(), linear.size());
        linear_items.reserve(n);
        for (std::size_t i = 0; i < n; ++i) linear_items.push_back({linear_indices[i], linear[i]});
    } else {
        // Dense ids are positions in the record's own lists, so they fit.
        const std::size_t n = std::min(active.size(), linear.size());
        for (std::size_t i = 0; i < n; ++i)
            if (active[i]) linear_items.push_back({static_cast<VarId>(i), linear[i]});
    }
    e.linear_mut().add_items(std::move(linear_items));

    if (quad_size != 0) {
        Quadratic& q = e.ensure_quadratic();
        const std::size_t rows = std::min(quad_neighborhood_indices.size(), quad_neighborhoods_len.size());
        const std::size_t available = std::min(quad_neighborhoods.size(), quad_neighborhoods_values.size());
        std::vector<PairTerm> pairs;
        std::uint64_t p = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            const std::uint64_t len = quad_neighborhoods_len[r];
            if (len > available - p) malformed("a quadratic row reaches past its neighbour lists");
            const VarId row = quad_neighborhood_indices[r];
            for (std::uint64_t j = p; j < p + len; ++j)
                pairs.push_back({PairTerm::key_of(row, quad_neighborhoods[j]), quad_neighborhoods_values[j]});
            p += len;
        }
        q.add_items(std::move(pairs));
    }

    if (ho_size != 0) {
        const std::size_t terms = std::min(ho_lens.size(), ho_values.size());
        // The stored size is a hint only; the record's own terms bound it.
        HigherOrder& ho =
            e.higher_order_mut().emplace(HigherOrder::with_capacity(std::min<std::size_t>(ho_size, terms)));
        std::uint64_t q = 0;
        for (std::size_t k = 0; k < terms; ++k) {
            const std::uint64_t len = ho_lens[k];
            if (len == 0) malformed("a higher-order term has no variables");
            if (len > ho_indices.size() - q) malformed("a higher-order term reaches past ho_indices");
            ho.add(std::span<const VarId>(ho_indices.data() + q, static_cast<std::size_t>(len)), ho_values[k]);
            q += len;
        }
    }
    return e;
}

ExpressionForm choose_form(std::uint64_t specified, std::uint64_t sparse) noexcept {
    if (specified <= SMALL_RECORDS) return ExpressionForm::Specified;
    if (sparse > UINT64_MAX / 4) return ExpressionForm::Specified;
    return specified <= 4 * sparse ? ExpressionForm::Specified : ExpressionForm::Sparse;
}

void ExpressionRecords::fill_sparse(const Expression& e, std::optional<std::uint32_t> known) {
    SerExpression& r = sparse_;
    r.clear();
    const std::uint64_t dense = dense_size(e);
    std::uint32_t num_vars = 0;
    if (known) {
        num_vars = *known;
    } else {
        distinct_ids(e, dense, ids_, seen_);
        num_vars = count_vars(e, ids_);
    }
    if (kind_ == RecordKind::Stored)
        fill_common_v0(r, e, num_vars);
    else
        fill_common_hash(r, e, num_vars, dense);
    r.is_new = true;
    std::uint64_t linear_dense = 0;
    for (const OneVarTerm& t : e.linear()) {
        r.linear_indices.push_back(t.idx);
        r.linear.push_back(t.bias);
        linear_dense = std::max(linear_dense, std::uint64_t{t.idx} + 1);
    }
    held_ = &e;
    dense_ = dense;
    linear_dense_ = linear_dense;
}

void ExpressionRecords::fill_specified(const Expression& e) {
    SerExpression& r = specified_;
    r = sparse_;
    r.is_new = false;
    r.linear_indices.clear();
    // Layout 0 keeps the biases up to the largest linear id, the hash record
    // up to the largest id; both flag every id that occurs.
    r.linear.assign(static_cast<std::size_t>(kind_ == RecordKind::Hash ? dense_ : linear_dense_), 0.0);
    for (std::size_t i = 0; i < sparse_.linear_indices.size(); ++i)
        r.linear[sparse_.linear_indices[i]] = sparse_.linear[i];
    r.active.assign(static_cast<std::size_t>(dense_), 0);
    for_each_id(e, [&](VarId id) { r.active[id] = 1; });
}

ExpressionRecords::Sizes ExpressionRecords::sizes(const Expression& e) {
    fill_sparse(e, std::nullopt);
    WireSizer sizer;
    sparse_.emit(sizer);
    Sizes out;
    out.sparse = sizer.size();
    out.num_vars = sparse_.num_variables;
    // The specified record differs only in its linear fields: `active` (one
    // byte per id below `dense`) and the dense biases in place of the pairs
    // and the is_new flag (three bytes).
    const std::uint64_t pairs =
        field_size(8 * sparse_.linear.size()) +
        field_size(WireSizer::varints_length(std::span<const std::uint32_t>(sparse_.linear_indices))) + 3;
    const std::uint64_t biases = kind_ == RecordKind::Hash ? dense_ : linear_dense_;
    out.specified = out.sparse - pairs + field_size(dense_) + field_size(8 * biases);
    return out;
}

const SerExpression& ExpressionRecords::record(const Expression& e, ExpressionForm form,
                                               std::optional<std::uint32_t> num_vars) {
    if (held_ != &e) fill_sparse(e, num_vars);
    if (form == ExpressionForm::Sparse) return sparse_;
    fill_specified(e);
    return specified_;
}

Bytes encode_expression(const Expression& expression) { return SerExpression::v0(expression).encode_to_bytes(); }

std::pair<Bytes, ExpressionLayout> encode_expression_by_rule(const Expression& expression) {
    ExpressionRecords records(RecordKind::Stored);
    const ExpressionRecords::Sizes sizes = records.sizes(expression);
    const ExpressionForm form = choose_form(sizes.specified, sizes.sparse);
    return {encode(records.record(expression, form)),
            form == ExpressionForm::Sparse ? ExpressionLayout::V1 : ExpressionLayout::V0};
}

Expression decode_expression(ByteView bytes, ArcEnv env, ExpressionLayout layout) {
    SerExpression scratch;
    return decode_expression(bytes, std::move(env), layout, scratch);
}

Expression decode_expression(ByteView bytes, ArcEnv env, ExpressionLayout layout, SerExpression& scratch) {
    SerExpression::parse_into(scratch, bytes, layout);
    Expression e = scratch.extract(std::move(env));
    require_held_ids(e);
    return e;
}

Bytes build_hash_expr(const Expression& expression) { return SerExpression::hash_record(expression).encode_to_bytes(); }

}  // namespace vexa::ser
