// Hooks for the tests of the transformation classes (development builds
// only): caches with one element of every kind, and the element conversions.

#include "engine/transform/binary_spin.hpp"
#include "engine/transform/integer_to_binary.hpp"
#include "engine/transform/le_to_eq.hpp"
#include "engine/transform/max_bias.hpp"
#include "engine/transform/min_value.hpp"
#include "engine/transform/specs_analysis.hpp"
#include "python/module.hpp"
#include "python/transform/results.hpp"
#include "python/utils/guard.hpp"

namespace vexa::py {

void bind_transform_test_hooks(nb::module_& testing) {
    // A cache holding one element of each kind, `object` as the Python one.
    testing.def(
        "analysis_cache",
        [](nb::handle object) {
            return guarded([&] {
                AnalysisCache cache;
                cache.insert("if-else", IfElseInfo{true});
                cache.insert(MaxBiasAnalysis::NAME, MaxBias{2.5});
                BinarySpinInfo spins{{}, Vtype::Spin, Vtype::Binary};
                spins.map.insert_or_assign("s", "b_s");
                cache.insert(BinarySpinPass::NAME, std::move(spins));
                MinConstraintValues minima;
                minima.vals.insert_or_assign("c1", -1.5);
                minima.vals.insert_or_assign("c2", 0.0);
                cache.insert(MinValueForConstraintAnalysis::NAME, std::move(minima));
                cache.insert(SpecsAnalysis::NAME, Specs{.sense = Sense::Max, .max_degree = 2});
                cache.insert(LeToEqConstraintsPass::NAME, SlackNames{{"slack_c1", "slack_c2"}});
                IntegerToBinaryInfo integers;
                NameMap<std::uint64_t> binaries;
                binaries.insert_or_assign("x_b0", 1);
                binaries.insert_or_assign("x_b1", 2);
                integers.varmap.insert_or_assign("x", std::move(binaries));
                integers.offsetmap.insert_or_assign("x", 3);
                cache.insert(IntegerToBinaryPass::NAME, std::move(integers));
                IntegerToBinaryInfo empty;
                cache.insert("empty-integer-to-binary", std::move(empty));
                cache.insert("python", object_element(object));
                return cache_to_python(cache);
            });
        },
        nb::arg("object").none());
    // What an analysis written in Python leaves in the cache for `object`,
    // read back.
    testing.def(
        "cache_element",
        [](nb::handle object) { return guarded([&] { return element_to_python(element_from_python(object)); }); },
        nb::arg("object").none());
}

}  // namespace vexa::py
