/*
 * Evaluates an expression on a block of samples at once. mark_used_ids collects the variable ids
 * of one or more expressions. SampleBlock gives each marked id a row of `capacity` values, and
 * ExpressionProgram turns each term into precomputed row offsets. run then adds the offset, the
 * linear, quadratic and higher-order terms into `out` one term at a time, looping over the samples
 * inside each term. A program's offsets hold only for a block with the same used ids and capacity
 * as the one it was built from.
 */
#include "engine/core/block_evaluation.hpp"

namespace vexa {
namespace {

// The inner loops, one sample per iteration; the restrict-qualified
// parameters let the compiler run them over several samples per instruction.
// (x and y may be the same row: both are only read.)
void add_linear(double* __restrict out, const double* __restrict x, double bias, std::size_t n) {
    // The order of operations is fixed (bias * x, then plus out); changing it can change the
    // rounding of the results.
    for (std::size_t b = 0; b < n; ++b) out[b] = bias * x[b] + out[b];
}

void add_pair(double* __restrict out, const double* __restrict x, const double* __restrict y, double bias,
              std::size_t n) {
    for (std::size_t b = 0; b < n; ++b) out[b] = out[b] + x[b] * y[b] * bias;
}

void multiply(double* __restrict v, const double* __restrict x, std::size_t n) {
    for (std::size_t b = 0; b < n; ++b) v[b] = v[b] * x[b];
}

void add(double* __restrict out, const double* __restrict v, std::size_t n) {
    for (std::size_t b = 0; b < n; ++b) out[b] = out[b] + v[b];
}

}  // namespace

// Grows `used` rather than resetting it, so several expressions can be marked into one vector
// before building a block.
void mark_used_ids(const Expression& e, std::vector<bool>& used) {
    auto mark = [&used](VarId id) {
        // An id past the end grows the vector to id + 1 entries. For example, id 7 with size 3
        // gives size 8, with ids 3 to 6 left unmarked.
        if (id >= used.size()) used.resize(static_cast<std::size_t>(id) + 1, false);
        used[id] = true;
    };
    for (const OneVarTerm& t : e.linear()) mark(t.idx);
    if (e.quadratic())
        e.quadratic()->pairs().for_each([&](const PairTerm& t) {
            mark(t.row());
            mark(t.col());
        });
    if (e.higher_order())
        e.higher_order()->for_each([&](std::span<const VarId> ids, double) {
            for (VarId id : ids) mark(id);
        });
}

SampleBlock::SampleBlock(const std::vector<bool>& used, std::size_t capacity)
    : slot_of_(used.size(), NO_SLOT), capacity_(capacity) {
    std::uint32_t slots = 0;
    // Slots go out in id order to the marked ids only. For example, used = {true, false, true}
    // gives slot_of_ = {0, NO_SLOT, 1} and 2 * capacity values.
    for (std::size_t id = 0; id < used.size(); ++id)
        if (used[id]) slot_of_[id] = slots++;
    values_.assign(static_cast<std::size_t>(slots) * capacity_, 0.0);
}

ExpressionProgram::ExpressionProgram(const Expression& e, const SampleBlock& block)
    : offset_(e.offset()), scratch_(block.capacity(), 0.0) {
    const std::size_t width = block.capacity();
    linear_.reserve(e.linear().size());
    // Each row is stored as slot * width, its offset from row_base. For example, slot 2 with
    // capacity 64 gives 128, so run needs no lookup per term.
    for (const OneVarTerm& t : e.linear()) linear_.push_back({block.slot(t.idx) * width, t.bias});
    if (e.quadratic()) {
        quadratic_.reserve(e.quadratic()->size());
        e.quadratic()->pairs().for_each([&](const PairTerm& t) {
            quadratic_.push_back({block.slot(t.row()) * width, block.slot(t.col()) * width, t.bias});
        });
    }
    if (e.higher_order()) {
        e.higher_order()->for_each([&](std::span<const VarId> ids, double bias) {
            // A term records where its ids start in rows_ and how many there are. Its row offsets
            // are then appended, so all terms share one flat array.
            higher_order_.push_back({rows_.size(), ids.size(), bias});
            for (VarId id : ids) rows_.push_back(block.slot(id) * width);
        });
    }
}

void ExpressionProgram::run(const SampleBlock& block, std::size_t count, double* out) const {
    // scratch_ is sized to the build block's capacity, so a larger block must still not run more
    // samples than that.
    check(count <= block.capacity() && scratch_.size() >= count, "more samples than the block holds");
    // With capacity 0, count must be 0, so base is never dereferenced.
    const double* base = block.capacity() == 0 ? nullptr : block.row_base();
    for (std::size_t b = 0; b < count; ++b) out[b] = offset_;
    for (const Linear1& t : linear_) add_linear(out, base + t.row, t.bias, count);
    for (const Pair& t : quadratic_) add_pair(out, base + t.row, base + t.col, t.bias, count);
    double* v = scratch_.data();
    for (const Term& t : higher_order_) {
        // Each sample's product starts at the bias, is multiplied by the term's rows in stored
        // order, and only then is added to out.
        for (std::size_t b = 0; b < count; ++b) v[b] = t.bias;
        for (std::size_t k = 0; k < t.count; ++k) multiply(v, base + rows_[t.first + k], count);
        add(out, v, count);
    }
}

}  // namespace vexa
