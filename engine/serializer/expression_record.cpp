/*
 * Builds, parses and turns into expressions the SerExpression record, which holds offset, linear,
 * quadratic and higher-order terms in a specified (dense, with active flags) or sparse form.
 * Writing goes through ExpressionRecords. It measures both forms first, and choose_form picks one
 * to size the writer or stream into seal_stream. Reading fills a SerExpression through
 * ExpressionFields and then converts it with fill_terms into ExpressionTerms.
 * ExpressionTerms::into attaches those terms to an environment and checks every id against it. The
 * nested reader takes the same path but returns failures inside a Pending instead of throwing.
 */
#include "engine/serializer/expression_record.hpp"

#include <algorithm>

#include "engine/error/error.hpp"
#include "engine/serializer/expression_writer.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa::ser {
namespace {

VexaModelError malformed(const char* what) {
    return VexaModelError(ErrorKind::Decoding, std::string("SerExpression: ") + what);
}

VexaModelError not_in_environment(std::uint64_t id) {
    return VexaModelError(ErrorKind::Decoding,
                          "SerExpression: variable id " + decimal(id) + " is not in the environment");
}

// Refuses an expression that names an id its environment does not hold
// (never held, or removed since): such a term would read as another variable
// or as nothing, and printing it would fault. `largest` is at least its
// largest id.
void require_held_ids(const Expression& e, VarId largest) {
    // The environment is read once and held for the whole check.
    const auto env = e.env().read();
    // Ids are unique and below next_idx, so without a removal the ids held
    // are exactly those below it: the largest id alone tells, and the walk
    // below names the first one that fails.
    const VarId next = env->next_idx();
    const bool none_removed = env->none_removed();
    // For example, with next_idx 5, no removals and largest 3, every id lies in 0..3 and all are
    // held. Otherwise each id is checked until the first one not held.
    if (none_removed && largest < next) return;
    for_each_id(e, [&](VarId id) {
        if (none_removed ? id < next : env->contains(id)) return;
        throw not_in_environment(id);
    });
}

// The fields of a record as they arrive, into `r`; layout 0 skips
// linear_indices and is_new.
class ExpressionFields {
public:
    ExpressionFields(SerExpression& r, ExpressionLayout layout) : r_(r), layout_(layout) {}

    void operator()(Field& f) {
        // Layouts 1 and 2 both read linear_indices and is_new; only the field name used for the
        // linear values differs.
        const bool v1 = layout_ != ExpressionLayout::V0;
        using T = ExpressionTag;
        switch (f.tag) {
        case T::NUM_VARIABLES: r_.num_variables = f.uint32("num_variables"); break;
        case T::ACTIVE: f.append_flags("active", r_.active); break;
        case T::OFFSET: r_.offset = f.dbl("offset"); break;
        case T::LINEAR: f.append(v1 ? "linear_values" : "linear", r_.linear); break;
        case T::QUAD_SIZE: r_.quad_size = f.uint32("quad_size"); break;
        case T::QUAD_NEIGHBORHOOD_INDICES: ids(f, "quad_neighborhood_indices", r_.quad_neighborhood_indices); break;
        case T::QUAD_NEIGHBORHOODS: ids(f, "quad_neighborhoods", r_.quad_neighborhoods); break;
        case T::QUAD_NEIGHBORHOODS_VALUES: f.append("quad_neighborhoods_values", r_.quad_neighborhoods_values); break;
        case T::QUAD_NEIGHBORHOODS_LEN: f.append("quad_neighborhoods_len", r_.quad_neighborhoods_len); break;
        case T::HO_SIZE: r_.ho_size = f.uint32("ho_size"); break;
        case T::HO_VALUES: f.append("ho_values", r_.ho_values); break;
        case T::HO_INDICES: ids(f, "ho_indices", r_.ho_indices); break;
        case T::HO_LENS: f.append("ho_lens", r_.ho_lens); break;
        case T::LINEAR_INDICES:
            if (v1)
                ids(f, "linear_indices", r_.linear_indices);
            else
                f.skip();
            break;
        case T::IS_NEW:
            if (v1)
                r_.is_new = f.boolean("is_new");
            else
                f.skip();
            break;
        default: f.skip();
        }
    }

