// Stored bytes mutated from valid ones (flipped, cut, spliced, overwritten
// bytes) and plain random bytes, read by every reader: the bounded version
// of the stored_* fuzz drivers, with the same checks.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/engine/fuzz_scale.hpp"
#include "tests/fuzz/stored_checks.hpp"

namespace vexa {
namespace {

using ser::Bytes;

Model seed_model() {
    Model m(std::string("m"), Sense::Max);
    const VarId x = m.add_var("x", Vtype::Binary).id();
    m.environment().invert(VarRef(m.environment(), x));
    const VarId y = m.add_var("y", Vtype::Integer, LazyBounds{Bound::bounded(-3), Bound::unbounded()}).id();
    const VarId z = m.add_var("z", Vtype::Real).id();
    const VarId s = m.add_var("s", Vtype::Spin).id();
    Expression objective(m.environment(), 0.5);
    objective.linear_mut().add(x, 1.0);
    objective.ensure_quadratic().add(y, z, -2.0);
    const VarId term[] = {x, y, s};
    objective.ensure_higher_order().add(term, 3.0);
    m.set_objective(objective);
    Expression lhs(m.environment(), 1.0);
    lhs.linear_mut().add(z, 4.0);
    m.constraints_mut().add_constraint(Constraint(lhs, Comparator::Ge, 2.0, std::string("k")));
    m.constraints_mut().add_constraint(Constraint(objective, Comparator::Le, 7.0));
    return m;
}

// Valid stored bytes of every kind, plain and compressed.
std::vector<Bytes> seeds(const Model& m) {
    std::vector<Bytes> out;
    for (bool compress : {false, true}) {
        out.push_back(ser::encode_versioned(m, compress, std::nullopt));
        out.push_back(ser::encode_versioned(m.environment(), compress, std::nullopt));
        out.push_back(ser::encode_versioned(m.objective(), compress, std::nullopt));
        out.push_back(ser::encode_versioned(m.constraints(), compress, std::nullopt));
    }
    return out;
}

Bytes mutate(Bytes bytes, std::mt19937_64& random) {
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    for (auto rounds = 1 + random() % 4; rounds > 0; --rounds) {
        switch (random() % 6) {
        case 0:
            if (!bytes.empty()) bytes[pick(bytes.size())] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
        case 1:
            if (!bytes.empty()) bytes[pick(bytes.size())] = static_cast<std::uint8_t>(random());
            break;
        case 2: bytes.resize(pick(bytes.size() + 1)); break;
        case 3: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pick(bytes.size() + 1)), static_cast<std::uint8_t>(random())); break;
        case 4:
            // A varint-looking run: large lengths and counts.
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pick(bytes.size() + 1)), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
            break;
        case 5:
            if (bytes.size() > 2) {
                const std::size_t from = pick(bytes.size());
                const std::size_t len = pick(bytes.size() - from);
                const Bytes piece(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(from + len));
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pick(bytes.size() + 1)), piece.begin(), piece.end());
            }
            break;
        }
    }
    return bytes;
}

void check_all(const Bytes& input, const ArcEnv& env) {
    for (const fuzz::Problem& problem :
         {fuzz::check_environment(input), fuzz::check_expression(input, env), fuzz::check_collection(input, env),
          fuzz::check_model(input)})
        if (problem) ADD_FAILURE() << *problem << " for " << ::testing::PrintToString(input);
}

TEST(FuzzStored, MutatedAndRandomBytesEndInAnObjectOrAnError) {
    const Model m = seed_model();
    const std::vector<Bytes> valid = seeds(m);
    for (const Bytes& seed : valid) check_all(seed, m.environment());
    std::mt19937_64 random(20261214);
    for (int i = 0; i < 1000 * FUZZ_SCALE; ++i) {
        check_all(mutate(valid[random() % valid.size()], random), m.environment());
        Bytes noise(random() % 48);
        for (auto& b : noise) b = static_cast<std::uint8_t>(random());
        check_all(noise, m.environment());
    }
}

}  // namespace
}  // namespace vexa
