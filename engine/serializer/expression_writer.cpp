#include "engine/serializer/expression_writer.hpp"

#include <algorithm>

#include "engine/unwind/fault.hpp"

namespace vexa::ser {
namespace {

// The pairs of the rows written: those of every row but the `skipped` ones.
template <class Fn>
void for_each_written_pair(const Quadratic& q, std::span<const VarId> skipped, Fn&& fn) {
    if (skipped.empty()) {
        q.pairs().for_each(fn);
        return;
    }
    auto next = skipped.begin();
    q.pairs().for_each([&](const PairTerm& t) {
        const VarId row = t.row();
        while (next != skipped.end() && *next < row) ++next;
        if (next == skipped.end() || *next != row) fn(t);
    });
}

// fn(row, number of its pairs) for every row written, ascending.
template <class Fn>
void for_each_written_row(const Quadratic& q, std::span<const VarId> skipped, Fn&& fn) {
    bool open = false;
    VarId row = 0;
    std::uint64_t len = 0;
    for_each_written_pair(q, skipped, [&](const PairTerm& t) {
        if (open && t.row() != row) {
            fn(row, len);
            len = 0;
        }
        open = true;
        row = t.row();
        ++len;
    });
    if (open) fn(row, len);
}

// Lengths and sizes travel as uint32 values, as the record declares them.
std::uint64_t as_uint32(std::uint64_t value) noexcept { return static_cast<std::uint32_t>(value); }

}  // namespace

// ---------------------------------------------------------------- counting variables

void VariableCounter::learn(const ArcEnv& env) { learn(env, *env.read()); }

void VariableCounter::learn(const ArcEnv& env, const Environment& locked) {
    known_ = env;
    inverted_.clear();
    for (const Environment::Entry& entry : locked.entries())
        if (entry.variable.vtype == Vtype::InvertedBinary) inverted_.push_back(entry.id);
    std::sort(inverted_.begin(), inverted_.end());
}

bool VariableCounter::none_inverted(const Expression& e) const noexcept { return knows(e) && inverted_.empty(); }

std::uint32_t VariableCounter::count(const Expression& e, std::span<const VarId> distinct_ids) {
    if (distinct_ids.empty()) return 0;
    std::uint64_t count = 0;
    if (!knows(e)) {
        const auto env = e.env().read();
        lookups_ += distinct_ids.size();
        if (LOOKUPS_PER_WALK * lookups_ < env->size()) {
            for (VarId id : distinct_ids)
                if (counts_as_variable(variable_record(*env, id, MissingId::Variable))) ++count;
            return static_cast<std::uint32_t>(count);
        }
        learn(e.env(), *env);
    }
    if (inverted_.empty()) return static_cast<std::uint32_t>(distinct_ids.size());
    for (VarId id : distinct_ids)
        if (!std::binary_search(inverted_.begin(), inverted_.end(), id)) ++count;
    return static_cast<std::uint32_t>(count);
}

// ---------------------------------------------------------------- counts

void ExpressionRecords::count(const Expression& e, VariableCounter* counter) {
    // Nothing is held until the counts are complete.
    held_ = nullptr;
    flags_ready_ = false;
    counts_ = Counts{};
    Counts& c = counts_;
    skipped_rows_.clear();

    const Linear::List& linear = e.linear().terms();
    // The ids ascend: the last one walked is the largest (read in passing,
    // rather than from the store's index of chunks, one more cache miss).
    std::uint64_t linear_terms = 0;
    std::uint64_t linear_id_bytes = 0;
    VarId last = 0;
    linear.for_each([&](const OneVarTerm& t) {
        ++linear_terms;
        linear_id_bytes += varint_size(t.idx);
        last = t.idx;
    });
    c.linear_terms = linear_terms;
    c.linear_id_bytes = linear_id_bytes;
    if (linear_terms != 0) c.linear_dense = std::uint64_t{last} + 1;
    std::uint64_t dense = c.linear_dense;

    if (const std::optional<Quadratic>& q = e.quadratic()) {
        // One run of pairs a row; the stored record leaves out a row whose
        // biases are all zero, the hash record none.
        std::uint64_t rows = 0;
        bool open = false;
        VarId row = 0;
        std::uint64_t len = 0;
        std::uint64_t id_bytes = 0;
        bool nonzero = false;
        auto close = [&] {
            ++rows;
            if (kind_ == RecordKind::Hash || nonzero) {
                c.row_id_bytes += varint_size(row);
                c.neighbours += len;
                c.neighbour_id_bytes += id_bytes;
                c.row_len_bytes += varint_size(as_uint32(len));
            } else {
                skipped_rows_.push_back(row);
            }
        };
        // A pair's neighbour is its larger id.
        VarId largest = 0;
        q->pairs().for_each([&](const PairTerm& t) {
            if (!open || t.row() != row) {
                if (open) close();
                open = true;
                row = t.row();
                len = 0;
                id_bytes = 0;
                nonzero = false;
            }
            ++len;
            id_bytes += varint_size(t.col());
            nonzero = nonzero || !is_zero_bias(t.bias);
            largest = std::max(largest, t.col());
        });
        if (open) {
            close();
            dense = std::max(dense, std::uint64_t{largest} + 1);
        }
        // The row walk also shows the rows held without pairs.
        c.quad_size = static_cast<std::uint32_t>(rows + q->empty_row_count());
    }

    if (const std::optional<HigherOrder>& ho = e.higher_order()) {
        c.ho_size = static_cast<std::uint32_t>(ho->size());
        c.ho_terms = ho->size();
        ho->for_each([&](std::span<const VarId> ids, double) {
            c.ho_ids += ids.size();
            c.ho_len_bytes += varint_size(as_uint32(ids.size()));
            for (VarId id : ids) {
                c.ho_id_bytes += varint_size(id);
                dense = std::max(dense, std::uint64_t{id} + 1);
            }
        });
    }
    c.dense = dense;
    if (kind_ == RecordKind::Hash && e.quadratic()) c.quad_size = static_cast<std::uint32_t>(dense);

    if (counter != nullptr) {
        // The linear ids are distinct already; other ids need sorting out.
        const bool linear_only = !e.has_quadratic() && c.ho_ids == 0;
        if (linear_only && counter->none_inverted(e)) {
            c.num_vars = static_cast<std::uint32_t>(c.linear_terms);
        } else {
            distinct_ids(e);
            c.num_vars = counter->count(e, ids_);
        }
    }
    held_ = &e;
}

void ExpressionRecords::distinct_ids(const Expression& e) {
    ids_.clear();
    const std::uint64_t pairs = e.quadratic() ? e.quadratic()->size() : 0;
    if (pairs == 0 && counts_.ho_ids == 0) {
        e.linear().terms().for_each([&](const OneVarTerm& t) { ids_.push_back(t.idx); });
        return;
    }
    // Flags by id when they cost no more than a few bytes per id held, else
    // sorting, so that the cost follows the terms, never the largest id.
    const std::uint64_t occurrences = counts_.linear_terms + 2 * pairs + counts_.ho_ids;
    if (counts_.dense <= 8 * occurrences + 64) {
        seen_.assign(static_cast<std::size_t>(counts_.dense), 0);
        for_each_id(e, [&](VarId id) {
            check(id < seen_.size(), "an id above the largest one counted");
            if (seen_[id]) return;
            seen_[id] = 1;
            ids_.push_back(id);
        });
        flags_ready_ = true;
    } else {
        ids_.reserve(static_cast<std::size_t>(occurrences));
        for_each_id(e, [&](VarId id) { ids_.push_back(id); });
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    }
}

void ExpressionRecords::flag_ids(const Expression& e) {
    if (flags_ready_) return;
    seen_.assign(static_cast<std::size_t>(counts_.dense), 0);
    for_each_id(e, [&](VarId id) {
        check(id < seen_.size(), "an id above the largest one counted");
        seen_[id] = 1;
    });
    flags_ready_ = true;
}

// ---------------------------------------------------------------- the record

// The fields in tag order. A packed list's length comes from the counts; its
// values are walked only when a writer asks for them.
template <class Sink>
void ExpressionRecords::emit(Sink& sink, const Expression& e, ExpressionForm form, std::uint32_t num_vars) {
    using T = ExpressionTag;
    const Counts& c = counts_;
    const bool specified = form == ExpressionForm::Specified;
    sink.uint(T::NUM_VARIABLES, num_vars);
    if (specified) {
        sink.packed(T::ACTIVE, c.dense, [&](WireWriter& w) {
            flag_ids(e);
            w.raw(ByteView(seen_.data(), seen_.size()));
        });
    }
    sink.dbl(T::OFFSET, e.offset());
    emit_linear(sink, e, form);
    sink.uint(T::QUAD_SIZE, c.quad_size);
    if (e.quadratic()) emit_rows(sink, *e.quadratic());
    sink.uint(T::HO_SIZE, c.ho_size);
    if (e.higher_order()) emit_higher_order(sink, *e.higher_order());
    if (!specified) {
        sink.packed(T::LINEAR_INDICES, c.linear_id_bytes, [&](WireWriter& w) {
            e.linear().terms().for_each([&](const OneVarTerm& t) { w.packed_value(std::uint64_t{t.idx}); });
        });
        sink.boolean(T::IS_NEW, true);
    }
}

template <class Sink>
void ExpressionRecords::emit_linear(Sink& sink, const Expression& e, ExpressionForm form) const {
    const Linear::List& linear = e.linear().terms();
    if (form == ExpressionForm::Sparse) {
        sink.packed(ExpressionTag::LINEAR, 8 * counts_.linear_terms,
                    [&](WireWriter& w) { linear.for_each([&](const OneVarTerm& t) { w.packed_value(t.bias); }); });
        return;
    }
    // Dense by id, 0.0 where no term is held.
    const std::uint64_t n = kind_ == RecordKind::Hash ? counts_.dense : counts_.linear_dense;
    sink.packed(ExpressionTag::LINEAR, 8 * n, [&](WireWriter& w) {
        std::uint64_t next = 0;
        linear.for_each([&](const OneVarTerm& t) {
            for (; next < t.idx; ++next) w.packed_value(0.0);
            w.packed_value(t.bias);
            next = std::uint64_t{t.idx} + 1;
        });
        for (; next < n; ++next) w.packed_value(0.0);
    });
}

template <class Sink>
void ExpressionRecords::emit_rows(Sink& sink, const Quadratic& q) const {
    using T = ExpressionTag;
    const std::span<const VarId> skipped(skipped_rows_);
    sink.packed(T::QUAD_NEIGHBORHOOD_INDICES, counts_.row_id_bytes, [&](WireWriter& w) {
        for_each_written_row(q, skipped, [&](VarId row, std::uint64_t) { w.packed_value(std::uint64_t{row}); });
    });
    sink.packed(T::QUAD_NEIGHBORHOODS, counts_.neighbour_id_bytes, [&](WireWriter& w) {
        for_each_written_pair(q, skipped, [&](const PairTerm& t) { w.packed_value(std::uint64_t{t.col()}); });
    });
    sink.packed(T::QUAD_NEIGHBORHOODS_VALUES, 8 * counts_.neighbours, [&](WireWriter& w) {
        for_each_written_pair(q, skipped, [&](const PairTerm& t) { w.packed_value(t.bias); });
    });
    sink.packed(T::QUAD_NEIGHBORHOODS_LEN, counts_.row_len_bytes, [&](WireWriter& w) {
        for_each_written_row(q, skipped, [&](VarId, std::uint64_t len) { w.packed_value(as_uint32(len)); });
    });
}

template <class Sink>
void ExpressionRecords::emit_higher_order(Sink& sink, const HigherOrder& ho) const {
    using T = ExpressionTag;
    sink.packed(T::HO_VALUES, 8 * counts_.ho_terms, [&](WireWriter& w) {
        ho.for_each([&](std::span<const VarId>, double bias) { w.packed_value(bias); });
    });
    sink.packed(T::HO_INDICES, counts_.ho_id_bytes, [&](WireWriter& w) {
        ho.for_each([&](std::span<const VarId> ids, double) {
            for (VarId id : ids) w.packed_value(std::uint64_t{id});
        });
    });
    sink.packed(T::HO_LENS, counts_.ho_len_bytes, [&](WireWriter& w) {
        ho.for_each([&](std::span<const VarId> ids, double) { w.packed_value(as_uint32(ids.size())); });
    });
}

// ---------------------------------------------------------------- sizes and writing

ExpressionRecords::Sizes ExpressionRecords::sizes(const Expression& e) { return sizes(e, counter_); }

ExpressionRecords::Sizes ExpressionRecords::sizes(const Expression& e, VariableCounter& counter) {
    count(e, &counter);
    return {size(e, ExpressionForm::Specified), size(e, ExpressionForm::Sparse), counts_.num_vars};
}

std::uint64_t ExpressionRecords::size(const Expression& e, ExpressionForm form) {
    WireSizer sizer;
    emit(sizer, e, form, counts_.num_vars);
    return sizer.size();
}

void ExpressionRecords::write(WireWriter& w, const Expression& e, ExpressionForm form, std::uint32_t num_vars) {
    if (held_ != &e) count(e, nullptr);
    emit(w, e, form, num_vars);
}

const SerExpression& ExpressionRecords::record(const Expression& e, ExpressionForm form,
                                               std::optional<std::uint32_t> num_vars) {
    const std::uint32_t vars = num_vars ? *num_vars : sizes(e).num_vars;
    if (held_ != &e) count(e, nullptr);
    counts_.num_vars = vars;
    WireWriter w(size(e, form));
    write(w, e, form, vars);
    SerExpression::parse_into(record_, w.finish(),
                              form == ExpressionForm::Sparse ? ExpressionLayout::V1 : ExpressionLayout::V0);
    return record_;
}

}  // namespace vexa::ser
