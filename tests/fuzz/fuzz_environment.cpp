// Operation sequences on an environment, read from the input, checked after
// each step against a plain list of records.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/environment.hpp"
#include "engine/error/error.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

using namespace vexa;
using fuzz::require;

struct Record {
    VarId id;
    std::string name;
    Vtype vtype;
    std::optional<VarId> partner;
};

bool valid_name(const std::string& name) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (name.empty() || !letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == ',' || c == '(' || c == ')';
    });
}

std::optional<ErrorKind> kind_of(auto&& action) {
    try {
        action();
    } catch (const VexaModelError& error) {
        return error.kind();
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Environment env;
    std::vector<Record> model;
    std::vector<Record> removed;
    VarId next = 0;
    auto find = [&](const std::string& name) -> Record* {
        for (Record& r : model)
            if (r.name == name) return &r;
        return nullptr;
    };
    auto pick = [&]() -> Record* { return model.empty() ? nullptr : &model[in.ConsumeIntegralInRange<std::size_t>(0, model.size() - 1)]; };

    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: {
            const std::string name = in.ConsumeRandomLengthString(6);
            const auto vtype = static_cast<Vtype>(in.ConsumeIntegralInRange(0, 4));
            std::optional<LazyBounds> bounds;
            if (in.ConsumeBool()) bounds = LazyBounds{Bound::bounded(in.ConsumeFloatingPoint<double>()), std::nullopt};
            std::optional<ErrorKind> expected;
            if (!valid_name(name)) expected = ErrorKind::VariableNameInvalid;
            else if (find(name)) expected = ErrorKind::VariableExists;
            const std::optional<ErrorKind> got = kind_of([&] { env.insert(name, vtype, bounds); });
            if (expected) {
                require(got == expected, "insert fails as expected");
            } else if (!got) {
                model.push_back({next++, name, vtype, std::nullopt});
            } else {
                require(*got == ErrorKind::InvalidBounds, "only the bounds may refuse a free valid name");
            }
            break;
        }
        case 1: {
            Record* r = pick();
            if (!r) break;
            const VarId id = r->id;
            const std::optional<ErrorKind> got = kind_of([&] { env.partner_or_insert_inverted(id); });
            if (r->partner) {
                require(!got, "an existing link is returned");
            } else if (r->vtype == Vtype::Binary && !find("~" + r->name)) {
                require(!got, "a Binary gets a partner");
                r->partner = next;
                const std::string inverted = "~" + r->name;
                model.push_back({next++, inverted, Vtype::InvertedBinary, id});
            } else {
                require(got.has_value(), "inversion refused");
            }
            break;
        }
        case 2: {
            Record* r = pick();
            if (!r) break;
            env.remove(r->id);
            removed.push_back(*r);
            model.erase(model.begin() + (r - model.data()));
            break;
        }
        case 3: {
            const std::string name = in.ConsumeRandomLengthString(6);
            const Record* r = find(name);
            require(env.id_of(name) == (r ? std::optional<VarId>(r->id) : std::nullopt), "lookup by name");
            break;
        }
        case 4: {
            std::vector<Environment::Entry> entries = env.entries();
            env = Environment::from_records(std::move(entries), env.next_idx());
            break;
        }
        default: {
            const std::string name = in.ConsumeRandomLengthString(6);
            std::optional<std::vector<std::uint64_t>> fallback;
            if (in.ConsumeBool()) fallback = std::vector<std::uint64_t>{in.ConsumeIntegral<std::uint64_t>()};
            std::optional<VarId> id;
            (void)kind_of([&] { id = env.insert_with_fallback(name, Vtype::Real, std::nullopt, fallback); });
            if (id) {
                require(*id == next, "fallback insert takes the next id");
                model.push_back({next++, env.try_get(*id)->name.str(), Vtype::Real, std::nullopt});
            }
            break;
        }
        }
        require(env.size() == model.size() && env.next_idx() == next, "sizes");
        for (std::size_t k = 0; k < model.size(); ++k) {
            const Record& r = model[k];
            require(env.entries()[k].id == r.id, "order");
            const Variable* v = env.try_get(r.id);
            require(v && v->name.str() == r.name && v->vtype == r.vtype && v->partner == r.partner, "record");
            require(env.id_of(r.name) == r.id, "name index");
        }
        for (const Record& r : removed) require(!env.contains(r.id), "removed id gone");
    }
    return 0;
}
