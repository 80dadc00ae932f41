#pragma once
// An environment against a plain model: a list of records in insertion
// order, the records removed, and the next id. The model says what each
// operation must give (the new record, or the kind of error that leaves
// everything as it was); `environment_problem` compares the whole state.
//
// Shared by the libFuzzer driver and the bounded tests in tests/engine.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/environment.hpp"
#include "engine/error/error.hpp"
#include "engine/hashing/sqids.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace vexa::fuzz {

// The name rules, read directly: an ASCII letter, then letters, digits, '_',
// ',', '(' and ')'.
inline bool valid_name(const std::string& name) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (name.empty() || !letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == ',' || c == '(' || c == ')';
    });
}

// The bounds the rules give, or nothing when they refuse them.
inline std::optional<Bounds> expected_bounds(const std::optional<LazyBounds>& given, Vtype vtype) {
    Bounds b = default_bounds(vtype);
    if (given) {
        if (vtype == Vtype::Binary || vtype == Vtype::Spin) return std::nullopt;
        b.lower = given->lower.value_or(Bound::bounded(0.0));
        b.upper = given->upper.value_or(vtype == Vtype::InvertedBinary ? Bound::bounded(1.0) : Bound::unbounded());
    }
    auto whole = [](const Bound& side) {
        return !side.is_bounded() || (std::isfinite(side.value()) && std::trunc(side.value()) == side.value());
    };
    if (vtype == Vtype::Integer && !(whole(b.lower) && whole(b.upper))) return std::nullopt;
    return b;
}

inline bool same_bounds(const Bounds& a, const Bounds& b) {
    auto side = [](const Bound& x, const Bound& y) {
        return x.is_bounded() == y.is_bounded() &&
               (!x.is_bounded() || x.value() == y.value() || (std::isnan(x.value()) && std::isnan(y.value())));
    };
    return side(a.lower, b.lower) && side(a.upper, b.upper);
}

struct EnvironmentModel {
    struct Record {
        VarId id;
        std::string name;
        Vtype vtype;
        Bounds bounds;
        std::optional<VarId> partner;
    };
    std::vector<Record> records;
    std::vector<Record> removed;
    VarId next = 0;

    std::optional<std::size_t> find(const std::string& name) const {
        for (std::size_t k = 0; k < records.size(); ++k)
            if (records[k].name == name) return k;
        return std::nullopt;
    }
    std::optional<std::size_t> find(VarId id) const {
        for (std::size_t k = 0; k < records.size(); ++k)
            if (records[k].id == id) return k;
        return std::nullopt;
    }

    // The outcome of `insert`; appends the record on success.
    std::optional<ErrorKind> insert(const std::string& name, Vtype vtype, const std::optional<LazyBounds>& given) {
        if (!valid_name(name)) return ErrorKind::VariableNameInvalid;
        if (find(name)) return ErrorKind::VariableExists;
        const std::optional<Bounds> bounds = expected_bounds(given, vtype);
        if (!bounds) return ErrorKind::InvalidBounds;
        records.push_back({next++, name, vtype, *bounds, std::nullopt});
        return std::nullopt;
    }

    // The outcome of `insert_with_fallback`: a valid name that is taken gets
    // "_" and the Sqids text of the fallback numbers, or of the holder's id.
    std::optional<ErrorKind> insert_with_fallback(const std::string& name, Vtype vtype,
                                                  const std::optional<LazyBounds>& given,
                                                  const std::optional<std::vector<std::uint64_t>>& fallback) {
        std::string target = name;
        if (valid_name(name) && find(name)) {
            const std::vector<std::uint64_t> numbers =
                fallback ? *fallback : std::vector<std::uint64_t>{records[*find(name)].id};
            target = name + "_" + sqids_encode(numbers);
        }
        return insert(target, vtype, given);
    }

    // The outcome of `insert_inverted`; appends the partner on success.
    std::optional<ErrorKind> insert_inverted(VarId binary) {
        const std::size_t k = *find(binary);
        if (records[k].vtype != Vtype::Binary) return ErrorKind::InvalidInversion;
        const std::string name = "~" + records[k].name;
        if (find(name)) return ErrorKind::VariableExists;
        records.push_back({next, name, Vtype::InvertedBinary, default_bounds(Vtype::InvertedBinary), binary});
        records[k].partner = next++;
        return std::nullopt;
    }

