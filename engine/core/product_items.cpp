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

void collect_ids(const Expression& expression, std::vector<VarId>& out) {
    for (const OneVarTerm& t : expression.linear()) out.push_back(t.idx);
    if (expression.quadratic()) {
        for (const PairTerm& t : *expression.quadratic()) {
            out.push_back(t.row());
            out.push_back(t.col());
        }
    }
    if (expression.higher_order()) {
        expression.higher_order()->for_each(
            [&out](std::span<const VarId> ids, double) { out.insert(out.end(), ids.begin(), ids.end()); });
    }
}

void ItemSink::flush_linear() {
    if (linear_.empty()) return;
    result_.linear_mut().add_items(std::move(linear_));
    linear_.clear();
    linear_limit_ = std::max(BATCH_FLOOR, result_.linear().size());
}

void ItemSink::flush_quadratic() {
    if (quadratic_.empty()) return;
    // Only a non-zero item attaches the store, and only those are gathered.
    result_.ensure_quadratic().add_items(std::move(quadratic_));
    quadratic_.clear();
    quadratic_limit_ = std::max(BATCH_FLOOR, result_.quadratic()->size());
}

void ItemSink::finish() {
    flush_linear();
    flush_quadratic();
}

void ItemSink::higher_order(std::span<VarId> ids, double bias) {
    if (!result_.higher_order() && is_zero_bias(bias)) return;
    std::sort(ids.begin(), ids.end());
    result_.ensure_higher_order().at_sorted(ids) += bias;
}

void ItemSink::by_length(std::span<VarId> ids, double bias) {
    switch (ids.size()) {
    case 0: constant(bias); break;
    case 1: linear(ids[0], bias); break;
    case 2: quadratic(ids[0], ids[1], bias); break;
    default: higher_order(ids, bias);
    }
}

void ItemSink::two_factor(VarId u, const VarInfo& u_info, VarId v, const VarInfo& v_info, double bias) {
    poll_.step();
    if (u == v) {
        switch (u_info.vtype) {
        case Vtype::Binary:
        case Vtype::InvertedBinary: linear(v, bias); return;
        case Vtype::Spin: constant(bias); return;
        case Vtype::Integer:
        case Vtype::Real: quadratic(v, v, bias); return;
        }
        raise_fault("unknown variable type");
    }
    if (u_info.is_binary_kind() && v_info.partners(u)) {
        constant(0.0);
        return;
    }
    quadratic(v, u, bias);
}

void ItemSink::reduce_factors(std::span<const VarId> ids, const VarInfoTable& info, double bias) {
    poll_.step();
    counted_.clear();
    // Long lists of distinct factors get an index; short ones (the usual
    // case) are searched directly.
    std::unordered_map<VarId, std::size_t> index;
    const bool indexed = ids.size() > 16;
    auto find = [&](VarId id) -> Counted* {
        if (indexed) {
            auto it = index.find(id);
            return it == index.end() ? nullptr : &counted_[it->second];
        }
        for (Counted& c : counted_)
            if (c.id == id) return &c;
        return nullptr;
    };
    for (VarId id : ids) {
        const VarInfo& var = info[id];
        if (var.has_partner && find(var.partner) != nullptr) {
            constant(0.0);
            return;
        }
        if (Counted* held = find(id)) {
            ++held->count;
        } else {
            if (indexed) index.emplace(id, counted_.size());
            counted_.push_back({id, var.vtype, 1});
        }
    }
    reduced_.clear();
    for (const Counted& c : counted_) {
        switch (c.vtype) {
        case Vtype::Binary: reduced_.push_back(c.id); break;
        case Vtype::Spin:
            if (c.count % 2 == 1) reduced_.push_back(c.id);
            break;
        case Vtype::InvertedBinary:
        case Vtype::Integer:
        case Vtype::Real: reduced_.insert(reduced_.end(), c.count, c.id); break;
        }
    }
    by_length(reduced_, bias);
}

}  // namespace vexa
