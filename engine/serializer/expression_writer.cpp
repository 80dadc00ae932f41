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

// A singular varint field, left out when 0.
constexpr std::uint64_t uint_size(std::uint64_t value) noexcept { return value == 0 ? 0 : 1 + varint_size(value); }

// The key, length and values of a packed field of `bytes` bytes, left out
// when empty; `values()` writes them.
template <class Values>
void packed(WireWriter& w, std::uint32_t tag, std::uint64_t bytes, Values&& values) {
    if (bytes == 0) return;
    w.length_prefix(tag, bytes);
    values();
}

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
            for (VarId id : distinct_ids) {
                // An id the environment lacks cannot be an inverted binary one.
                const Variable* var = env->try_get(id);
                if (var == nullptr || var->vtype != Vtype::InvertedBinary) ++count;
            }
            return static_cast<std::uint32_t>(count);
        }
        learn(e.env(), *env);
    }
    if (inverted_.empty()) return static_cast<std::uint32_t>(distinct_ids.size());
    for (VarId id : distinct_ids)
        if (!std::binary_search(inverted_.begin(), inverted_.end(), id)) ++count;
    return static_cast<std::uint32_t>(count);
}

// ---------------------------------------------------------------- sizes

std::uint64_t ExpressionRecords::Counts::common_size(double offset) const noexcept {
    return uint_size(num_vars) + (offset != 0.0 ? 9 : 0) + uint_size(quad_size) + field_size(row_id_bytes) +
           field_size(neighbour_id_bytes) + field_size(8 * neighbours) + field_size(row_len_bytes) +
           uint_size(ho_size) + field_size(8 * ho_terms) + field_size(ho_id_bytes) + field_size(ho_len_bytes);
}

// `active`, one byte per id below `dense`, and the biases dense by id: up to
// the largest linear id in the stored record, the largest id in the hash one.
std::uint64_t ExpressionRecords::Counts::specified_fields(RecordKind kind) const noexcept {
    const std::uint64_t biases = kind == RecordKind::Hash ? dense : linear_dense;
    return field_size(dense) + field_size(8 * biases);
}

// The linear biases and ids as pairs, and is_new (key bytes 98 01, value 01).
std::uint64_t ExpressionRecords::Counts::sparse_fields() const noexcept {
    return field_size(8 * linear_terms) + field_size(linear_id_bytes) + 3;
}

std::uint64_t ExpressionRecords::Counts::size(ExpressionForm form, RecordKind kind, double offset) const noexcept {
    return common_size(offset) + (form == ExpressionForm::Sparse ? sparse_fields() : specified_fields(kind));
}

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

ExpressionRecords::Sizes ExpressionRecords::sizes(const Expression& e) { return sizes(e, counter_); }

ExpressionRecords::Sizes ExpressionRecords::sizes(const Expression& e, VariableCounter& counter) {
    count(e, &counter);
    const std::uint64_t common = counts_.common_size(e.offset());
    return {common + counts_.specified_fields(kind_), common + counts_.sparse_fields(), counts_.num_vars};
}

// ---------------------------------------------------------------- writing

void ExpressionRecords::write(WireWriter& w, const Expression& e, ExpressionForm form, std::uint32_t num_vars) {
    if (held_ != &e) count(e, nullptr);
    const Counts& c = counts_;
    const bool specified = form == ExpressionForm::Specified;
    w.uint(1, num_vars);
    if (specified && c.dense != 0) {
        flag_ids(e);
        w.length_prefix(2, c.dense);
        w.raw(ByteView(seen_.data(), seen_.size()));
    }
    w.dbl(3, e.offset());
    write_linear(w, e, form);
    w.uint(5, c.quad_size);
    if (e.quadratic()) write_rows(w, *e.quadratic());
    w.uint(10, c.ho_size);
    if (e.higher_order()) write_higher_order(w, *e.higher_order());
    if (!specified) {
        packed(w, 14, c.linear_id_bytes, [&] {
            e.linear().terms().for_each([&](const OneVarTerm& t) { w.packed_value(std::uint64_t{t.idx}); });
        });
        w.boolean(19, true);
    }
}

void ExpressionRecords::write_linear(WireWriter& w, const Expression& e, ExpressionForm form) const {
    const Linear::List& linear = e.linear().terms();
    if (form == ExpressionForm::Sparse) {
        packed(w, 4, 8 * counts_.linear_terms,
               [&] { linear.for_each([&](const OneVarTerm& t) { w.packed_value(t.bias); }); });
        return;
    }
    // Dense by id, 0.0 where no term is held.
    const std::uint64_t n = kind_ == RecordKind::Hash ? counts_.dense : counts_.linear_dense;
    packed(w, 4, 8 * n, [&] {
        std::uint64_t next = 0;
        linear.for_each([&](const OneVarTerm& t) {
            for (; next < t.idx; ++next) w.packed_value(0.0);
            w.packed_value(t.bias);
            next = std::uint64_t{t.idx} + 1;
        });
        for (; next < n; ++next) w.packed_value(0.0);
    });
}

void ExpressionRecords::write_rows(WireWriter& w, const Quadratic& q) const {
    const std::span<const VarId> skipped(skipped_rows_);
    packed(w, 6, counts_.row_id_bytes, [&] {
        for_each_written_row(q, skipped, [&](VarId row, std::uint64_t) { w.packed_value(std::uint64_t{row}); });
    });
    packed(w, 7, counts_.neighbour_id_bytes, [&] {
        for_each_written_pair(q, skipped, [&](const PairTerm& t) { w.packed_value(std::uint64_t{t.col()}); });
    });
    packed(w, 8, 8 * counts_.neighbours,
           [&] { for_each_written_pair(q, skipped, [&](const PairTerm& t) { w.packed_value(t.bias); }); });
    packed(w, 9, counts_.row_len_bytes, [&] {
        for_each_written_row(q, skipped, [&](VarId, std::uint64_t len) { w.packed_value(as_uint32(len)); });
    });
}

void ExpressionRecords::write_higher_order(WireWriter& w, const HigherOrder& ho) const {
    packed(w, 11, 8 * counts_.ho_terms,
           [&] { ho.for_each([&](std::span<const VarId>, double bias) { w.packed_value(bias); }); });
    packed(w, 12, counts_.ho_id_bytes, [&] {
        ho.for_each([&](std::span<const VarId> ids, double) {
            for (VarId id : ids) w.packed_value(std::uint64_t{id});
        });
    });
    packed(w, 13, counts_.ho_len_bytes,
           [&] { ho.for_each([&](std::span<const VarId> ids, double) { w.packed_value(as_uint32(ids.size())); }); });
}

const SerExpression& ExpressionRecords::record(const Expression& e, ExpressionForm form,
                                               std::optional<std::uint32_t> num_vars) {
    const std::uint32_t vars = num_vars ? *num_vars : sizes(e).num_vars;
    if (held_ != &e) count(e, nullptr);
    counts_.num_vars = vars;
    WireWriter w(counts_.size(form, kind_, e.offset()));
    write(w, e, form, vars);
    SerExpression::parse_into(record_, w.finish(),
                              form == ExpressionForm::Sparse ? ExpressionLayout::V1 : ExpressionLayout::V0);
    return record_;
}

}  // namespace vexa::ser
