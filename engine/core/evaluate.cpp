/*
 * Computes an expression's value on a dense sample, adding the offset and then the linear,
 * quadratic and higher-order terms in that order, and raises IndexOutOfBounds before it reads any
 * slot at or past the sample's end.
 */
#include "engine/core/evaluate.hpp"

#include <string>

namespace vexa {
namespace {

// The message carries both numbers; for example, id 7 on a 5-slot sample names 7 and length 5.
[[noreturn]] void outside(VarId id, std::size_t length) {
    throw VexaModelError(ErrorKind::IndexOutOfBounds, "variable id " + std::to_string(id) +
                                                          " is outside the sample of length " + std::to_string(length));
}

}  // namespace

double evaluate_sample_quick(const Expression& e, std::span<const double> x) {
    const std::size_t n = x.size();
    double acc = e.offset();
    const Linear& linear = e.linear();
    // Linear ids ascend, so the last one bounds them all.
    if (!linear.empty() && linear.terms().last_key() >= n) {
        // This walk runs only when the last id is past the end, so the usual case costs one
        // comparison; it then stops at the first offending id.
        for (const OneVarTerm& t : linear)
            if (t.idx >= n) outside(t.idx, n);
    }
    linear.terms().for_each([&](const OneVarTerm& t) { acc = t.bias * x[t.idx] + acc; });
    if (e.quadratic()) {
        e.quadratic()->pairs().for_each([&](const PairTerm& t) {
            const VarId row = t.row();
            const VarId col = t.col();
            if (col >= n) outside(col, n);  // row <= col
            acc = acc + x[row] * x[col] * t.bias;
        });
    }
    if (e.higher_order()) {
        e.higher_order()->for_each([&](std::span<const VarId> ids, double bias) {
            double v = bias;
            for (VarId id : ids) {
                if (id >= n) outside(id, n);
                v = v * x[id];
            }
            acc = acc + v;
        });
    }
    return acc;
}

}  // namespace vexa
