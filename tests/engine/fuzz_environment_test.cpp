// Random sequences of insertions, fallback insertions, inversions, removals
// and lookups on an environment, checked step by step against a plain model
// (a vector of records): the same records in the same order, every id and
// name found where it should be and nowhere else, failures of the expected
// kind that leave everything as it was. Random names go through the name
// rules against a direct reading of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/environment.hpp"
#include "engine/error/error.hpp"
#include "engine/hashing/sqids.hpp"
#include "engine/unwind/fault.hpp"
#include "tests/engine/fuzz_scale.hpp"

namespace vexa {
namespace {

struct Record {
    VarId id;
    std::string name;
    Vtype vtype;
    Bounds bounds;
    std::optional<VarId> partner;
};

bool valid_name(const std::string& name) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (name.empty() || !letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == ',' || c == '(' || c == ')';
    });
}

// Mostly short valid names from a small alphabet (so that they collide),
// sometimes a random byte string.
std::string random_name(std::mt19937_64& random) {
    static const std::string letters = "abxyAB";
    static const std::string rest = "ab01_,()~ -.\xC3\xA9";
    std::string name;
    if (random() % 8 == 0) {
        name.resize(random() % 5);
        for (char& c : name) c = static_cast<char>(random() % 256);
        return name;
    }
    name += letters[random() % letters.size()];
    for (auto n = random() % 3; n > 0; --n) name += rest[random() % (random() % 4 == 0 ? rest.size() : 7)];
    return name;
}

Vtype random_vtype(std::mt19937_64& random) { return static_cast<Vtype>(random() % 5); }

std::optional<Bound> random_side(std::mt19937_64& random) {
    switch (random() % 6) {
    case 0: return std::nullopt;
    case 1: return Bound::unbounded();
    case 2: return Bound::bounded(static_cast<double>(static_cast<int>(random() % 11) - 5));
    case 3: return Bound::bounded((static_cast<int>(random() % 11) - 5) / 4.0);
    case 4: return Bound::bounded(std::numeric_limits<double>::quiet_NaN());
    default: return Bound::bounded(random() % 2 ? INFINITY : -INFINITY);
    }
}

std::optional<LazyBounds> random_bounds(std::mt19937_64& random) {
    if (random() % 2) return std::nullopt;
    return LazyBounds{random_side(random), random_side(random)};
}

