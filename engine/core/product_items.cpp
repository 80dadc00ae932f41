#include "engine/core/product_items.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

VarInfo info_of(const Environment& env, VarId id) {
    const Variable* var = env.try_get(id);
    if (var == nullptr) throw VexaModelError(ErrorKind::VariableNotExisting, std::to_string(id));
    return VarInfo{var->vtype, var->partner.has_value(), var->partner.value_or(0)};
}

}  // namespace

VarInfoTable::VarInfoTable(const Environment& env, std::vector<VarId> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.empty()) return;
    const std::uint64_t span = std::uint64_t{ids.back()} - ids.front() + 1;
    if (span <= 4 * std::uint64_t{ids.size()} + 64) {
        base_ = ids.front();
        dense_.resize(span);
        present_.assign(span, 0);
        for (VarId id : ids) {
            dense_[id - base_] = info_of(env, id);
            present_[id - base_] = 1;
        }
        return;
    }
    infos_.reserve(ids.size());
    for (VarId id : ids) infos_.push_back(info_of(env, id));
    ids_ = std::move(ids);
}

const VarInfo& VarInfoTable::operator[](VarId id) const {
    if (!dense_.empty()) {
        const std::uint64_t k = std::uint64_t{id} - base_;
        check(id >= base_ && k < dense_.size() && present_[k] != 0, "product met a variable it did not read");
        return dense_[k];
    }
    auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    check(it != ids_.end() && *it == id, "product met a variable it did not read");
    return infos_[static_cast<std::size_t>(it - ids_.begin())];
}

void collect_ids(const Expression& expression, KeyForm form, std::vector<VarId>& out) {
    for (const OneVarTerm& t : expression.linear()) out.push_back(t.idx);
    if (expression.quadratic()) {
        for (const PairTerm& t : *expression.quadratic()) {
            out.push_back(t.row());
            out.push_back(t.col());
        }
    }
    if (!expression.higher_order()) return;
    const std::size_t step = form == KeyForm::Runs ? 2 : 1;
    expression.higher_order()->for_each([&out, step](std::span<const VarId> key, double) {
        for (std::size_t k = 0; k < key.size(); k += step) out.push_back(key[k]);
    });
}

void ItemSink::reduce(const VarInfoTable& info, std::span<const VarId> first, std::span<const VarId> second,
                      std::initializer_list<VarId> extra, double bias) {
    poll_.step();
    counted_.clear();
    // A key in run form holds (id, count) pairs, in the other form one id a
    // factor.
    const bool run_keys = form_ == KeyForm::Runs;
    const std::size_t pieces =
        (run_keys ? (first.size() + second.size()) / 2 : first.size() + second.size()) + extra.size();
    // Long lists of distinct factors get an index; short ones (the usual
    // case) are searched directly.
    std::unordered_map<VarId, std::size_t> index;
    const bool indexed = pieces > 16;
    auto find = [&](VarId id) -> Counted* {
        if (indexed) {
            auto it = index.find(id);
            return it == index.end() ? nullptr : &counted_[it->second];
        }
        for (Counted& c : counted_)
            if (c.id == id) return &c;
        return nullptr;
    };
    // Counts `times` occurrences of `id`; false when its partner came before.
    // The occurrences of one run are counted at once: between them only the
    // id itself is counted, and no variable is its own partner.
    auto count = [&](VarId id, std::uint64_t times) {
        const VarInfo& var = info[id];
        if (var.has_partner && find(var.partner) != nullptr) return false;
        if (Counted* held = find(id)) {
            held->count += times;
        } else {
            if (indexed) index.emplace(id, counted_.size());
            counted_.push_back({id, var.vtype, times});
        }
        return true;
    };
    bool vanishes = false;
    if (run_keys) {
        for (std::span<const VarId> key : {first, second}) {
            check(key.size() % 2 == 0, "a key in run form of odd length");
            for (std::size_t k = 0; k < key.size() && !vanishes; k += 2) vanishes = !count(key[k], key[k + 1]);
        }
    } else {
        for (std::size_t k = 0; k < first.size() && !vanishes; ++k) vanishes = !count(first[k], 1);
        for (std::size_t k = 0; k < second.size() && !vanishes; ++k) vanishes = !count(second[k], 1);
    }
    for (auto it = extra.begin(); it != extra.end() && !vanishes; ++it) vanishes = !count(*it, 1);
    if (vanishes) {
        constant(0.0);
        return;
    }

    // Each variable's reduced count, and the reduced length.
    std::uint64_t length = 0;
    for (Counted& c : counted_) {
        if (c.vtype == Vtype::Binary) c.count = 1;
        if (c.vtype == Vtype::Spin) c.count %= 2;
        length += c.count;
    }
    if (length > 2) {
        if (!result_.higher_order() && is_zero_bias(bias)) return;
        // A higher-order key holds its ids in ascending order (each id once
        // in run form).
        std::sort(counted_.begin(), counted_.end(), [](const Counted& a, const Counted& b) { return a.id < b.id; });
    }
    // The reduced list: in first-appearance order up to two factors (a
    // quadratic item orders its pair itself).
    reduced_.clear();
    for (const Counted& c : counted_) {
        if (c.count == 0) continue;
        if (run_keys) {
            reduced_.push_back(c.id);
            reduced_.push_back(checked_cast<VarId>(c.count));
        } else if (c.count == 1) {
            reduced_.push_back(c.id);
        } else {
            reduced_.insert(reduced_.end(), c.count, c.id);
        }
    }
    switch (length) {
    case 0: constant(bias); return;
    case 1: linear(reduced_[0], bias); return;
    case 2:
        // [a, b] in the one form; [a, 2] or [a, 1, b, 1] in the other.
        if (run_keys)
            quadratic(reduced_[0], reduced_.size() == 2 ? reduced_[0] : reduced_[2], bias);
        else
            quadratic(reduced_[0], reduced_[1], bias);
        return;
    default: break;
    }
    higher_order(reduced_, bias);
}

}  // namespace vexa
