// Operation sequences on an environment, read from the input, checked after
// each step against the plain model of tests/fuzz/environment_check.hpp.

#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/fuzz/environment_check.hpp"

namespace {

using namespace vexa;
using namespace vexa::fuzz;

// Fails the run with the problem's text whenever a check reports one.
void require_no(const Problem& problem) { require(!problem, problem ? *problem : ""); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Environment env;
    EnvironmentModel model;
    // Gives an index into the model's records, which mirror the environment's entries in order;
    // with no records, the operations that need one are skipped.
    auto pick = [&]() -> std::optional<std::size_t> {
        if (model.records.empty()) return std::nullopt;
        return in.ConsumeIntegralInRange<std::size_t>(0, model.records.size() - 1);
    };

    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: {
            const std::string name = in.ConsumeRandomLengthString(6);
            // Takes one of the first five Vtype values, so every type, InvertedBinary included,
            // can be asked for directly.
            const auto vtype = static_cast<Vtype>(in.ConsumeIntegralInRange(0, 4));
            std::optional<LazyBounds> bounds;
            // Only a lower bound is drawn, and it can be any double, NaN and infinities included;
            // the model's rules decide the upper side.
            if (in.ConsumeBool()) bounds = LazyBounds{Bound::bounded(in.ConsumeFloatingPoint<double>()), std::nullopt};
            const std::optional<ErrorKind> expected = model.insert(name, vtype, bounds);
            // kind_of gives the error kind, or nothing on success, so failures and successes are
            // both compared with the model.
            require(kind_of([&] { env.insert(name, vtype, bounds); }) == expected, "insert as the model says");
            break;
        }
        case 1: {
            const auto k = pick();
            if (!k) break;
            const VarId id = model.records[*k].id;
            std::optional<VarId> partner, got;
            const std::optional<ErrorKind> expected = model.partner_or_insert_inverted(id, partner);
            require(kind_of([&] { got = env.partner_or_insert_inverted(id); }) == expected && got == partner,
                    "partner_or_insert_inverted as the model says");
            break;
        }
        case 2: {
            const auto k = pick();
            if (!k) break;
            // The picked record exists, so the environment removes it by id and the model removes
            // it by position, keeping the two aligned.
            env.remove(model.records[*k].id);
            model.remove(*k);
            break;
        }
        case 3: require_no(lookup_problem(env, model, in.ConsumeRandomLengthString(6))); break;
        case 4: {
            std::optional<Environment> rebuilt;
            require_no(copies_problem(env, model, rebuilt));
            // Later steps act on the environment that from_records built, so it is exercised as
            // well.
            env = std::move(*rebuilt);
            break;
        }
        default: {
            const std::string name = in.ConsumeRandomLengthString(6);
            std::optional<std::vector<std::uint64_t>> fallback;
            // A single arbitrary 64-bit number, which the model turns into the name suffix through
            // Sqids.
            if (in.ConsumeBool()) fallback = std::vector<std::uint64_t>{in.ConsumeIntegral<std::uint64_t>()};
            const std::optional<ErrorKind> expected =
                model.insert_with_fallback(name, Vtype::Real, std::nullopt, fallback);
            require(kind_of([&] { env.insert_with_fallback(name, Vtype::Real, std::nullopt, fallback); }) == expected,
                    "insert_with_fallback as the model says");
            break;
        }
        }
        // The whole state is compared after every step, including steps that ended in an error and
        // must have changed nothing.
        require_no(environment_problem(env, model));
    }
    return 0;
}