    // The outcome of `partner_or_insert_inverted`: an existing link, else a
    // new partner; `partner` receives the id it gives.
    std::optional<ErrorKind> partner_or_insert_inverted(VarId id, std::optional<VarId>& partner) {
        partner.reset();
        const auto k = find(id);
        if (!k) return ErrorKind::VariableNotExisting;
        const Record& r = records[*k];
        if (r.vtype == Vtype::Spin || r.vtype == Vtype::Integer || r.vtype == Vtype::Real)
            return ErrorKind::UnsupportedOperation;
        if (r.partner) {
            partner = r.partner;
            return std::nullopt;
        }
        if (r.vtype == Vtype::InvertedBinary) return ErrorKind::InvalidInversion;
        const std::optional<ErrorKind> error = insert_inverted(id);
        if (!error) partner = records.back().id;
        return error;
    }

    void remove(std::size_t k) {
        removed.push_back(records[k]);
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(k));
    }
};

// What the lookups by `name` give that the model does not say, or nothing.
inline Problem lookup_problem(const Environment& env, const EnvironmentModel& m, const std::string& name) {
    const auto k = m.find(name);
    const std::optional<ErrorKind> missing =
        k ? std::nullopt : std::optional<ErrorKind>(ErrorKind::VariableNotExisting);
    if (env.contains(name) != k.has_value()) return "contains(name) of " + debug_text(name);
    const std::optional<VarId> id = env.id_of(name);
    if (id.has_value() != k.has_value() || (id && *id != m.records[*k].id)) return "id_of of " + debug_text(name);
    if (kind_of([&] { env.lookup(name); }) != missing) return "lookup of " + debug_text(name);
    if (kind_of([&] { env.vtype_of(name); }) != missing) return "vtype_of of " + debug_text(name);
    return std::nullopt;
}

// Where `env` differs from the model, or nothing.
inline Problem environment_problem(const Environment& env, const EnvironmentModel& m) {
    if (env.size() != m.records.size()) return "size";
    if (env.next_idx() != m.next) return "next id";
    for (std::size_t k = 0; k < m.records.size(); ++k) {
        const EnvironmentModel::Record& r = m.records[k];
        const Environment::Entry& entry = env.entries()[k];
        const std::string at = " of record " + std::to_string(k);
        if (entry.id != r.id) return "id" + at;
        if (entry.variable.name.str() != r.name) return "name" + at;
        if (entry.variable.vtype != r.vtype) return "type" + at;
        if (entry.variable.partner != r.partner) return "partner" + at;
        if (!same_bounds(entry.variable.bounds, r.bounds)) return "bounds" + at;
        const Variable* v = env.try_get(r.id);
        if (v == nullptr || v->name.str() != r.name) return "lookup by id" + at;
        if (env.id_of(r.name) != r.id) return "name index" + at;
        if (!env.contains(r.id)) return "contains(id)" + at;
    }
    for (const EnvironmentModel::Record& r : m.removed) {
        const std::string what = " of removed id " + std::to_string(r.id);
        if (env.contains(r.id) || env.try_get(r.id) != nullptr) return "still there" + what;
        if (kind_of([&] { env.get(r.id); }) != ErrorKind::VariableNotExisting) return "get" + what;
        if (!m.find(r.name) && env.contains(r.name)) return "name still there" + what;
    }
    if (env.contains(m.next)) return "the next id is taken";
    return std::nullopt;
}

// A deep copy and a rebuild from the records hold the model's state; the
// copy has an id of its own. Puts the rebuilt environment in `rebuilt`.
inline Problem copies_problem(const Environment& env, const EnvironmentModel& m, std::optional<Environment>& rebuilt) {
    const Environment copy = env.deep_clone();
    if (copy.id() == env.id()) return "a deep copy keeps the id";
    if (Problem problem = environment_problem(copy, m)) return "deep copy: " + *problem;
    rebuilt.emplace(Environment::from_records(env.entries(), env.next_idx()));
    if (Problem problem = environment_problem(*rebuilt, m)) return "rebuilt: " + *problem;
    return std::nullopt;
}

}  // namespace vexa::fuzz
