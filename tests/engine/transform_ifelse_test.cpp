/*
 * Tests an if-else pass that checks a condition against the analysis cache and runs one of two
 * branch pipelines. The tests cover how its requirements and generated names are formed, which
 * branch runs, and what it leaves in the cache and the execution log. They also cover how failures
 * are wrapped, which branch backwards mapping walks, and how the pass prints. The helpers build
 * branches named "t" and "o" and a condition that looks for a cache entry, so each test picks the
 * branch by whether an earlier pass left that entry.
 */
#include <gtest/gtest.h>

#include "engine/transform/pass_manager.hpp"
#include "engine/transform/pipeline.hpp"
#include "tests/engine/transform_passes.hpp"

namespace vexa {
namespace {

using namespace vexa::testing;

using Names = std::vector<std::string>;

// Wraps a pass list in a named Pipeline behind the AbstractPipeline interface that the if-else
// pass takes for each branch.
std::unique_ptr<AbstractPipeline> branch(std::vector<Pass> passes, std::string name) {
    return std::make_unique<Pipeline>(std::move(passes), std::move(name));
}

// The pass gets no requirements of its own, and its condition holds when the cache has `entry`.
// The default name "cond" is the key the tests read back; passing std::nullopt makes the pass draw
// a generated name instead.
IfElsePass if_entry(const std::string& entry, std::vector<Pass> then, std::vector<Pass> otherwise,
                    std::optional<std::string> name = "cond") {
    return IfElsePass({}, std::make_unique<HasEntry>(entry), branch(std::move(then), "t"),
                      branch(std::move(otherwise), "o"), std::move(name));
}

// Returns the displayed text of the error thrown by a run on a fresh model, or "no error". It also
// checks that the error kind is IfElsePass, so every failure raised inside the pass must arrive
// wrapped by it.
std::string run_error(const PassManager& manager) {
    try {
        manager.run(named_model("m"));
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::IfElsePass);
        return error.display();
    }
    return "no error";
}

TEST(IfElsePass, RequirementsCombineAndNamesCount) {
    Journal j = new_journal();
    Probe needs_b("x", j);
    needs_b.required = {"b"};
    Probe needs_a("y", j);
    needs_a.required = {"a"};
    // Requirements are the pass's own list followed by the then branch's and then the else
    // branch's, with no deduplication: own "a", then "b", then "a" again.
    IfElsePass pass({"a"}, std::make_unique<HasEntry>("a"), branch({Pass(needs_b)}, "t"), branch({Pass(needs_a)}, "o"),
                    "named");
    EXPECT_EQ(pass.requirements(), (Names{"a", "b", "a"}));
    // Wrapping the pass in a Pass must report the same requirements.
    EXPECT_EQ(Pass(pass).requirements(), (Names{"a", "b", "a"}));

    // Generated names have the form if-else-N; the lambda parses N so successive counter values
    // can be compared.
    auto number = [](const IfElsePass& p) { return std::stoull(p.name().substr(std::string("if-else-").size())); };
    IfElsePass first = if_entry("a", {}, {}, std::nullopt);
    IfElsePass named = if_entry("a", {}, {}, "n");
    IfElsePass second = if_entry("a", {}, {}, std::nullopt);
    EXPECT_EQ(named.name(), "n");
    EXPECT_EQ(number(second), number(first) + 1);  // a named pass draws no number
    // A copy keeps its name rather than drawing a new number.
    EXPECT_EQ(IfElsePass(second).name(), second.name());
}

TEST(IfElsePass, RunsTheChosenBranchAndRecordsIt) {
    Journal j = new_journal();
    // One body runs twice, once with the flag entry present and once without, so each branch is
    // taken once.
    for (bool present : {true, false}) {
        std::vector<Pass> passes;
        // The probe named "flag" leaves a MaxBias under "flag", which is what makes
        // HasEntry("flag") true.
        if (present) passes.emplace_back(Probe("flag", j));
        passes.emplace_back(if_entry("flag", {Pass(Rename("then-pass", "+t", j))}, {Pass(Probe("else-pass", j))}));
        IR ir = PassManager(passes).run(named_model("m"));

        // The pass stores an IfElseInfo under its own name saying which way the condition went.
        // The else branch's probe leaves an entry only when that branch ran.
        EXPECT_EQ(std::get<IfElseInfo>(*ir.cache.get("cond")).fulfilled_condition, present);
        EXPECT_EQ(ir.cache.get("else-pass") != nullptr, !present);
        // Only the then branch renames the model, giving "m+t".
        EXPECT_EQ(model_name(ir.model), present ? "m+t" : "m");
        // The last log step is the if-else pass itself, holding the steps of the branch that ran.
        const LogElement& step = ir.execution_log.elements.back();
        EXPECT_EQ(step.pass_name, "cond");
        EXPECT_EQ(step.kind, ActionType::DidIfElse);
        ASSERT_TRUE(step.components.has_value());
        ASSERT_EQ(step.components->size(), 1u);  // the branch's own steps, not the branch
        EXPECT_EQ((*step.components)[0].pass_name, present ? "then-pass" : "else-pass");
    }
}

TEST(IfElsePass, BranchResultUnderItsOwnNameReplacesTheRecord) {
    Journal j = new_journal();
    // No pass leaves "none", so the else branch runs, and its probe's name collides with the
    // pass's own name "cond".
    PassManager manager({Pass(if_entry("none", {}, {Pass(Probe("cond", j))}))});
    IR ir = manager.run(named_model("m"));
    // The probe's MaxBias is the current value and the IfElseInfo sits in the history, so the
    // branch result was stored after the pass's record.
    EXPECT_EQ(kind_of(*ir.cache.get("cond")), CacheElementKind::MaxBias);
    auto history = ir.cache.get_history("cond");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(kind_of(*history[0].first), CacheElementKind::IfElseInfo);

    // Also when an earlier pass of that name left its record first.
    PassManager twice({Pass(if_entry("none", {}, {})), Pass(if_entry("none", {}, {Pass(Probe("cond", j))}))});
    // With two if-else passes named "cond", the second one's branch result is still the current
    // value.
    EXPECT_EQ(kind_of(*twice.run(named_model("m")).cache.get("cond")), CacheElementKind::MaxBias);
}

TEST(IfElsePass, FailuresAreWrappedWithTheirText) {
    Journal j = new_journal();
    Rename failing("failing", "", j);
    // A non-empty fail_with makes this Rename throw its pass error from run.
    failing.fail_with = "bad";
    // An empty entry makes HasEntry throw an internal error, which arrives under the if-else
    // prefix.
    EXPECT_EQ(run_error(PassManager({Pass(if_entry("", {}, {}))})),
              "error in IfElse pass: internal VexaModel error: 'no condition'");
    // A pass failing inside the chosen branch is wrapped the same way and keeps its own
    // transformation-pass text.
    EXPECT_EQ(run_error(PassManager({Pass(if_entry("none", {}, {Pass(failing)}))})),
              "error in IfElse pass: error in Transformation pass 'failing': bad");
}

TEST(IfElsePass, BackwardsWalksTheRecordedBranch) {
    Journal j = new_journal();
    auto make = [&](const std::string& name) {
        return Pass(
            if_entry("flag", {Pass(Rename(name + "-then", "", j))}, {Pass(Rename(name + "-else", "", j))}, "cond"));
    };
    // Two passes of one name: the later record decides both walks.
    PassManager manager({make("a"), Pass(Probe("flag", j)), make("b")});
    IR ir = manager.run(named_model("m"));
    // Clearing the journal leaves only the backwards calls to compare.
    j->clear();
    manager.backwards(solution_with({1}, std::nullopt, std::nullopt), ir);
    // Each backwards call sees the two cache keys left by the run, cond and flag.
    EXPECT_EQ(*j, (Names{"back b-then sees cond,flag,", "back a-then sees cond,flag,"}));

    // With the record replaced by another kind, nothing is walked back.
    ir.cache.insert("cond", MaxBias{0});
    j->clear();
    manager.backwards(solution_with({1}, std::nullopt, std::nullopt), ir);
    EXPECT_TRUE(j->empty());
}

TEST(IfElsePass, PrintsItsTreeAndStructure) {
    Journal j = new_journal();
    // The pass has its own requirement "r", two probes in the then branch and one in the else
    // branch, so the tree shows two rows under the then branch.
    IfElsePass pass({"r"}, std::make_unique<HasEntry>("a"), branch({Pass(Probe("a", j)), Pass(Probe("bb", j))}, "t"),
                    branch({Pass(Probe("c", j))}, "o"), "c1");
    const std::string search = "\U0001F50E ";
    EXPECT_EQ(Pass(pass).display(),
              "\u2754 c1 \u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510\n"
              "   \u2514 \u2714  t       \u274C o   \n"
              "        \u251C " +
                  search + "a     \u2514 " + search +
                  "c\n"
                  "        \u2514 " +
                  search + "bb     ");
    // With both branches empty, the display is a single line.
    EXPECT_EQ(Pass(if_entry("a", {}, {}, "e")).display(), "\u2754 e (empty)");

    std::string debug;
    // debug prints the full structure, including every field of each branch pipeline.
    Pass(if_entry("a", {}, {}, "e")).debug(debug);
    EXPECT_EQ(debug,
              "IfElse(IfElsePass { requires: [], condition: HasEntry, then: Pipeline { passes: [], required: {}, "
              "satisfied: {}, name: \"t\", hide_inner: false }, otherwise: Pipeline { passes: [], required: {}, "
              "satisfied: {}, name: \"o\", hide_inner: false }, name: \"e\" })");
}

}  // namespace
}  // namespace vexa
