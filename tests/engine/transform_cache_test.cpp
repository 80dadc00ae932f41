/*
 * Tests AnalysisCache, an ordered map from names to analysis records. Replacing or invalidating an
 * entry moves the old value into a history list. The tests check that a replaced name keeps its
 * position and that an invalidated one is removed. They also check that insert_from replays
 * another cache's entries, that copies are deep, and that opaque objects are shared by reference
 * count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/transform/cache.hpp"
#include "tests/engine/opaque_counter.hpp"

namespace vexa {
namespace {

// Returns the entry names in the cache's own order.
std::vector<std::string> names_of(const AnalysisCache& cache) {
    std::vector<std::string> out;
    for (const auto& entry : cache.entries()) out.push_back(entry.first);
    return out;
}

// Assumes the element holds MaxBias; std::get throws std::bad_variant_access if it holds another
// type.
double bias_of(const AnalysisCacheElement* element) { return std::get<MaxBias>(*element).val; }

// Replacing "a" keeps it before "b" and moves the old value 1 into history with invalidated false.
// get_history returns (element, invalidated) pairs, newest first.
TEST(AnalysisCache, ReplacingKeepsPositionAndRecordsHistory) {
    AnalysisCache cache;
    EXPECT_EQ(cache.get("a"), nullptr);
    cache.insert("a", MaxBias{1});
    cache.insert("b", MaxBias{2});
    cache.insert("a", MaxBias{3});
    EXPECT_EQ(names_of(cache), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(bias_of(cache.get("a")), 3);
    ASSERT_EQ(cache.history().size(), 1u);
    EXPECT_EQ(cache.history()[0].name, "a");
    EXPECT_FALSE(cache.history()[0].invalidated);
    EXPECT_EQ(std::get<MaxBias>(cache.history()[0].element).val, 1);

    cache.insert("a", MaxBias{4});
    auto history = cache.get_history("a");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(bias_of(history[0].first), 3);  // newest first
    EXPECT_EQ(bias_of(history[1].first), 1);
    EXPECT_TRUE(cache.get_history("b").empty());
    EXPECT_EQ(cache.get("A"), nullptr);  // names are exact bytes
}

// Invalidating an unknown name changes nothing and records no history. Invalidating "b" removes
// it, keeps a and c in order, and records its value with the flag true.
TEST(AnalysisCache, InvalidateRemovesKeepingOrder) {
    AnalysisCache cache;
    cache.insert("a", MaxBias{1});
    cache.insert("b", MaxBias{2});
    cache.insert("c", MaxBias{3});
    cache.invalidate({"x"});
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_TRUE(cache.history().empty());
    cache.invalidate({"b"});
    EXPECT_EQ(names_of(cache), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(bias_of(cache.get("c")), 3);
    auto history = cache.get_history("b");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].second);
    EXPECT_EQ(bias_of(history[0].first), 2);
    // A name inserted again after invalidation goes to the end.
    cache.insert("b", MaxBias{5});
    EXPECT_EQ(names_of(cache), (std::vector<std::string>{"a", "c", "b"}));
}

// insert_from inserts the copy's entries in the copy's order. "a" and "b" each existed before, so
// each leaves one history entry, even though b's value is unchanged; "c" is new and is appended.
TEST(AnalysisCache, MergingACopyReinsertsEveryEntry) {
    AnalysisCache cache;
    cache.insert("a", MaxBias{1});
    cache.insert("b", IfElseInfo{true});
    AnalysisCache copy = cache;
    copy.insert("c", SlackNames{{"s"}});
    copy.insert("a", MaxBias{7});
    cache.insert_from(std::move(copy));
    EXPECT_EQ(names_of(cache), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(bias_of(cache.get("a")), 7);
    // a and b were present before: one history entry each, the copy's own
    // history (a's first value) is not carried over.
    ASSERT_EQ(cache.history().size(), 2u);
    EXPECT_EQ(cache.history()[0].name, "a");
    EXPECT_EQ(bias_of(&cache.history()[0].element), 1);
    EXPECT_EQ(cache.history()[1].name, "b");
    EXPECT_EQ(kind_of(*cache.get("c")), CacheElementKind::SlackNames);
}

// The copy's record is independent, so changing it leaves the original's value -2.0 in place.
TEST(AnalysisCache, CopiesAreIndependent) {
    AnalysisCache cache;
    MinConstraintValues values;
    values.vals.insert_or_assign("c1", -2.0);
    cache.insert("min", values);
    AnalysisCache copy = cache;
    std::get<MinConstraintValues>(*copy.get_mut("min")).vals.insert_or_assign("c1", 5.0);
    EXPECT_EQ(*std::get<MinConstraintValues>(*cache.get("min")).vals.find("c1"), -2.0);
}

// references counts the live holders of the object. A plain copy goes through the retain path, and
// clone_py goes through the retain-held path, and each increments its own counter.
TEST(AnalysisCache, OpaqueObjectsAreSharedAndCounted) {
    OpaqueCounter object;
    {
        AnalysisCache cache;
        cache.insert("py", object.slot());
        EXPECT_EQ(object.references, 1);
        {
            AnalysisCache copy = cache;  // may run without the lock: retain
            EXPECT_EQ(object.references, 2);
            EXPECT_EQ(object.retained, 1);
            AnalysisCache held = cache.clone_py();  // lock already held
            EXPECT_EQ(object.references, 3);
            EXPECT_EQ(object.retained_held, 1);
            EXPECT_EQ(std::get<OpaqueObject>(*held.get("py")).get(), &object);
        }
        // Destroying both copies gives back their two references.
        EXPECT_EQ(object.references, 1);
        cache.insert("py", MaxBias{1});  // the replaced slot lives on in the history
        // The replaced slot moves into history, so the count stays at 1 until the cache itself is
        // destroyed.
        EXPECT_EQ(object.references, 1);
    }
    EXPECT_EQ(object.references, 0);
}

// kind_of must give each variant alternative its matching CacheElementKind.
TEST(AnalysisCache, ElementKindsFollowTagOrder) {
    const std::pair<AnalysisCacheElement, CacheElementKind> cases[] = {
        {IfElseInfo{}, CacheElementKind::IfElseInfo},
        {MaxBias{}, CacheElementKind::MaxBias},
        {BinarySpinInfo{}, CacheElementKind::BinarySpinInfo},
        {MinConstraintValues{}, CacheElementKind::MinConstraintValues},
        {Specs{}, CacheElementKind::Specs},
        {SlackNames{}, CacheElementKind::SlackNames},
        {IntegerToBinaryInfo{}, CacheElementKind::IntegerToBinaryInfo},
    };
    for (const auto& [element, kind] : cases) EXPECT_EQ(kind_of(element), kind);
}

}  // namespace
}  // namespace vexa
