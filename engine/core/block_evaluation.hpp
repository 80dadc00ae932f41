#pragma once
// Evaluating expressions on many samples at once.
//
// A SampleBlock holds up to `capacity` samples laid out by variable: the
// values of one variable id for all samples of the block sit next to each
// other. An ExpressionProgram is an expression flattened once into arrays of
// (slot, bias) terms; running it on a block walks every term once and applies
// it to all samples of the block in an inner loop the compiler vectorises.
//
// For every sample the arithmetic is exactly that of evaluate_sample_quick,
// in the same order (offset, linear terms by id, quadratic pairs in order,
// higher-order terms in their store's order), so the results are bit for bit
// the same; only the loops are turned inside out.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/expression.hpp"

namespace vexa {

class SampleBlock {
public:
    // Room for `capacity` samples of the variables whose ids `used` marks
    // (indexed by id; ids past its end are unused).
    SampleBlock(const std::vector<bool>& used, std::size_t capacity);

    std::size_t capacity() const noexcept { return capacity_; }
    // Whether `id` has a row in the block.
    bool has(VarId id) const noexcept { return id < slot_of_.size() && slot_of_[id] != NO_SLOT; }
    // The values of variable `id` for the block's samples (it must be used).
    double* row(VarId id) { return values_.data() + slot(id) * capacity_; }
    const double* row(VarId id) const { return values_.data() + slot(id) * capacity_; }
    // The start of the block's values; the row of `id` begins at
    // slot(id) * capacity().
    const double* row_base() const noexcept { return values_.data(); }
    std::size_t slot(VarId id) const {
        check(has(id), "a variable without a row in the sample block");
        return slot_of_[id];
    }

private:
    static constexpr std::uint32_t NO_SLOT = UINT32_MAX;
    std::vector<std::uint32_t> slot_of_;
    std::vector<double> values_;
    std::size_t capacity_;
};

class ExpressionProgram {
public:
    // Flattens `e`; every variable id of `e` must have a row in `block`.
    ExpressionProgram(const Expression& e, const SampleBlock& block);

    // out[b] = the value of the expression on sample b, for b < count.
    void run(const SampleBlock& block, std::size_t count, double* out) const;

private:
    struct Linear1 {
        std::size_t row;
        double bias;
    };
    struct Pair {
        std::size_t row;
        std::size_t col;
        double bias;
    };
    struct Term {
        std::size_t first;  // into rows_
        std::size_t count;
        double bias;
    };

    double offset_;
    std::vector<Linear1> linear_;
    std::vector<Pair> quadratic_;
    std::vector<Term> higher_order_;
    std::vector<std::size_t> rows_;
    mutable std::vector<double> scratch_;  // one product per sample of a block
};

// Marks in `used` (grown as needed) every variable id that `e` refers to.
void mark_used_ids(const Expression& e, std::vector<bool>& used);

}  // namespace vexa
