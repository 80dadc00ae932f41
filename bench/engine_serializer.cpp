// Writing and reading the stored form of models and solutions, in the engine
// alone.
//
// For a model of n terms (n/5 binary variables, each in one linear term, and
// 4n/5 quadratic terms) and a solution of n values (1000 columns, a quarter
// of each kind, over n/1000 samples, with objective values), n = 10^5 and
// 10^6: encoding to stored bytes and decoding them again, without and with
// compression (level 3). Prints MB/s of record bytes (the uncompressed
// payload) and the ratio of the time per term or value between the two
// sizes: linear work shows as a ratio near 1.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/serializer/encodables.hpp"
#include "engine/unwind/decimal.hpp"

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

Solution make_solution(std::size_t values) {
    const std::size_t columns = 1000;
    const std::size_t rows = values / columns;
    Solution s = Solution::with_sense(Sense::Min);
    std::vector<double> column(rows);
    std::string name;
    for (std::size_t c = 0; c < columns; ++c) {
        name.assign(1, 'v');
        append_decimal(name, c);
        for (std::size_t j = 0; j < rows; ++j) {
            const std::size_t mix = (j * 7919 + c * 104729) % 1000;
            switch (c % 4) {
            case 0: column[j] = static_cast<double>(mix % 2); break;
            case 1: column[j] = mix % 2 == 0 ? -1.0 : 1.0; break;
            case 2: column[j] = static_cast<double>(mix) - 500.0; break;
            default: column[j] = static_cast<double>(mix) * 0.001 + 0.5; break;
            }
        }
        switch (c % 4) {
        case 0: s.add_binary(name, column); break;
        case 1: s.add_spin(name, column); break;
        case 2: s.add_integer(name, column); break;
        default: s.add_real(name, column); break;
        }
    }
    s.counts.assign(rows, 1);
    s.obj_values = std::vector<double>(rows, 1.5);
    return s;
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

template <class Object, class Load>
void report(const char* what, const Object (&objects)[2], const std::size_t (&sizes)[2], Load&& load) {
    for (bool compress : {false, true}) {
        for (bool decode : {false, true}) {
            double per_item[2];
            for (int k = 0; k < 2; ++k) {
                const Object& object = objects[k];
                const double record = static_cast<double>(ser::encode_versioned(object, false, std::nullopt).size());
                const ser::Bytes stored = ser::encode_versioned(object, compress, std::nullopt);
                const Figures f = measure([&] {
                    if (decode) return load(stored);
                    return static_cast<double>(ser::encode_versioned(object, compress, std::nullopt).size());
                });
                const double items = static_cast<double>(sizes[k]);
                per_item[k] = f.seconds * 1e9 / items;
                std::printf("%-8s %-7s %-5s %10.0f %10.1f %10.1f", what, decode ? "decode" : "encode",
                            compress ? "zstd" : "plain", items, record / f.seconds / 1e6, per_item[k]);
                if (k == 1) std::printf(" %7.2f", per_item[1] / per_item[0]);
                if (compress && !decode)
                    std::printf("   (stored: %.1f%% of the record)",
                                100.0 * static_cast<double>(stored.size()) / record);
                std::printf("\n");
            }
        }
    }
}

}  // namespace

int main() {
    const std::size_t sizes[2] = {100000, 1000000};
    std::printf("%-8s %-7s %-5s %10s %10s %10s %7s\n", "object", "step", "form", "items", "MB/s", "ns/item", "ratio");
    const Model models[2] = {make_model(sizes[0]), make_model(sizes[1])};
    report("model", models, sizes, [](const ser::Bytes& stored) {
        return static_cast<double>(ser::load_model(stored).objective().linear().size());
    });
    const Solution solutions[2] = {make_solution(sizes[0]), make_solution(sizes[1])};
    report("solution", solutions, sizes,
           [](const ser::Bytes& stored) { return static_cast<double>(ser::load_solution(stored).num_rows()); });
}
