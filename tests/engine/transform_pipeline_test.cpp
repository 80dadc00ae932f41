/*
 * Tests nested pipelines. It checks how a pipeline accounts for the names it needs from outside
 * and the names it provides, and how it is cleared, named, copied and printed. It checks how a
 * pipeline runs as one logged step whose inner log, cache results and errors reach the enclosing
 * manager. It also checks the guards against a pipeline that contains itself through a shared
 * reference, and against nesting deeper than MAX_PIPELINE_NESTING. The test passes record into a
 * journal, so runs and backwards walks are compared as text.
 */
#include <gtest/gtest.h>

#include "engine/transform/execution.hpp"
#include "engine/transform/nesting.hpp"
#include "engine/transform/pass_manager.hpp"
#include "engine/transform/pipeline.hpp"
#include "tests/engine/transform_passes.hpp"

namespace vexa {
namespace {

using namespace vexa::testing;

using Names = std::vector<std::string>;

// Lists the provided names in the order the pipeline reports them.
Names satisfied_names(const AbstractPipeline& pipeline) { return pipeline.satisfies().names(); }

// Returns the displayed text of a VexaModelError thrown by action, or "no error".
std::string error_text(const std::function<void()>& action) {
    try {
        action();
    } catch (const VexaModelError& error) {
        return error.display();
    }
    return "no error";
}

TEST(Pipeline, AccountsRequiredAndSatisfiedNames) {
    Journal j = new_journal();
    Rename b("b", "", j);
    b.required = {"a"};
    Rename invalidates_a("t", "", j);
    invalidates_a.stale = {"a", "t"};
    Probe needs_a("n", j);
    needs_a.required = {"a"};
    Pipeline inner({Pass(Probe("x", j))}, "inner");
    Probe needs_x("y", j);
    needs_x.required = {"x", "inner", "z"};

    struct Case {
        std::vector<Pass> passes;
        Names required, satisfied;
    };
    // A name is required from outside when a pass needs it before any earlier pass in the list
    // provides it. With a before b, b's need for "a" is met; with b first, "a" stays required even
    // though a later pass provides it.
    const Case cases[] = {
        {{Pass(Probe("a", j)), Pass(b)}, {}, {"a", "b"}},
        {{Pass(b), Pass(Probe("a", j))}, {"a"}, {"b", "a"}},
        // An invalidated name required again comes from outside; a
        // transformation invalidating its own name still provides it.
        {{Pass(Probe("a", j)), Pass(invalidates_a), Pass(needs_a)}, {"a"}, {"t", "n"}},
        // Names a nested pipeline provides are not required from outside.
        {{Pass(inner), Pass(needs_x)}, {"z"}, {"x", "inner", "y"}},
    };
    for (const Case& c : cases) {
        Pipeline built(c.passes, "p");
        EXPECT_EQ(built.requirements(), c.required);
        EXPECT_EQ(satisfied_names(built), c.satisfied);
        // Building from the whole list and adding the passes one at a time must give the same
        // accounting.
        Pipeline grown({}, "p");
        for (const Pass& pass : c.passes) grown.add(pass);
        EXPECT_EQ(grown.requirements(), c.required);
        EXPECT_EQ(satisfied_names(grown), c.satisfied);
    }
}

TEST(Pipeline, ClearEmptiesThePassesAndTheirNames) {
    Journal j = new_journal();
    Probe needs("n", j);
    needs.required = {"r"};
    Pipeline pipeline({Pass(needs)}, "p");
    // Clearing removes every pass together with the required and satisfied names that came from
    // them.
    pipeline.clear();
    EXPECT_EQ(pipeline.len(), 0u);
    EXPECT_EQ(pipeline.content_string(), "");
    // Only the pipeline's name survives in the display, with no pass rows.
    EXPECT_EQ(pipeline.display(), "\U0001F6E2\uFE0F p\n  ");
    EXPECT_EQ(pipeline.name(), "p");
    EXPECT_EQ(pipeline.requirements(), Names{});
    EXPECT_EQ(satisfied_names(pipeline), Names{});
    // A later pass is accounted afresh: "n" went with its pass.
    Probe needs_n("m", j);
    needs_n.required = {"n"};
    pipeline.add(Pass(needs_n));
    EXPECT_EQ(pipeline.requirements(), Names{"n"});
    EXPECT_EQ(satisfied_names(pipeline), Names{"m"});
}

TEST(Pipeline, NamesDrawFromOneCounter) {
    // Unnamed pipelines are named pipeline-N, with N drawn from one counter shared by all
    // pipelines.
    Pipeline first({});
    Pipeline second({});
    Pipeline named({}, "named");
    Pipeline third({});
    auto number = [](const Pipeline& p) { return std::stoull(p.name().substr(std::string("pipeline-").size())); };
    EXPECT_EQ(number(second), number(first) + 1);
    EXPECT_EQ(number(third), number(second) + 2);  // the named one drew a number too
    // A clone keeps the name of the pipeline it copies.
    auto copy = third.clone_box();
    EXPECT_EQ(copy->name(), third.name());
    EXPECT_EQ(number(Pipeline({})), number(third) + 1);  // cloning draws none
}

TEST(Pipeline, CopiesAreIndependent) {
    Journal j = new_journal();
    Pass original(Pipeline({Pass(Probe("a", j))}, "p"));
    Pass copy = original;
    // The pipeline is reached through the copied Pass and grown, to show that the original Pass
    // holds a separate pipeline.
    auto* copied = dynamic_cast<Pipeline*>(const_cast<AbstractPipeline*>(copy.pipeline()));
    ASSERT_NE(copied, nullptr);
    copied->add(Pass(Probe("b", j)));
    EXPECT_EQ(original.pipeline()->len(), 1u);
    EXPECT_EQ(copy.pipeline()->len(), 2u);
}

TEST(Pipeline, PrintsNestedBlocksAndItsStructure) {
    Journal j = new_journal();
    Pipeline inner({Pass(Probe("a", j)), Pass(Rename("t", "", j))}, "inner");
    Pipeline outer({Pass(Rename("first", "", j)), Pass(inner), Pass(Probe("last", j))}, "outer");
    // Each nesting level indents its passes by two more spaces.
    EXPECT_EQ(outer.display(),
              "\U0001F6E2\uFE0F outer\n"
              "  \u2699\uFE0F first\n"
              "  \U0001F6E2\uFE0F inner\n"
              "    \U0001F50E a\n"
              "    \u2699\uFE0F t\n"
              "  \U0001F50E last");

    Probe needs("n", j);
    // A quote in a requirement and a newline in the name show how debug output escapes strings.
    needs.required = {"r", "s\"q"};
    std::string debug;
    Pipeline({Pass(needs), Pass(Pipeline({}, "e"))}, "p\n").debug(debug);
    // The empty inner pipeline "e" provides its own name, so "e" appears in the outer satisfied
    // set.
    EXPECT_EQ(debug,
              "Pipeline { passes: [Analysis(Probe), Pipeline(Pipeline { passes: [], required: {}, satisfied: {}, "
              "name: \"e\", hide_inner: false })], required: {\"r\", \"s\\\"q\"}, satisfied: {\"n\", \"e\"}, "
              "name: \"p\\n\", hide_inner: false }");
}

TEST(Pipeline, RunsAsOneLoggedStep) {
    Journal j = new_journal();
    Rename inner_rename("inner-rename", "+i", j);
    inner_rename.analysis = MaxBias{4.0};
    // The inner rename also returns a MaxBias, which is why its step is logged as
    // DidAnalysisTransform. ListPasses is a meta-analysis pass that is given the pass list.
    Pipeline pipeline({Pass(inner_rename), Pass(ListPasses(j))}, "pipe");
    std::vector<Pass> passes{Pass(Probe("before", j)), Pass(pipeline), Pass(Probe("after", j))};
    IR ir = PassManager(passes).run(named_model("m"));

    // The manager logs three top-level steps, and the pipeline's two inner steps are components of
    // the middle one.
    ASSERT_EQ(ir.execution_log.elements.size(), 3u);
    const LogElement& step = ir.execution_log.elements[1];
    EXPECT_EQ(step.pass_name, "pipe");
    EXPECT_EQ(step.kind, ActionType::DidPipeline);
    ASSERT_TRUE(step.components.has_value());
    ASSERT_EQ(step.components->size(), 2u);
    EXPECT_EQ((*step.components)[0].kind, ActionType::DidAnalysisTransform);
    EXPECT_EQ((*step.components)[1].kind, ActionType::DidAnalysis);
    // Results made inside are merged back; nothing is recorded under the
    // pipeline's own name.
    EXPECT_EQ(ir.cache.get("pipe"), nullptr);
    EXPECT_EQ(std::get<MaxBias>(*ir.cache.get("inner-rename")).val, 4.0);
    EXPECT_EQ(model_name(ir.model), "m+i");
    // The probe after the pipeline sees the renamed model, so the model leaves the pipeline with
    // its changes.
    EXPECT_EQ(j->back(), "analyse after on m+i");
    // The meta-analysis inside saw the manager's whole list.
    EXPECT_EQ(std::get<SlackNames>(*ir.cache.get("list")).names, Names{"before,pipe,after,"});
}

// run takes the caller's cache as a const reference and fills its own copy. Entries already
// present appear in the result, but new entries never reach the caller's cache.
TEST(Pipeline, RunWorksOnACopyOfTheCache) {
    Journal j = new_journal();
    Pipeline empty({}, "e");
    AnalysisCache cache;
    cache.insert("x", MaxBias{1});
    // An empty pipeline returns the model unchanged with no log steps.
    IR ir = empty.run(named_model("m"), cache, {});
    EXPECT_EQ(model_name(ir.model), "m");
    EXPECT_TRUE(ir.execution_log.elements.empty());
    EXPECT_NE(ir.cache.get("x"), nullptr);

    Pipeline adds({Pass(Probe("y", j))}, "p");
    IR added = adds.run(named_model("m"), cache, {});
    EXPECT_NE(added.cache.get("y"), nullptr);
    EXPECT_EQ(cache.get("y"), nullptr);
}

TEST(Pipeline, InnerErrorsComeBackUnwrapped) {
    Journal j = new_journal();
    Rename failing("failing", "", j);
    failing.fail_with = "bad";
    // The error from a pass inside a pipeline reaches the caller with the failing pass's own text
    // and no pipeline prefix.
    PassManager manager({Pass(Pipeline({Pass(Probe("a", j)), Pass(failing)}, "p"))});
    EXPECT_EQ(error_text([&] { manager.run(named_model("m")); }), "error in Transformation pass 'failing': bad");
}

TEST(Pipeline, BackwardsFollowsTheNestedLog) {
    Journal j = new_journal();
    Rename idle("idle", "", j);
    idle.action = ActionType::DidNothing;
    // idle reports DidNothing, so its step gets no backwards call.
    Pipeline inner({Pass(Rename("a", "", j)), Pass(idle), Pass(Rename("b", "", j))}, "inner");
    PassManager manager({Pass(Rename("first", "", j)), Pass(inner), Pass(Probe("late", j))});
    IR ir = manager.run(named_model("m"));
    j->clear();
    manager.backwards(solution_with({1}, std::nullopt, std::nullopt), ir);
    // Backwards goes through the log in reverse, descending into the pipeline's components. The
    // probe and idle get no call, and each call sees the final cache, where only "late" left an
    // entry.
    EXPECT_EQ(*j, (Names{"back b sees late,", "back a sees late,", "back first sees late,"}));
}

TEST(Pipeline, ContainingItselfIsAnErrorNotARecursion) {
    Journal j = new_journal();
    // The pipeline holds a SharedPipeline that points back to it, forming a cycle through
    // shared_ptr.
    auto shared = std::make_shared<Pipeline>(std::vector<Pass>{Pass(Probe("a", j))}, "loop");
    shared->add(Pass(std::unique_ptr<AbstractPipeline>(std::make_unique<SharedPipeline>(shared))));
    // run, display and debug must each report this same error rather than recurse without end.
    const std::string contained = "internal VexaModel error: 'pipeline contains itself'";

    PassManager manager({Pass(std::unique_ptr<AbstractPipeline>(std::make_unique<SharedPipeline>(shared)))});
    EXPECT_EQ(error_text([&] { manager.run(named_model("m")); }), contained);
    EXPECT_EQ(error_text([&] { manager.display(); }), contained);
    EXPECT_EQ(error_text([&] {
                  std::string out;
                  shared->debug(out);
              }),
              contained);

    // Backwards through a log that claims the pipeline ran inside itself.
    IR ir = PassManager().run(named_model("m"));
    // The outer "loop" step lists a default LogElement and then another "loop" pipeline step among
    // its components.
    LogElement nested{"loop", {}, ActionType::DidPipeline, std::vector<LogElement>{}};
    LogElement outer{"loop", {}, ActionType::DidPipeline, std::vector<LogElement>{{}, nested}};
    ir.execution_log.elements = {outer};
    EXPECT_EQ(error_text([&] { manager.backwards(solution_with({1}, std::nullopt, std::nullopt), ir); }), contained);

    shared->clear();  // break the reference cycle
}

TEST(Pipeline, NestingDepthIsBounded) {
    Pipeline nested({}, "level");
    // The empty pipeline is wrapped MAX_PIPELINE_NESTING - 1 times, giving MAX_PIPELINE_NESTING
    // levels in all, which must still run and log as one step.
    for (std::size_t depth = 1; depth < MAX_PIPELINE_NESTING; ++depth) nested = Pipeline({Pass(nested)}, "level");
    EXPECT_EQ(nested.run(named_model("m"), AnalysisCache(), {}).execution_log.elements.size(), 1u);
    // One more level exceeds the bound.
    Pipeline deeper({Pass(nested)}, "level");
    EXPECT_EQ(error_text([&] { deeper.run(named_model("m"), AnalysisCache(), {}); }),
              "internal VexaModel error: 'pipelines nested too deeply'");
    // display checks the same depth bound as run.
    EXPECT_EQ(error_text([&] { deeper.display(); }), "internal VexaModel error: 'pipelines nested too deeply'");
}

}  // namespace
}  // namespace vexa
