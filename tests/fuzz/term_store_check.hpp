#pragma once
// The term stores against plain models: std::map for linear and quadratic
// terms (with the rows a quadratic store holds without pairs), a list in
// insertion order for higher-order terms. After any sequence of operations a
// store holds the model's keys in the model's order with the same bias bits
// (signed zeros included, every NaN alike, since which NaN an operation on
// two NaNs keeps depends on the order the compiler gives the operands).
//
// Shared by the libFuzzer driver and the bounded tests in tests/engine. Each
// check returns the first problem it finds, or nothing.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/higher_order.hpp"
#include "engine/core/linear.hpp"
#include "engine/core/quadratic.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace vexa::fuzz {

inline std::uint64_t bias_bits(double value) {
    return std::isnan(value) ? ~std::uint64_t{0} : std::bit_cast<std::uint64_t>(value);
}

inline std::string at_id(std::string_view what, std::uint64_t id) {
    return std::string(what) + " at " + std::to_string(id);
}

// ---- Linear ---------------------------------------------------------------

using LinearModel = std::map<VarId, double>;

// A zero bias adds no term.
inline void model_add(LinearModel& m, VarId id, double bias) {
    if (bias != 0.0) m.try_emplace(id, 0.0).first->second += bias;
}

inline void model_scale(LinearModel& m, double factor) {
    if (factor == 0.0)
        m.clear();
    else
        for (auto& [id, bias] : m) bias *= factor;
}

inline Problem linear_problem(const Linear& linear, const LinearModel& m) {
    if (linear.size() != m.size()) return "linear size";
    auto it = m.begin();
    for (const OneVarTerm& t : linear) {
        if (t.idx != it->first) return at_id("linear key", it->first);
        if (bias_bits(t.bias) != bias_bits(it->second)) return at_id("linear bias", t.idx);
        ++it;
    }
    std::size_t walked = 0;
    linear.terms().for_each([&](const OneVarTerm&) { ++walked; });
    if (walked != m.size()) return "linear walk";
    if (!m.empty() &&
        (linear.terms().first_key() != m.begin()->first || linear.terms().last_key() != m.rbegin()->first))
        return "linear first or last key";
    return std::nullopt;
}

// ---- Quadratic ------------------------------------------------------------

struct QuadraticModel {
    std::map<std::uint64_t, double> pairs;
    std::set<VarId> empty_rows;

    void forget_filled_rows() {
        std::erase_if(empty_rows, [this](VarId row) {
            auto it = pairs.lower_bound(std::uint64_t{row} << 32);
            return it != pairs.end() && (it->first >> 32) == row;
        });
    }
    void at(VarId i, VarId j) {
        pairs.try_emplace(PairTerm::key_of(i, j), 0.0);
        forget_filled_rows();
    }
    void add(std::uint64_t key, double bias) {
        if (bias == 0.0) return;
        pairs.try_emplace(key, 0.0).first->second += bias;
    }
    // What `Quadratic::add(i, j, bias)` does.
    void add(VarId i, VarId j, double bias) {
        if (bias == 0.0) return;
        at(i, j);
        add(PairTerm::key_of(i, j), bias);
    }
    void scale(double factor) {
        if (factor == 0.0) {
            pairs.clear();
            empty_rows.clear();
        } else {
            for (auto& [key, bias] : pairs) bias *= factor;
        }
    }
    // Zero pairs go; their rows stay, held empty.
    void clean() {
        for (const auto& [key, bias] : pairs) empty_rows.insert(static_cast<VarId>(key >> 32));
        std::erase_if(pairs, [](const auto& p) { return p.second == 0.0; });
        forget_filled_rows();
    }
};

inline Problem quadratic_problem(const Quadratic& q, const QuadraticModel& m) {
    if (q.size() != m.pairs.size()) return "quadratic size";
    if (q.has_pairs() == m.pairs.empty()) return "quadratic has_pairs";
    auto it = m.pairs.begin();
    for (const PairTerm& t : q) {
        if (t.key != it->first) return at_id("quadratic key", it->first);
        if (t.row() > t.col()) return at_id("quadratic row after column", t.key);
        if (bias_bits(t.bias) != bias_bits(it->second)) return at_id("quadratic bias", t.key);
        ++it;
    }
    // The row walk: every row of a pair, and the rows held empty, ascending.
    std::map<VarId, std::vector<std::pair<VarId, double>>> rows;
    for (VarId row : m.empty_rows) rows[row];
    for (const auto& [key, bias] : m.pairs)
        rows[static_cast<VarId>(key >> 32)].emplace_back(static_cast<VarId>(key), bias);
    auto row = rows.begin();
    Problem problem;
    q.for_each_row([&](VarId id, std::span<const OneVarTerm> neighbours) {
        if (problem) return;
        if (row == rows.end() || id != row->first) {
            problem = at_id("quadratic row walk", id);
            return;
        }
        if (neighbours.size() != row->second.size()) problem = at_id("quadratic row size", id);
        for (std::size_t k = 0; !problem && k < neighbours.size(); ++k) {
            if (neighbours[k].idx != row->second[k].first ||
                bias_bits(neighbours[k].bias) != bias_bits(row->second[k].second))
                problem = at_id("quadratic neighbour in row", id);
        }
        ++row;
    });
    if (!problem && row != rows.end()) problem = at_id("quadratic row missing", row->first);
    return problem;
}

// ---- HigherOrder ----------------------------------------------------------

struct HigherOrderModel {
    std::vector<std::pair<std::vector<VarId>, double>> entries;

    double* find(std::vector<VarId> ids) {
        std::sort(ids.begin(), ids.end());
        for (auto& [key, bias] : entries)
            if (key == ids) return &bias;
        return nullptr;
    }
    // The entry of `ids` in any order, added with bias 0 when new.
    double& at(std::vector<VarId> ids) {
        std::sort(ids.begin(), ids.end());
        if (double* held = find(ids)) return *held;
        entries.emplace_back(std::move(ids), 0.0);
        return entries.back().second;
    }
    void scale(double factor) {
        if (factor == 0.0)
            entries.clear();
        else
            for (auto& [ids, bias] : entries) bias *= factor;
    }
};

inline Problem higher_order_problem(const HigherOrder& h, const HigherOrderModel& m) {
    if (h.size() != m.entries.size()) return "higher-order size";
    std::size_t k = 0;
    std::size_t most = 0;
    Problem problem;
    h.for_each([&](std::span<const VarId> ids, double bias) {
        if (problem) return;
        const std::string key = HigherOrder::key_text(ids);
        if (k >= m.entries.size() ||
            !std::equal(ids.begin(), ids.end(), m.entries[k].first.begin(), m.entries[k].first.end()))
            problem = "higher-order ids of entry " + std::to_string(k);
        else if (bias_bits(bias) != bias_bits(m.entries[k].second))
            problem = "higher-order bias of " + key;
        else if (HigherOrder::contribs(key) != m.entries[k].first)
            problem = "higher-order key text does not read back: " + key;
        else if (bias_bits(h.get_key(key)) != bias_bits(bias))
            problem = "higher-order lookup by key " + key;
        most = std::max(most, ids.size());
        ++k;
    });
    if (!problem && !m.entries.empty() && h.degree() != most) problem = "higher-order degree";
    return problem;
}

}  // namespace vexa::fuzz
