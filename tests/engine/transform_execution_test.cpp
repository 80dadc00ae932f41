/*
 * Exercises the machinery that runs transformation passes. The dependency check is covered, where
 * names a pass requires must be provided by earlier passes and not since invalidated. Pass
 * execution is covered, where each pass's action lands in the execution log and each kept analysis
 * lands in the cache. PassManager is covered for run, backwards and printing. The shared test
 * passes write to a Journal, so tests can check which passes ran, in what order and on what model.
 * dependency_message and kinds turn errors and logs into strings, so cases can be compared in
 * tables.
 */
#include <gtest/gtest.h>

#include "engine/transform/execution.hpp"
#include "engine/transform/pass_manager.hpp"
#include "engine/unwind/fault.hpp"
#include "tests/engine/transform_passes.hpp"

namespace vexa {
namespace {

using namespace vexa::testing;

// Yields "ok" when the check passes; otherwise it checks that the error is a compilation error and
// returns its display text.
std::string dependency_message(const std::vector<Pass>& passes) {
    try {
        check_pass_dependencies(passes);
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Compilation);
        return error.display();
    }
    return "ok";
}

// Renders each element as "pass:kind", so a whole log compares as one vector.
std::vector<std::string> kinds(const std::vector<LogElement>& log) {
    std::vector<std::string> out;
    for (const LogElement& element : log) out.push_back(element.pass_name + ":" + std::string(to_string(element.kind)));
    return out;
}

// Each list is checked from front to back. A requirement is met only by an earlier pass that
// provides it and has not since been invalidated. A pass cannot meet its own requirement. A
// pipeline counts as providing what its inner passes provide.
TEST(PassDependencies, CheckedInListOrder) {
    Journal j = new_journal();
    Rename needs_a("b", "", j);
    needs_a.required = {"a"};
    Rename needs_self("s", "", j);
    needs_self.required = {"s"};
    Rename invalidates_a("t", "", j);
    invalidates_a.stale = {"a"};
    Rename invalidates_itself("u", "", j);
    invalidates_itself.stale = {"u"};
    Rename needs_u("v", "", j);
    needs_u.required = {"u"};
    Rename needs_two("w", "", j);
    needs_two.required = {"a", "x", "y"};
    Rename needs_inner("n", "", j);
    needs_inner.required = {"inner"};
    Pipeline provides_x({Pass(Probe("x", j))}, "px");
    IfElsePass branching({}, std::make_unique<HasEntry>("a"),
                         std::make_unique<Pipeline>(std::vector<Pass>{Pass(Probe("inner", j))}, "t"),
                         std::make_unique<Pipeline>(std::vector<Pass>{}, "o"), "cond");

    // Common prefix of every failure message in the table.
    const std::string missing = "compilation error: Dependency issue: Pass '";
    const std::pair<std::vector<Pass>, std::string> cases[] = {
        {{}, "ok"},
        {{Pass(Probe("a", j)), Pass(needs_a)}, "ok"},
        {{Pass(needs_a), Pass(Probe("a", j))}, missing + "b' requires 'a', which is not satisfied."},
        {{Pass(needs_self)}, missing + "s' requires 's', which is not satisfied."},
        {{Pass(Probe("a", j)), Pass(invalidates_a), Pass(needs_a)},
         missing + "b' requires 'a', which is not satisfied."},
        {{Pass(Probe("a", j)), Pass(invalidates_a)}, "ok"},
        {{Pass(invalidates_itself), Pass(needs_u)}, missing + "v' requires 'u', which is not satisfied."},
        // Only the first missing name is reported.
        {{Pass(Probe("a", j)), Pass(needs_two)}, missing + "w' requires 'x', which is not satisfied."},
        {{Pass(provides_x), Pass(Probe("a", j)), Pass(Probe("y", j)), Pass(needs_two)}, "ok"},
        // A conditional pass provides only its own name.
        {{Pass(Probe("a", j)), Pass(branching), Pass(needs_inner)},
         missing + "n' requires 'inner', which is not satisfied."},
    };
    for (const auto& [passes, expected] : cases) EXPECT_EQ(dependency_message(passes), expected);
}

// The cases cover each log kind. A transformation without analysis logs DidTransform, and one with
// analysis logs DidAnalysisTransform. An idle transformation logs DidNothing and its analysis is
// discarded. A probe with a result logs DidAnalysis, and one with no result logs DidNothing and
// leaves no cache entry.
TEST(PassExecution, LogsWhatEachStepDid) {
    Journal j = new_journal();
    Rename plain("plain", "+p", j);
    Rename recorded("recorded", "+r", j);
    recorded.analysis = MaxBias{2.0};
    Rename idle("idle", "+i", j);
    idle.action = ActionType::DidNothing;
    idle.analysis = MaxBias{3.0};  // dropped unrecorded
    Probe silent("silent", j);
    silent.result = std::nullopt;
    std::vector<Pass> passes{Pass(plain), Pass(recorded), Pass(idle), Pass(Probe("probe", j)), Pass(silent)};

    // The run starts from an empty cache, so every cache entry checked below comes from these
    // passes.
    IR ir = execute_passes(passes, named_model("m"), AnalysisCache(), passes);
    EXPECT_EQ(kinds(ir.execution_log.elements),
              (std::vector<std::string>{"plain:DidTransform", "recorded:DidAnalysisTransform", "idle:DidNothing",
                                        "probe:DidAnalysis", "silent:DidNothing"}));
    // The model travels from pass to pass; an idle transformation's model is
    // still the one continued with.
    EXPECT_EQ(model_name(ir.model), "m+p+r+i");
    // The last journal entry shows the final analysis saw the model after all three suffixes.
    EXPECT_EQ(j->back(), "analyse silent on m+p+r+i");
    EXPECT_EQ(std::get<MaxBias>(*ir.cache.get("recorded")).val, 2.0);
    EXPECT_EQ(ir.cache.get("idle"), nullptr);
    EXPECT_EQ(ir.cache.get("silent"), nullptr);
    EXPECT_NE(ir.cache.get("probe"), nullptr);
    // execute_passes on its own keeps no copy of the input; PassManager::run does, as the next
    // tests show.
    EXPECT_FALSE(ir.source_model.has_value());
    for (const LogElement& element : ir.execution_log.elements) {
        EXPECT_FALSE(element.components.has_value());
        // Each step's timing must not end before it starts.
        EXPECT_LE(element.timing.start, element.timing.end);
    }
}

// A transformation pass may only report DidTransform or DidNothing. Each other action must raise
// InternalFault with this fixed message, and ADD_FAILURE flags any action that slips through.
TEST(PassExecution, BrokenActionContractIsAFault) {
    Journal j = new_journal();
    for (ActionType action :
         {ActionType::DidAnalysis, ActionType::DidAnalysisTransform, ActionType::DidIfElse, ActionType::DidPipeline}) {
        Rename broken("broken", "", j);
        broken.action = action;
        std::vector<Pass> passes{Pass(broken)};
        try {
            execute_passes(passes, named_model("m"), AnalysisCache(), passes);
            ADD_FAILURE() << "no fault for " << to_string(action);
        } catch (const InternalFault& fault) {
            EXPECT_EQ(fault.message(), "unexpected action type from TransformationPass!");
        }
    }
}

// run keeps a deep copy of the input as source_model, with its own environment. The passes act on
// a model in the original environment, and the input object still reads "m". The probe leaves the
// name alone, so the final name carries only two suffixes.
TEST(PassManager, RunKeepsTheInputAndCopiesItOnce) {
    Journal j = new_journal();
    Rename first("first", "+1", j);
    first.analysis = MaxBias{1.0};
    PassManager manager({Pass(first), Pass(Rename("second", "+2", j)), Pass(Probe("probe", j))});
    Model input = named_model("m");
    const auto input_env = input.environment().id();
    IR ir = manager.run(input);
    EXPECT_EQ(model_name(input), "m");
    ASSERT_TRUE(ir.source_model.has_value());
    EXPECT_EQ(model_name(*ir.source_model), "m");
    // The kept input is a deep copy; the passes worked on the model handed in.
    EXPECT_NE(ir.source_model->environment().id(), input_env);
    EXPECT_EQ(ir.model.environment().id(), input_env);
    EXPECT_EQ(model_name(ir.model), "m+1+2");
    // The manager can run again.
    EXPECT_EQ(model_name(manager.run(named_model("n")).model), "n+1+2");
}

TEST(PassManager, ErrorsComeBackUnchangedBeforeOrDuringTheRun) {
    Journal j = new_journal();
    Rename failing("failing", "", j);
    failing.fail_with = "bad input";
    Rename needs("needs", "", j);
    needs.required = {"probe"};
    for (auto& [passes, expected] : std::vector<std::pair<std::vector<Pass>, std::string>>{
             {{Pass(Rename("ok", "", j)), Pass(failing)}, "error in Transformation pass 'failing': bad input"},
             {{Pass(needs), Pass(Probe("probe", j))},
              "compilation error: Dependency issue: Pass 'needs' requires 'probe', which is not satisfied."},
         }) {
        // The journal is cleared for each case, so the emptiness check after the loop concerns
        // only the dependency case.
        j->clear();
        try {
            PassManager(passes).run(named_model("m"));
            ADD_FAILURE() << expected;
        } catch (const VexaModelError& error) {
            EXPECT_EQ(error.display(), expected);
        }
    }
    // A dependency error surfaces before any pass writes to the journal.
    EXPECT_TRUE(j->empty());  // the dependency check runs before any pass
}

// backwards walks the log from last to first and calls only passes that transformed: "recorded",
// then "first". The idle pass and the probe are skipped. Both callbacks see the final cache with
// "recorded" and "late", even though "first" ran before either entry existed.
TEST(PassManager, BackwardsWalksTheLogInReverseWithTheFinalCache) {
    Journal j = new_journal();
    Rename idle("idle", "", j);
    idle.action = ActionType::DidNothing;
    Rename recorded("recorded", "", j);
    recorded.analysis = MaxBias{1.0};
    PassManager manager({Pass(Rename("first", "", j)), Pass(idle), Pass(recorded), Pass(Probe("late", j))});
    IR ir = manager.run(named_model("m"));
    j->clear();
    manager.backwards(solution_with({1}, std::nullopt, std::nullopt), ir);
    EXPECT_EQ(*j, (std::vector<std::string>{"back recorded sees recorded,late,", "back first sees recorded,late,"}));

    // Passes added after the run pair with no log element and are ignored.
    j->clear();
    manager.add_pass(Pass(Rename("added", "", j)));
    manager.backwards(solution_with({1}, std::nullopt, std::nullopt), ir);
    // The added pass has no log element, so the same two callbacks run.
    EXPECT_EQ(j->size(), 2u);
    EXPECT_EQ(j->front(), "back recorded sees recorded,late,");
}

TEST(PassManager, BackwardsKeepsObjectiveValuesAsRawEnergies) {
    Journal j = new_journal();
    PassManager manager({Pass(Rename("r", "", j))});
    IR ir = manager.run(named_model("m"));
    using Values = std::optional<std::vector<double>>;
    struct Case {
        std::vector<std::uint64_t> counts;
        Values obj_values, raw_energies, expected_raw;
    };
    // Given raw energies are kept. Without them, the incoming objective values become the raw
    // energies. With counts {0, 0} or no rows, no raw energies come back.
    const Case cases[] = {
        {{1, 2}, std::vector<double>{1.5, -2}, std::nullopt, std::vector<double>{1.5, -2}},
        {{1, 2}, std::vector<double>{1.5, -2}, std::vector<double>{7, 8}, std::vector<double>{7, 8}},
        {{1, 2}, std::nullopt, std::nullopt, std::nullopt},
        {{0, 0}, std::vector<double>{1.5, -2}, std::nullopt, std::nullopt},
        {{}, std::vector<double>{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Solution mapped = manager.backwards(solution_with(c.counts, c.obj_values, c.raw_energies), ir);
        EXPECT_EQ(mapped.raw_energies, c.expected_raw);
        // Objective values are computed anew on the kept input model (2x + 1).
        std::vector<double> expected_obj;
        // The expectation assumes row r holds x = r mod 2, so 2x + 1 gives 1.0 on even rows and
        // 3.0 on odd rows.
        for (std::size_t row = 0; row < c.counts.size(); ++row) expected_obj.push_back(row % 2 ? 3.0 : 1.0);
        EXPECT_EQ(mapped.obj_values, expected_obj);
        // Every mapped solution here comes back with feasibility filled in.
        ASSERT_TRUE(mapped.feasible.has_value());
    }
    // A solution the input model cannot be evaluated on.
    Solution unrelated;
    // The input model's objective needs x, which this sample lacks, so recomputing objective
    // values must fail.
    unrelated.add_binary("y", std::vector<double>{1});
    unrelated.counts = {1};
    try {
        manager.backwards(std::move(unrelated), ir);
        ADD_FAILURE() << "no evaluation error";
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.display(), "error in evaluation: variable 'x' is not contained in sample");
    }
}

// display prints a header and then one line per pass, led by a symbol for its kind; an empty
// manager prints only the header. debug names each pass's kind and type.
TEST(PassManager, PrintsItsPasses) {
    Journal j = new_journal();
    EXPECT_EQ(PassManager().display(), "PassManager\n");
    PassManager manager({Pass(Rename("change-sense", "", j)), Pass(Probe("max-bias", j))});
    EXPECT_EQ(manager.display(), "PassManager\n\u2699\uFE0F change-sense\n\U0001F50E max-bias");
    EXPECT_EQ(PassManager().debug(), "PassManager { passes: [] }");
    EXPECT_EQ(manager.debug(), "PassManager { passes: [Transformation(Rename), Analysis(Probe)] }");
}

}  // namespace
}  // namespace vexa