    // The first id of a version-2 record past 32 bits (0 when none is), refused
    // once the record has parsed, as the ids its environment lacks are.
    std::uint64_t wide_id() const noexcept { return wide_id_; }

private:
    void ids(Field& f, std::string_view name, std::vector<std::uint32_t>& out) {
        // Below layout 2, ids go to append unchecked. In layout 2, append_checked reports an id
        // past 32 bits, and only the first such id is kept to name in the error.
        if (layout_ != ExpressionLayout::V2) return f.append(name, out);
        const std::optional<std::uint64_t> wide = f.append_checked(name, out);
        if (wide_id_ == 0 && wide) wide_id_ = *wide;
    }

    SerExpression& r_;
    ExpressionLayout layout_;
    std::uint64_t wide_id_ = 0;
};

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
    // Every field is reset because a scratch record is reused across nested expressions, and
    // fields absent from the next record must not keep old values.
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
    WireReader reader(bytes);
    read_into(r, reader, layout);
}

void SerExpression::read_into(SerExpression& r, WireReader& reader, ExpressionLayout layout) {
    r.clear();
    ExpressionFields fields(r, layout);
    decode_record([&] { reader.read("SerExpression", fields); });
    // Raised only after the whole record has parsed, so wire errors come first.
    if (fields.wide_id() != 0) throw not_in_environment(fields.wide_id());
}

Expression ExpressionTerms::into(ArcEnv env) && {
    Expression e(std::move(env), offset);
    // The offset and linear terms are always set. The quadratic and higher-order parts are moved
    // in only when the record had them.
    e.linear_mut() = std::move(linear);
    if (higher) {
        if (higher->quadratic) e.quadratic_mut() = std::move(higher->quadratic);
        if (higher->higher_order) e.higher_order_mut() = std::move(higher->higher_order);
    }
    // Runs after all terms are in place, so the walk sees every id.
    require_held_ids(e, largest_id);
    return e;
}

// Returns a message instead of throwing, so the nested reader can put the failure into a Pending.
const char* SerExpression::fill_terms(ExpressionTerms& e) const {
    e.offset = offset;

    std::vector<OneVarTerm> linear_items;
    if (is_new) {
        // Pairs indices with values only up to the shorter list.
        const std::size_t n = std::min(linear_indices.size(), linear.size());
        linear_items.reserve(n);
        for (std::size_t i = 0; i < n; ++i) linear_items.push_back({linear_indices[i], linear[i]});
    } else {
        // Dense ids are positions in the record's own lists, so they fit.
        const std::size_t n = std::min(active.size(), linear.size());
        for (std::size_t i = 0; i < n; ++i)
            if (active[i]) linear_items.push_back({static_cast<VarId>(i), linear[i]});
    }
    e.linear.add_items(std::move(linear_items));
    // Starts the largest-id estimate from the linear terms. Each quadratic and higher-order id
    // below can only raise it.
    if (!e.linear.empty()) e.largest_id = e.linear.terms().last_key();

    // Higher is allocated only when there are quadratic or higher-order terms.
    if (quad_size != 0 || ho_size != 0) e.higher = std::make_unique<ExpressionTerms::Higher>();
    if (quad_size != 0) {
        Quadratic& q = e.higher->quadratic.emplace();
        const std::size_t rows = std::min(quad_neighborhood_indices.size(), quad_neighborhoods_len.size());
        const std::size_t available = std::min(quad_neighborhoods.size(), quad_neighborhoods_values.size());
        // The rows take at most the record's own neighbour lists.
        std::vector<PairTerm> pairs;
        pairs.reserve(available);
        std::uint64_t p = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            const std::uint64_t len = quad_neighborhoods_len[r];
            // p never exceeds available, so the subtraction cannot wrap. With lens [2,1] and
            // neighbours [a,b,c], row 0 takes a and b and row 1 takes c. A length of 4 in place of
            // 1 would reach past the lists and is refused.
            if (len > available - p) return "a quadratic row reaches past its neighbour lists";
            const VarId row = quad_neighborhood_indices[r];
            for (std::uint64_t j = p; j < p + len; ++j) {
                const VarId neighbour = quad_neighborhoods[j];
                pairs.push_back({PairTerm::key_of(row, neighbour), quad_neighborhoods_values[j]});
                e.largest_id = std::max({e.largest_id, row, neighbour});
            }
            p += len;
        }
        q.add_items(std::move(pairs));
    }

    if (ho_size != 0) {
        const std::size_t terms = std::min(ho_lens.size(), ho_values.size());
        // The stored size is a hint only; the record's own terms bound it.
        HigherOrder& ho =
            e.higher->higher_order.emplace(HigherOrder::with_capacity(std::min<std::size_t>(ho_size, terms)));
        std::uint64_t q = 0;
        for (std::size_t k = 0; k < terms; ++k) {
            const std::uint64_t len = ho_lens[k];
            // An empty term is refused here because max_element below needs at least one id.
            if (len == 0) return "a higher-order term has no variables";
            // q stays at most ho_indices.size(), so this comparison cannot overflow.
            if (len > ho_indices.size() - q) return "a higher-order term reaches past ho_indices";
            const std::span<const VarId> ids(ho_indices.data() + q, static_cast<std::size_t>(len));
            ho.add(ids, ho_values[k]);
            e.largest_id = std::max(e.largest_id, *std::max_element(ids.begin(), ids.end()));
            q += len;
        }
    }
    return nullptr;
}