// The bounds the rules give, or nothing when they refuse them.
std::optional<Bounds> expected_bounds(const std::optional<LazyBounds>& given, Vtype vtype) {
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

bool same_bounds(const Bounds& a, const Bounds& b) {
    auto side = [](const Bound& x, const Bound& y) {
        return x.is_bounded() == y.is_bounded() &&
               (!x.is_bounded() || x.value() == y.value() || (std::isnan(x.value()) && std::isnan(y.value())));
    };
    return side(a.lower, b.lower) && side(a.upper, b.upper);
}

class EnvFuzz {
public:
    explicit EnvFuzz(std::uint64_t seed) : random_(seed) {}

    void run(int steps) {
        for (int step = 0; step < steps; ++step) {
            this->step();
            verify();
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "at step " << step;
                return;
            }
        }
    }

private:
    std::optional<std::size_t> find(const std::string& name) const {
        for (std::size_t k = 0; k < model_.size(); ++k)
            if (model_[k].name == name) return k;
        return std::nullopt;
    }
    std::optional<std::size_t> find(VarId id) const {
        for (std::size_t k = 0; k < model_.size(); ++k)
            if (model_[k].id == id) return k;
        return std::nullopt;
    }
    VarId random_id() {
        if (!model_.empty() && random_() % 4 != 0) return model_[random_() % model_.size()].id;
        return static_cast<VarId>(random_() % (next_ + 2));
    }

    // The expected outcome of an insertion; appends to the model on success.
    std::optional<ErrorKind> expect_insert(const std::string& name, Vtype vtype, const std::optional<LazyBounds>& given) {
        if (!valid_name(name)) return ErrorKind::VariableNameInvalid;
        if (find(name)) return ErrorKind::VariableExists;
        std::optional<Bounds> bounds = expected_bounds(given, vtype);
        if (!bounds) return ErrorKind::InvalidBounds;
        model_.push_back({next_++, name, vtype, *bounds, std::nullopt});
        return std::nullopt;
    }

    std::optional<ErrorKind> expect_inverted(VarId binary) {
        const std::size_t k = *find(binary);
        if (model_[k].vtype != Vtype::Binary) return ErrorKind::InvalidInversion;
        const std::string name = "~" + model_[k].name;
        if (find(name)) return ErrorKind::VariableExists;
        model_.push_back({next_, name, Vtype::InvertedBinary, default_bounds(Vtype::InvertedBinary), binary});
        model_[k].partner = next_++;
        return std::nullopt;
    }

    void step() {
        switch (random_() % 10) {
        case 0:
        case 1:
        case 2: {
            const std::string name = random_name(random_);
            const Vtype vtype = random_vtype(random_);
            const std::optional<LazyBounds> bounds = random_bounds(random_);
            const std::optional<ErrorKind> expected = expect_insert(name, vtype, bounds);
            std::optional<VarId> id;
            const std::optional<ErrorKind> got = kind_of([&] { id = env_.insert(name, vtype, bounds); });
            EXPECT_EQ(got, expected) << "insert " << debug_text(name);
            if (id) { EXPECT_EQ(*id, model_.back().id); }
            break;
        }
        case 3: {
            const std::string name = random_name(random_);
            const Vtype vtype = random_vtype(random_);
            const std::optional<LazyBounds> bounds = random_bounds(random_);
            std::optional<std::vector<std::uint64_t>> fallback;
            if (random_() % 2) fallback = std::vector<std::uint64_t>{random_() % 100, random_() % 3};
            std::string target = name;
            if (valid_name(name) && find(name)) {
                const std::vector<std::uint64_t> numbers =
                    fallback ? *fallback : std::vector<std::uint64_t>{model_[*find(name)].id};
                target = name + "_" + sqids_encode(numbers);
            }
            const std::optional<ErrorKind> expected = expect_insert(target, vtype, bounds);
            const std::optional<ErrorKind> got =
                kind_of([&] { env_.insert_with_fallback(name, vtype, bounds, fallback); });
            EXPECT_EQ(got, expected) << "insert_with_fallback " << debug_text(name);
            break;
        }
        case 4: {
            if (model_.empty()) return;
            const VarId binary = model_[random_() % model_.size()].id;
            const std::optional<ErrorKind> expected = expect_inverted(binary);
            EXPECT_EQ(kind_of([&] { env_.insert_inverted(binary); }), expected) << "insert_inverted " << binary;
            break;
        }
        case 5: {
            // The inversion operator: an existing link, else a new partner.
            const VarId id = random_id();
            std::optional<ErrorKind> expected;
            std::optional<VarId> partner;
            if (const auto k = find(id)) {
                const Record& r = model_[*k];
                if (r.vtype == Vtype::Spin || r.vtype == Vtype::Integer || r.vtype == Vtype::Real)
                    expected = ErrorKind::UnsupportedOperation;
                else if (r.partner)
                    partner = r.partner;
                else if (r.vtype == Vtype::InvertedBinary)
                    expected = ErrorKind::InvalidInversion;
                else if (!(expected = expect_inverted(id)))
                    partner = model_.back().id;
            } else {
                expected = ErrorKind::VariableNotExisting;
            }
            std::optional<VarId> got_partner;
            EXPECT_EQ(kind_of([&] { got_partner = env_.partner_or_insert_inverted(id); }), expected);
            EXPECT_EQ(got_partner, partner);
            break;
        }
        case 6:
        case 7: {
            if (model_.empty() || random_() % 3 == 0) return;
            const std::size_t k = random_() % model_.size();
            env_.remove(model_[k].id);
            removed_.push_back(model_[k]);
            model_.erase(model_.begin() + static_cast<std::ptrdiff_t>(k));
            break;
        }
        case 8: {
            // Lookups of random names, living, removed and unknown.
            std::string name = random_() % 2 && !removed_.empty() ? removed_[random_() % removed_.size()].name
                                                                   : random_name(random_);
            const auto k = find(name);
            EXPECT_EQ(env_.contains(name), k.has_value());
            EXPECT_EQ(env_.id_of(name), k ? std::optional<VarId>(model_[*k].id) : std::nullopt);
            EXPECT_EQ(kind_of([&] { env_.lookup(name); }),
                      k ? std::nullopt : std::optional<ErrorKind>(ErrorKind::VariableNotExisting));
            EXPECT_EQ(kind_of([&] { env_.vtype_of(name); }),
                      k ? std::nullopt : std::optional<ErrorKind>(ErrorKind::VariableNotExisting));
            break;
        }
        default: {
            // A copy, and a rebuild from the records, hold the same state.
            Environment copy = env_.deep_clone();
            EXPECT_NE(copy.id(), env_.id());
            std::vector<Environment::Entry> entries = env_.entries();
            Environment rebuilt = Environment::from_records(std::move(entries), env_.next_idx());
            for (const Environment* other : {&copy, &rebuilt}) {
                EXPECT_EQ(other->next_idx(), env_.next_idx());
                ASSERT_EQ(other->size(), env_.size());
                for (std::size_t k = 0; k < model_.size(); ++k) {
                    EXPECT_EQ(other->entries()[k].id, model_[k].id);
                    EXPECT_EQ(other->id_of(model_[k].name), model_[k].id);
                }
            }
            if (random_() % 2) env_ = std::move(rebuilt);
            break;
        }
        }
    }

    void verify() {
        ASSERT_EQ(env_.size(), model_.size());
        ASSERT_EQ(env_.next_idx(), next_);
        for (std::size_t k = 0; k < model_.size(); ++k) {
            const Record& r = model_[k];
            const Environment::Entry& entry = env_.entries()[k];
            EXPECT_EQ(entry.id, r.id);
            EXPECT_EQ(entry.variable.name.str(), r.name);
            EXPECT_EQ(entry.variable.vtype, r.vtype);
            EXPECT_EQ(entry.variable.partner, r.partner);
            EXPECT_TRUE(same_bounds(entry.variable.bounds, r.bounds));
            ASSERT_NE(env_.try_get(r.id), nullptr);
            EXPECT_EQ(env_.try_get(r.id)->name.str(), r.name);
            EXPECT_EQ(env_.id_of(r.name), r.id);
            EXPECT_TRUE(env_.contains(r.id));
        }
        for (const Record& r : removed_) {
            EXPECT_FALSE(env_.contains(r.id));
            EXPECT_EQ(env_.try_get(r.id), nullptr);
            EXPECT_EQ(kind_of([&] { env_.get(r.id); }), ErrorKind::VariableNotExisting);
            if (!find(r.name)) { EXPECT_FALSE(env_.contains(r.name)); }
        }
        EXPECT_FALSE(env_.contains(next_));
    }

    std::mt19937_64 random_;
    Environment env_;
    std::vector<Record> model_;
    std::vector<Record> removed_;
    VarId next_ = 0;
};

