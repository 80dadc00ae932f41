#include "engine/serializer/expression_writer.hpp"

#include <algorithm>

#include "engine/unwind/fault.hpp"

namespace vexa::ser {
namespace {

// Whether the rest of the row of `first`, a pair whose bias is zero, holds a
// bias that is not: rare, so the row is looked up again rather than walked
// ahead of every row.
bool rest_of_row_nonzero(const Quadratic& q, const PairTerm& first) {
    const Quadratic::List& pairs = q.pairs();
    for (auto at = pairs.lower_bound(first.key); const PairTerm* t = pairs.at(at); pairs.advance(at)) {
        if (t->row() != first.row()) return false;
        if (!is_zero_bias(t->bias)) return true;
    }
    return false;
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

// ---------------------------------------------------------------- the expression held

// Counts the lists from `First` to `Last` (tags, in List order) that a walk
// puts values into: a walk over one store puts values into that store's
// lists only. The counts are a local array of the caller, which the sink
// points to. The walks are inlined and copy their sink and callbacks into
// the closures that call them, so that no closure holds the address of a
// local and the compiler keeps the counts in registers while the walk runs:
// otherwise every value reads and stores its count in memory, a chain that
// takes longer than the instructions saved.
template <class First, class Last>
class ExpressionRecords::Lengths {
    static constexpr std::size_t index(List list) noexcept { return static_cast<std::size_t>(list); }

public:
    using Lists = std::array<std::uint64_t, index(Last::value) - index(First::value) + 1>;

    explicit Lengths(Lists& lists) noexcept : lists_(&lists) {}

    template <List L, class V>
    void value(Tag<L>, V v) const noexcept {
        PackedLength(of<L>()).packed_value(v);
    }
    template <List L>
    void zeros(Tag<L>, std::uint64_t count) const noexcept {
        PackedLength(of<L>()).packed_zeros(count);
    }
    template <List L, class Fill>
    void bytes(Tag<L>, std::uint64_t count, Fill&& fill) const noexcept {
        PackedLength(of<L>()).packed_bytes(count, fill);
    }

private:
    template <List L>
    std::uint64_t& of() const noexcept {
        static_assert(index(First::value) <= index(L) && index(L) <= index(Last::value));
        return std::get<index(L) - index(First::value)>(*lists_);
    }

    Lists* lists_;
};

template <class Counts>
void ExpressionRecords::keep(List first, const Counts& counts) noexcept {
    for (std::size_t i = 0; i < counts.size(); ++i) lengths_[static_cast<std::size_t>(first) + i] = counts[i];
}

void ExpressionRecords::hold(const Expression& e) {
    // Nothing is held until the lists are counted.
    held_ = nullptr;
    flags_ready_ = false;
    // The walks that count the lists also find the shape: the pairs and the
    // higher-order terms first, as the linear lists need their largest ids.
    Shape s;
    every_row_written_ = false;
    if (const std::optional<Quadratic>& q = e.quadratic()) {
        using Counts = Lengths<Tag<List::RowIds>, Tag<List::RowLengths>>;
        Counts::Lists counted{};
        const Held rows = walk_rows(*q, Counts(counted));
        keep(List::RowIds, counted);
        every_row_written_ = rows.written == rows.count;
        if (rows.count != 0) s.dense = std::max(s.dense, std::uint64_t{rows.largest} + 1);
        // The rows held without pairs count too.
        s.quad_size = static_cast<std::uint32_t>(rows.count + q->empty_row_count());
    }
    if (const std::optional<HigherOrder>& ho = e.higher_order()) {
        using Counts = Lengths<Tag<List::HoBiases>, Tag<List::HoLengths>>;
        Counts::Lists counted{};
        const Held ids = walk_higher_order(*ho, Counts(counted));
        keep(List::HoBiases, counted);
        s.ho_ids = ids.count;
        if (ids.count != 0) s.dense = std::max(s.dense, std::uint64_t{ids.largest} + 1);
    }
    shape_ = s;
    using Counts = Lengths<Tag<List::Active>, Tag<List::LinearIds>>;
    Counts::Lists counted{};
    shape_.linear_dense = walk_linear(e, Counts(counted));
    keep(List::Active, counted);
    shape_.dense = std::max(shape_.dense, shape_.linear_dense);
    if (kind_ == RecordKind::Hash && e.quadratic()) shape_.quad_size = static_cast<std::uint32_t>(shape_.dense);
    held_ = &e;
}

std::uint32_t ExpressionRecords::count_variables(const Expression& e, VariableCounter& counter) {
    // The linear ids are distinct already; other ids need sorting out.
    const bool linear_only = !e.has_quadratic() && shape_.ho_ids == 0;
    if (linear_only && counter.none_inverted(e)) return static_cast<std::uint32_t>(e.linear().size());
    distinct_ids(e);
    return counter.count(e, ids_);
}

void ExpressionRecords::distinct_ids(const Expression& e) {
    ids_.clear();
    const std::uint64_t pairs = e.quadratic() ? e.quadratic()->size() : 0;
    if (pairs == 0 && shape_.ho_ids == 0) {
        e.linear().terms().for_each([&](const OneVarTerm& t) { ids_.push_back(t.idx); });
        return;
    }
    // Flags by id when they cost no more than a few bytes per id held, else
    // sorting, so that the cost follows the terms, never the largest id.
    const std::uint64_t occurrences = e.linear().size() + 2 * pairs + shape_.ho_ids;
    if (shape_.dense <= 8 * occurrences + 64) {
        seen_.assign(static_cast<std::size_t>(shape_.dense), 0);
        // Room for every distinct id at once: no growth step reallocates.
        ids_.reserve(static_cast<std::size_t>(std::min(occurrences, shape_.dense)));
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
    seen_.assign(static_cast<std::size_t>(shape_.dense), 0);
    for_each_id(e, [&](VarId id) {
        check(id < seen_.size(), "an id above the largest one counted");
        seen_[id] = 1;
    });
    flags_ready_ = true;
}

// ---------------------------------------------------------------- the lists

// The rows a record holds, ascending: pair(t) for each of a row's pairs,
// then row(row, the number of its pairs). The hash record holds every row
// that holds a pair, the stored record each one but a row whose biases are
// all zero; EVERY_ROW, once a walk has found that every row is written,
// spares the later walks asking each row and each pair. Returns the rows
// that hold a pair, written or not, those written, and their largest id (a
// pair's neighbour is its larger one).
template <bool EVERY_ROW, class Pair, class Row>
[[gnu::always_inline]] inline ExpressionRecords::Held ExpressionRecords::for_each_written_row(const Quadratic& q,
                                                                                              RecordKind kind,
                                                                                              Pair&& pair, Row&& row) {
    std::uint64_t rows = 0;
    std::uint64_t rows_written = 0;
    VarId largest = 0;
    bool written = false;
    std::uint64_t current = UINT64_MAX;  // no row yet
    std::uint64_t len = 0;
    q.pairs().for_each([&, pair, row](const PairTerm& t) {
        largest = std::max(largest, t.col());
        if (t.row() != current) {
            if (written) {
                row(static_cast<VarId>(current), len);
                ++rows_written;
            }
            ++rows;
            current = t.row();
            len = 0;
            written = EVERY_ROW || kind == RecordKind::Hash || !is_zero_bias(t.bias) || rest_of_row_nonzero(q, t);
        }
        if (!EVERY_ROW && !written) return;
        ++len;
        pair(t);
    });
    if (written) {
        row(static_cast<VarId>(current), len);
        ++rows_written;
    }
    return Held{rows, rows_written, largest};
}

// Writes the values of the list tagged `Wanted` that a walk puts into it, and
// drops the others.
template <class Wanted>
class ExpressionRecords::Writes {
public:
    explicit Writes(WireWriter::Values& w) : w_(w) {}

    template <List M, class V>
    void value(Tag<M>, V v) const {
        if constexpr (std::is_same_v<Tag<M>, Wanted>) w_.packed_value(v);
    }
    template <List M>
    void zeros(Tag<M>, std::uint64_t count) const {
        if constexpr (std::is_same_v<Tag<M>, Wanted>) w_.packed_zeros(count);
    }
    template <List M, class Fill>
    void bytes(Tag<M>, std::uint64_t count, Fill&& fill) const {
        if constexpr (std::is_same_v<Tag<M>, Wanted>) w_.packed_bytes(count, fill);
    }

private:
    WireWriter::Values& w_;
};

// The list tagged `Wanted` as WireSizer::packed and WireWriter::packed take
// it: the bytes that its walk counted, and the same walk to write it.
template <class Wanted, class Walk>
class ExpressionRecords::Packed {
public:
    Packed(std::uint64_t length, Walk& walk) : length_(length), walk_(walk) {}

    std::uint64_t length() const noexcept { return length_; }
    void walk(WireWriter::Values& values) { walk_(Writes<Wanted>(values)); }

private:
    std::uint64_t length_;
    Walk& walk_;
};

// The linear biases of both forms, and `active`: the specified biases dense
// by id, 0.0 where no term is held, up to the largest linear id in the stored
// record and the largest id in the hash record; the sparse ones and their
// ids as pairs. Returns 1 + the largest linear id (0 when none): the ids
// ascend, so the walk finds it in passing, where the store's index of chunks
// would cost one more cache miss.
template <class Out>
[[gnu::always_inline]] inline std::uint64_t ExpressionRecords::walk_linear(const Expression& e, Out&& out) {
    std::uint64_t next = 0;
    e.linear().terms().for_each([&next, out](const OneVarTerm& t) {
        out.zeros(Tag<List::DenseBiases>{}, t.idx - next);
        out.value(Tag<List::DenseBiases>{}, t.bias);
        next = std::uint64_t{t.idx} + 1;
        out.value(Tag<List::SparseBiases>{}, t.bias);
        out.value(Tag<List::LinearIds>{}, std::uint64_t{t.idx});
    });
    const std::uint64_t dense = std::max(shape_.dense, next);
    out.zeros(Tag<List::DenseBiases>{}, (kind_ == RecordKind::Hash ? dense : next) - next);
    out.bytes(Tag<List::Active>{}, dense, [&] {
        flag_ids(e);
        return ByteView(seen_.data(), seen_.size());
    });
    return next;
}

template <class Out>
[[gnu::always_inline]] inline ExpressionRecords::Held ExpressionRecords::walk_rows(const Quadratic& q,
                                                                                   Out&& out) const {
    auto pair = [out](const PairTerm& t) {
        out.value(Tag<List::Neighbours>{}, std::uint64_t{t.col()});
        out.value(Tag<List::NeighbourBiases>{}, t.bias);
    };
    auto row = [out](VarId id, std::uint64_t len) {
        out.value(Tag<List::RowIds>{}, std::uint64_t{id});
        out.value(Tag<List::RowLengths>{}, as_uint32(len));
    };
    if (every_row_written_) return for_each_written_row<true>(q, kind_, pair, row);
    return for_each_written_row<false>(q, kind_, pair, row);
}

// Returns the ids of the terms, repeats included, and the largest one.
template <class Out>
ExpressionRecords::Held ExpressionRecords::walk_higher_order(const HigherOrder& ho, Out&& out) {
    std::uint64_t count = 0;
    VarId largest = 0;
    ho.for_each([&count, &largest, out](std::span<const VarId> ids, double bias) {
        out.value(Tag<List::HoBiases>{}, bias);
        for (VarId id : ids) {
            out.value(Tag<List::HoIds>{}, std::uint64_t{id});
            largest = std::max(largest, id);
        }
        count += ids.size();
        out.value(Tag<List::HoLengths>{}, as_uint32(ids.size()));
    });
    return Held{count, 0, largest};
}

// ---------------------------------------------------------------- the record

// The fields in tag order.
template <ExpressionForm FORM, class Sink>
void ExpressionRecords::emit(Sink& sink, const Expression& e, std::uint32_t num_vars) {
    using T = ExpressionTag;
    constexpr bool specified = FORM == ExpressionForm::Specified;
    auto linear = [&](auto&& out) { walk_linear(e, out); };
    sink.uint(T::NUM_VARIABLES, num_vars);
    if constexpr (specified) packed<List::Active>(sink, T::ACTIVE, linear);
    sink.dbl(T::OFFSET, e.offset());
    if constexpr (specified)
        packed<List::DenseBiases>(sink, T::LINEAR, linear);
    else
        packed<List::SparseBiases>(sink, T::LINEAR, linear);
    sink.uint(T::QUAD_SIZE, shape_.quad_size);
    if (const std::optional<Quadratic>& q = e.quadratic()) {
        auto rows = [&](auto&& out) { walk_rows(*q, out); };
        packed<List::RowIds>(sink, T::QUAD_NEIGHBORHOOD_INDICES, rows);
        packed<List::Neighbours>(sink, T::QUAD_NEIGHBORHOODS, rows);
        packed<List::NeighbourBiases>(sink, T::QUAD_NEIGHBORHOODS_VALUES, rows);
        packed<List::RowLengths>(sink, T::QUAD_NEIGHBORHOODS_LEN, rows);
    }
    if (const std::optional<HigherOrder>& ho = e.higher_order()) {
        sink.uint(T::HO_SIZE, static_cast<std::uint32_t>(ho->size()));
        auto terms = [&](auto&& out) { walk_higher_order(*ho, out); };
        packed<List::HoBiases>(sink, T::HO_VALUES, terms);
        packed<List::HoIds>(sink, T::HO_INDICES, terms);
        packed<List::HoLengths>(sink, T::HO_LENS, terms);
    }
    if constexpr (!specified) {
        packed<List::LinearIds>(sink, T::LINEAR_INDICES, linear);
        sink.boolean(T::IS_NEW, true);
    }
}

template <ExpressionRecords::List L, class Sink, class Walk>
void ExpressionRecords::packed(Sink& sink, std::uint32_t tag, Walk& walk) {
    sink.packed(tag, Packed<Tag<L>, Walk>(std::get<static_cast<std::size_t>(L)>(lengths_), walk));
}

// ---------------------------------------------------------------- sizes and writing

ExpressionRecords::Sizes ExpressionRecords::sizes(const Expression& e) { return sizes(e, counter_); }

ExpressionRecords::Sizes ExpressionRecords::sizes(const Expression& e, VariableCounter& counter) {
    hold(e);
    const std::uint32_t num_vars = count_variables(e, counter);
    return {size<ExpressionForm::Specified>(e, num_vars), size<ExpressionForm::Sparse>(e, num_vars), num_vars};
}

template <ExpressionForm FORM>
std::uint64_t ExpressionRecords::size(const Expression& e, std::uint32_t num_vars) {
    WireSizer sizer;
    emit<FORM>(sizer, e, num_vars);
    return sizer.size();
}

std::uint64_t ExpressionRecords::size(const Expression& e, ExpressionForm form, std::uint32_t num_vars) {
    if (form == ExpressionForm::Sparse) return size<ExpressionForm::Sparse>(e, num_vars);
    return size<ExpressionForm::Specified>(e, num_vars);
}

void ExpressionRecords::write(WireWriter& w, const Expression& e, ExpressionForm form, std::uint32_t num_vars) {
    if (held_ != &e) hold(e);
    if (form == ExpressionForm::Sparse)
        emit<ExpressionForm::Sparse>(w, e, num_vars);
    else
        emit<ExpressionForm::Specified>(w, e, num_vars);
}

const SerExpression& ExpressionRecords::record(const Expression& e, ExpressionForm form,
                                               std::optional<std::uint32_t> num_vars) {
    const std::uint32_t vars = num_vars ? *num_vars : sizes(e).num_vars;
    if (held_ != &e) hold(e);
    WireWriter w(size(e, form, vars));
    write(w, e, form, vars);
    SerExpression::parse_into(record_, w.finish(),
                              form == ExpressionForm::Sparse ? ExpressionLayout::V1 : ExpressionLayout::V0);
    return record_;
}

}  // namespace vexa::ser
