#pragma once
// Stored bytes of any shape, read by each object type's reader. A read ends
// in an object, a VexaModelError, the decompressor's error or one of the
// internal faults the readers name for records no writer produces; never a
// crash, a hang or an allocation beyond a bound of the input. What reads
// successfully is written again and read again: from the second writing on,
// the bytes must not change (the first may, as reading normalises: constants
// move to right sides, generated names are taken, zero terms drop).
// Models, collections and expressions also read back with the contents they
// were read with.
//
// Shared by the libFuzzer drivers and the bounded tests in tests/engine.
// Each check returns the problem it found, or nothing.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/core/expression_ids.hpp"
#include "engine/serializer/encodables.hpp"
#include "engine/serializer/model_hash.hpp"
#include "engine/unwind/fault.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace vexa::fuzz {

// Records may name any 32-bit id; writing one again allocates dense lists up
// to the largest, so only objects with modest ids are written back.
inline constexpr VarId WRITE_BACK_LIMIT = 1u << 16;

// An expression's largest id is vexa::largest_id.
using vexa::largest_id;

inline VarId largest_id(const Environment& env) {
    VarId largest = 0;
    for (const Environment::Entry& entry : env.entries()) largest = std::max(largest, entry.id);
    return largest;
}

inline VarId largest_id(const Model& m) {
    VarId largest = std::max(largest_id(m.objective()), largest_id(*m.environment().read()));
    for (const auto& entry : m.constraints()) largest = std::max(largest, largest_id(entry.constraint.lhs()));
    return largest;
}

inline VarId largest_id(const ConstraintCollection& c) {
    VarId largest = 0;
    for (const auto& entry : c) largest = std::max(largest, largest_id(entry.constraint.lhs()));
    return largest;
}

// Solutions name their variables and hold no ids.
inline VarId largest_id(const Solution&) { return 0; }

// Runs `read` on `input`; nothing when it refuses the bytes in one of the
// allowed ways.
template <class Read>
auto try_read(Read&& read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const VexaModelError&) {
    } catch (const ser::DecompressionError&) {
    } catch (const InternalFault&) {
    }
    return std::nullopt;
}

// `first` and what its writing reads back hold the same contents, each item
// of one found with its bias in the other (objects holding NaN, which equals
// nothing, are not compared).
template <class Object, class Write, class Read>
Problem same_contents(const Object& first, Write&& write, Read&& read) {
    if (largest_id(first) >= WRITE_BACK_LIMIT || !first.equal_contents(first)) return std::nullopt;
    const Object back = read(write(first));
    if (!first.equal_contents(back) || !back.equal_contents(first)) return "what was read reads back different";
    return std::nullopt;
}

// Writes, reads and writes again twice; the last two writings must agree.
template <class Object, class Write, class Read>
Problem stable(const Object& first, Write&& write, Read&& read) {
    if (largest_id(first) >= WRITE_BACK_LIMIT) return std::nullopt;
    const ser::Bytes once = write(first);
    const ser::Bytes twice = write(read(once));
    const ser::Bytes thrice = write(read(twice));
    if (twice != thrice) return "writing what was read does not settle";
    return std::nullopt;
}

inline Problem check_environment(ser::ByteView input) {
    auto env = try_read([&] { return ser::load_environment(input); });
    if (!env) return std::nullopt;
    return stable(
        *env, [](const Environment& e) { return ser::encode_versioned(ArcEnv(e.deep_clone()), false, std::nullopt); },
        [](const ser::Bytes& b) { return ser::load_environment(b); });
}

inline Problem check_expression(ser::ByteView input, const ArcEnv& env) {
    auto e = try_read([&] { return ser::load_expression(input, env); });
    if (!e) return std::nullopt;
    const auto write = [](const Expression& x) { return ser::encode_versioned(x, false, std::nullopt); };
    const auto read = [&](const ser::Bytes& b) { return ser::load_expression(b, env); };
    if (Problem problem = same_contents(*e, write, read)) return problem;
    return stable(*e, write, read);
}

inline Problem check_collection(ser::ByteView input, const ArcEnv& env) {
    auto c = try_read([&] { return ser::load_collection(input, env); });
    if (!c) return std::nullopt;
    const auto write = [](const ConstraintCollection& x) { return ser::encode_versioned(x, false, std::nullopt); };
    const auto read = [&](const ser::Bytes& b) { return ser::load_collection(b, env); };
    if (Problem problem = same_contents(*c, write, read)) return problem;
    return stable(*c, write, read);
}

inline Problem check_model(ser::ByteView input) {
    auto m = try_read([&] { return ser::load_model(input); });
    if (!m) return std::nullopt;
    if (largest_id(*m) >= WRITE_BACK_LIMIT) return std::nullopt;
    if (Problem problem = same_contents(
            *m, [](const Model& x) { return ser::encode_versioned(x, false, std::nullopt); },
            [](const ser::Bytes& b) { return ser::load_model(b); }))
        return problem;
    // Once settled, a model and what it reads back as hash alike.
    const Model again = ser::load_model(ser::encode_versioned(*m, true, 1));
    const Model third = ser::load_model(ser::encode_versioned(again, false, std::nullopt));
    if (ser::hash_model(again) != ser::hash_model(third)) return "a model read back hashes differently";
    return stable(
        again, [](const Model& x) { return ser::encode_versioned(x, false, std::nullopt); },
        [](const ser::Bytes& b) { return ser::load_model(b); });
}

inline Problem check_solution(ser::ByteView input) {
    auto s = try_read([&] { return ser::load_solution(input); });
    if (!s) return std::nullopt;
    return stable(
        *s, [](const Solution& x) { return ser::encode_versioned(x, false, std::nullopt); },
        [](const ser::Bytes& b) { return ser::load_solution(b); });
}

}  // namespace vexa::fuzz