TEST(FuzzEnvironment, RandomOperationSequencesMatchAModel) {
    for (std::uint64_t seed = 1; seed <= 12 * FUZZ_SCALE; ++seed) {
        SCOPED_TRACE(seed);
        EnvFuzz(seed).run(300);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(FuzzEnvironment, NameRulesOnRandomBytes) {
    std::mt19937_64 random(17);
    Environment env;
    for (int k = 0; k < 5000 * FUZZ_SCALE; ++k) {
        std::string name(random() % 6, '\0');
        for (char& c : name) c = static_cast<char>(random() % 4 ? 0x20 + random() % 0x60 : random() % 256);
        EXPECT_EQ(!variable_name_problem(name).has_value(), valid_name(name)) << debug_text(name);
        const bool held = env.contains(name);
        const std::optional<ErrorKind> got = kind_of([&] { env.insert(name, Vtype::Real); });
        if (!valid_name(name))
            EXPECT_EQ(got, ErrorKind::VariableNameInvalid);
        else
            EXPECT_EQ(got, held ? std::optional<ErrorKind>(ErrorKind::VariableExists) : std::nullopt);
    }
}

TEST(FuzzEnvironment, ManyRemovalsKeepTheIndexesWhole) {
    // Long runs of removals at random places shift every later position;
    // the two indexes must follow through growth and backward-shift deletion.
    std::mt19937_64 random(3);
    Environment env;
    std::vector<std::pair<VarId, std::string>> alive;
    for (int round = 0; round < 6 * FUZZ_SCALE; ++round) {
        for (int k = 0; k < 400; ++k) {
            std::string name = "v";
            name.append(std::to_string(round)).append(1, '_').append(std::to_string(k));
            alive.emplace_back(env.insert(name, Vtype::Binary), name);
        }
        for (int k = 0; k < 300; ++k) {
            const std::size_t at = random() % alive.size();
            env.remove(alive[at].first);
            EXPECT_FALSE(env.contains(alive[at].second));
            alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(at));
        }
        ASSERT_EQ(env.size(), alive.size());
        for (std::size_t k = 0; k < alive.size(); ++k) {
            ASSERT_EQ(env.entries()[k].id, alive[k].first);
            ASSERT_EQ(env.id_of(alive[k].second), alive[k].first);
            ASSERT_NE(env.try_get(alive[k].first), nullptr);
        }
    }
}

TEST(FuzzEnvironment, RandomRecordsAreCheckedWhenRebuilt) {
    std::mt19937_64 random(11);
    for (int k = 0; k < 500 * FUZZ_SCALE; ++k) {
        std::vector<Environment::Entry> entries;
        const VarId next = static_cast<VarId>(random() % 8);
        for (auto n = random() % 6; n > 0; --n) {
            Variable v{default_bounds(Vtype::Binary), VarName(std::string(1, static_cast<char>('a' + random() % 4))),
                       std::nullopt, Vtype::Binary};
            if (random() % 3 == 0) v.partner = static_cast<VarId>(random() % 9);
            entries.push_back({static_cast<VarId>(random() % 9), std::move(v)});
        }
        bool ok = true;
        std::vector<VarId> ids;
        std::vector<std::string> names;
        for (const auto& e : entries) {
            ok = ok && e.id < next && (!e.variable.partner || *e.variable.partner < next) &&
                 std::find(ids.begin(), ids.end(), e.id) == ids.end() &&
                 std::find(names.begin(), names.end(), e.variable.name.str()) == names.end();
            ids.push_back(e.id);
            names.push_back(e.variable.name.str());
        }
        std::optional<Environment> rebuilt;
        const std::optional<ErrorKind> got =
            kind_of([&] { rebuilt.emplace(Environment::from_records(entries, next)); });
        EXPECT_EQ(got, ok ? std::nullopt : std::optional<ErrorKind>(ErrorKind::Decoding));
        if (rebuilt) {
            for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(rebuilt->id_of(names[i]), ids[i]);
            // Inserting continues at the stored next id.
            if (next < 8) { EXPECT_EQ(rebuilt->insert("fresh", Vtype::Real), next); }
        }
    }
}

TEST(FuzzEnvironment, IdsRunOutWithAnErrorNotAWrap) {
    Environment env = Environment::from_records({}, std::numeric_limits<VarId>::max() - 2);
    EXPECT_EQ(env.insert("a", Vtype::Binary), std::numeric_limits<VarId>::max() - 2);
    EXPECT_EQ(env.insert("b", Vtype::Binary), std::numeric_limits<VarId>::max() - 1);
    EXPECT_EQ(kind_of([&] { env.insert("c", Vtype::Binary); }), ErrorKind::Internal);
    const VarId a = *env.id_of("a");
    EXPECT_EQ(kind_of([&] { env.insert_inverted(a); }), ErrorKind::Internal);
    EXPECT_EQ(env.size(), 2u);
    EXPECT_FALSE(env.try_get(a)->partner.has_value());
}

}  // namespace
}  // namespace vexa
