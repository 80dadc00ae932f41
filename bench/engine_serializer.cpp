// Writing and reading the stored form of models, in the engine alone.
//
// For a model of n terms (n/5 binary variables, each in one linear term, and
// 4n/5 quadratic terms), with n = 10^5 and 10^6: encoding to stored bytes and
// decoding them again, without and with compression (level 3). Prints MB/s of
// record bytes (the uncompressed payload) and the ratio of the time per term
// between the two sizes: linear work shows as a ratio near 1.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/serializer/encodables.hpp"
#include "engine/types/decimal.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vexa;

Model make_model(std::size_t terms) {
    Model m(std::string("bench"), Sense::Min);
    const std::size_t n = terms / 5;
    std::string name;
    for (std::size_t i = 0; i < n; ++i) {
        name.assign(1, 'x');
        append_decimal(name, i);
        m.add_var(name, Vtype::Binary);
    }
    Expression objective(m.environment(), 1.0);
    std::vector<OneVarTerm> linear;
    std::vector<PairTerm> pairs;
    for (std::size_t i = 0; i < n; ++i) {
        const auto id = static_cast<VarId>(i);
        linear.push_back({id, 1.0 + static_cast<double>(i % 7)});
        for (std::size_t k = 1; k <= 4; ++k)
            pairs.push_back({PairTerm::key_of(id, static_cast<VarId>((i + 37 * k) % n)), 0.5 * static_cast<double>(k)});
    }
    objective.linear_mut().add_items(std::move(linear));
    objective.ensure_quadratic().add_items(std::move(pairs));
    m.set_objective(std::move(objective));
    return m;
}

struct Figures {
    double seconds;
    double record_bytes;
};

// Best of three.
Figures measure(const std::function<double()>& run) {
    Figures best{1e300, 0};
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        const double bytes = run();
        const std::chrono::duration<double> spent = Clock::now() - start;
        if (spent.count() < best.seconds) best = {spent.count(), bytes};
    }
    return best;
}

}  // namespace

int main() {
    const std::size_t small = 100000, large = 1000000;
    struct Row {
        const char* name;
        bool compress;
        bool decode;
    };
    const Row rows[] = {{"model encode", false, false}, {"model decode", false, true},
                        {"model encode zstd", true, false}, {"model decode zstd", true, true}};
    const Model models[] = {make_model(small), make_model(large)};
    std::printf("%-20s %10s %12s %12s %8s\n", "workload", "terms", "MB/s", "ns/term", "ratio");
    for (const Row& row : rows) {
        double per_term[2];
        for (int s = 0; s < 2; ++s) {
            const Model& m = models[s];
            const double record = static_cast<double>(ser::encode_versioned(m, false, std::nullopt).size());
            const ser::Bytes stored = ser::encode_versioned(m, row.compress, std::nullopt);
            const Figures f = measure([&] {
                if (row.decode) {
                    const Model back = ser::load_model(stored);
                    return static_cast<double>(back.objective().linear().size());
                }
                return static_cast<double>(ser::encode_versioned(m, row.compress, std::nullopt).size());
            });
            const double terms = static_cast<double>(s == 0 ? small : large);
            per_term[s] = f.seconds * 1e9 / terms;
            std::printf("%-20s %10.0f %12.1f %12.1f", row.name, terms, record / f.seconds / 1e6, per_term[s]);
            if (s == 1) std::printf(" %8.2f", per_term[1] / per_term[0]);
            if (row.compress && !row.decode) std::printf("   (stored %.1f%% of the record)", 100.0 * static_cast<double>(stored.size()) / record);
            std::printf("\n");
        }
    }
}