ExpressionTerms SerExpression::terms() const {
    ExpressionTerms e;
    if (const char* what = fill_terms(e)) throw malformed(what);
    return e;
}

// At or below SMALL_RECORDS the specified form is kept. The second test keeps 4 * sparse from
// overflowing. Above that, sparse is chosen only when specified exceeds four times sparse: for
// example, specified 1000 against sparse 200 gives 1000 > 800, so the sparse form is used.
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
    // The writer is sized from the measured size of the chosen form.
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
    // The envelope version follows the form, so a reader knows to expect the sparse layout: V1 for
    // sparse, V0 for specified.
    return seal_stream(sparse ? sizes.sparse : sizes.specified, sparse ? Version::V1 : Version::V0, compress, level,
                       [&](WireWriter& w) { records.write(w, expression, form, sizes.num_vars); });
}

Expression decode_expression(ByteView bytes, ArcEnv env, ExpressionLayout layout) {
    WireReader reader(bytes);
    return decode_expression(reader, std::move(env), layout);
}

Expression decode_expression(WireReader& reader, ArcEnv env, ExpressionLayout layout) {
    SerExpression r;
    SerExpression::read_into(r, reader, layout);
    // terms() refuses malformed structure, and into() then refuses ids that the environment does
    // not hold.
    return r.terms().into(std::move(env));
}

Pending<ExpressionTerms> read_nested_expression(Field& f, std::string_view name, ExpressionLayout layout,
                                                SerExpression& scratch) {
    // The same scratch record is reused across calls, so it is cleared first.
    scratch.clear();
    ExpressionFields fields(scratch, layout);
    // Every failure is returned inside the Pending instead of thrown: wire errors, too-wide ids
    // and malformed terms alike. The id check against the environment is left for into().
    if (std::optional<WireError> failure = f.record(name, "SerExpression", fields))
        return Pending<ExpressionTerms>(std::move(*failure));
    if (fields.wide_id() != 0) return Pending<ExpressionTerms>(not_in_environment(fields.wide_id()));
    ExpressionTerms terms;
    if (const char* what = scratch.fill_terms(terms)) return Pending<ExpressionTerms>(malformed(what));
    return Pending<ExpressionTerms>(std::move(terms));
}

Bytes build_hash_expr(const Expression& expression) {
    return written_record(expression, RecordKind::Hash, ExpressionForm::Specified);
}

}  // namespace vexa::ser
