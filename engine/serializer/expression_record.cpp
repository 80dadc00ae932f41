#include "engine/serializer/expression_record.hpp"

#include <algorithm>

#include "engine/error/error.hpp"
#include "engine/serializer/expression_writer.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa::ser {
namespace {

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
    // are exactly those below it: the largest id alone tells, and the walk
    // below names the first one that fails.
    const VarId next = env->next_idx();
    const bool none_removed = env->size() == next;
    if (none_removed && largest_id(e) < next) return;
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
            using T = ExpressionTag;
            switch (f.tag) {
            case T::NUM_VARIABLES: r.num_variables = f.uint32("num_variables"); break;
            case T::ACTIVE: f.append_flags("active", r.active); break;
            case T::OFFSET: r.offset = f.dbl("offset"); break;
            case T::LINEAR: f.append(v1 ? "linear_values" : "linear", r.linear); break;
            case T::QUAD_SIZE: r.quad_size = f.uint32("quad_size"); break;
            case T::QUAD_NEIGHBORHOOD_INDICES: ids(f, "quad_neighborhood_indices", r.quad_neighborhood_indices); break;
            case T::QUAD_NEIGHBORHOODS: ids(f, "quad_neighborhoods", r.quad_neighborhoods); break;
            case T::QUAD_NEIGHBORHOODS_VALUES:
                f.append("quad_neighborhoods_values", r.quad_neighborhoods_values);
                break;
            case T::QUAD_NEIGHBORHOODS_LEN: f.append("quad_neighborhoods_len", r.quad_neighborhoods_len); break;
            case T::HO_SIZE: r.ho_size = f.uint32("ho_size"); break;
            case T::HO_VALUES: f.append("ho_values", r.ho_values); break;
            case T::HO_INDICES: ids(f, "ho_indices", r.ho_indices); break;
            case T::HO_LENS: f.append("ho_lens", r.ho_lens); break;
            case T::LINEAR_INDICES:
                if (v1)
                    ids(f, "linear_indices", r.linear_indices);
                else
                    f.skip();
                break;
            case T::IS_NEW:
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
        // The rows take at most the record's own neighbour lists.
        std::vector<PairTerm> pairs;
        pairs.reserve(available);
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

namespace {

// The record of `expression` in `form`, written once, at its size.
Bytes written_record(const Expression& expression, RecordKind kind, ExpressionForm form) {
    ExpressionRecords records(kind);
    const ExpressionRecords::Sizes sizes = records.sizes(expression);
    WireWriter w(form == ExpressionForm::Sparse ? sizes.sparse : sizes.specified);
    records.write(w, expression, form, sizes.num_vars);
    return w.finish();
}

}  // namespace

Bytes encode_expression(const Expression& expression) {
    return written_record(expression, RecordKind::Stored, ExpressionForm::Specified);
}

Bytes store_expression(const Expression& expression, bool compress, std::optional<int> level) {
    ExpressionRecords records(RecordKind::Stored);
    const ExpressionRecords::Sizes sizes = records.sizes(expression);
    const ExpressionForm form = choose_form(sizes.specified, sizes.sparse);
    const bool sparse = form == ExpressionForm::Sparse;
    return seal_stream(sparse ? sizes.sparse : sizes.specified, sparse ? Version::V1 : Version::V0, compress, level,
                       [&](WireWriter& w) { records.write(w, expression, form, sizes.num_vars); });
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

Bytes build_hash_expr(const Expression& expression) {
    return written_record(expression, RecordKind::Hash, ExpressionForm::Specified);
}

}  // namespace vexa::ser
