#pragma once
// Passes written for the tests of the pass machinery. Each records what it
// is asked to do in a shared journal, so a test can see the order of calls
// and what the cache held at each.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/transform/pass.hpp"
#include "tests/engine/transform_fixtures.hpp"

namespace vexa::testing {

using Journal = std::shared_ptr<std::vector<std::string>>;

inline Journal new_journal() { return std::make_shared<std::vector<std::string>>(); }

// Appends `suffix` to the model's name.
struct Rename final : TransformationPass {
    std::string pass_name;
    std::string suffix;
    Journal journal;
    ActionType action = ActionType::DidTransform;
    std::optional<AnalysisCacheElement> analysis = std::nullopt;
    std::vector<std::string> required = {};
    std::vector<std::string> stale = {};
    std::string fail_with = {};  // non-empty: run throws the pass error

    Rename(std::string name, std::string suffix_, Journal journal_)
        : pass_name(std::move(name)), suffix(std::move(suffix_)), journal(std::move(journal_)) {}

    void debug(std::string& out) const override { out += "Rename"; }
    std::string name() const override { return pass_name; }
    std::vector<std::string> requirements() const override { return required; }
    std::vector<std::string> invalidates() const override { return stale; }
    std::unique_ptr<TransformationPass> clone_box() const override { return std::make_unique<Rename>(*this); }
    TransformationOutcome run(Model model, const AnalysisCache&) const override {
        if (!fail_with.empty()) throw error(fail_with);
        journal->push_back("run " + pass_name);
        set_model_name(model, model_name(model) + suffix);
        return {std::move(model), analysis, action};
    }
    Solution backwards(Solution solution, const AnalysisCache& cache) const override {
        std::string seen;
        for (const auto& entry : cache.entries()) seen += entry.first + ",";
        journal->push_back("back " + pass_name + " sees " + seen);
        return solution;
    }
};

// Records the model's name when it runs; leaves `result` in the cache.
struct Probe final : AnalysisPass {
    std::string pass_name;
    Journal journal;
    std::optional<AnalysisCacheElement> result = MaxBias{1.0};
    std::vector<std::string> required = {};

    Probe(std::string name, Journal journal_) : pass_name(std::move(name)), journal(std::move(journal_)) {}

    void debug(std::string& out) const override { out += "Probe"; }
    std::string name() const override { return pass_name; }
    std::vector<std::string> requirements() const override { return required; }
    std::unique_ptr<AnalysisPass> clone_box() const override { return std::make_unique<Probe>(*this); }
    std::optional<AnalysisCacheElement> run(const Model& model, const AnalysisCache&) const override {
        journal->push_back("analyse " + pass_name + " on " + model_name(model));
        return result;
    }
};

// Records the names of the pass list it receives.
struct ListPasses final : MetaAnalysisPass {
    Journal journal;
    explicit ListPasses(Journal journal_) : journal(std::move(journal_)) {}

    void debug(std::string& out) const override { out += "ListPasses"; }
    std::string name() const override { return "list"; }
    std::unique_ptr<MetaAnalysisPass> clone_box() const override { return std::make_unique<ListPasses>(*this); }
    std::optional<AnalysisCacheElement> run(const std::vector<Pass>& passes, const AnalysisCache&) const override {
        std::string names;
        for (const Pass& pass : passes) names += pass.name() + ",";
        journal->push_back("meta " + names);
        return SlackNames{{names}};
    }
};

// Holds when the cache has an entry under `name`; fails when `name` is empty.
struct HasEntry final : Condition {
    std::string entry;
    explicit HasEntry(std::string name) : entry(std::move(name)) {}

    void debug(std::string& out) const override { out += "HasEntry"; }
    std::unique_ptr<Condition> clone_box() const override { return std::make_unique<HasEntry>(*this); }
    bool call(const AnalysisCache& cache) const override {
        if (entry.empty()) throw VexaModelError(ErrorKind::Internal, "no condition");
        return cache.get(entry) != nullptr;
    }
};

// A pipeline held by reference, as passes written in Python hold theirs: every
// operation goes to the one shared pipeline.
struct SharedPipeline final : AbstractPipeline {
    std::shared_ptr<Pipeline> target;
    explicit SharedPipeline(std::shared_ptr<Pipeline> pipeline) : target(std::move(pipeline)) {}

    void debug(std::string& out) const override { target->debug(out); }
    std::string name() const override { return target->name(); }
    std::vector<std::string> requirements() const override { return target->requirements(); }
    std::unique_ptr<AbstractPipeline> clone_box() const override { return std::make_unique<SharedPipeline>(*this); }
    IR run(Model model, const AnalysisCache& cache, const std::vector<Pass>& top_level) const override {
        return target->run(std::move(model), cache, top_level);
    }
    Solution backwards(Solution solution, const IR& ir, const std::vector<LogElement>& log) const override {
        return target->backwards(std::move(solution), ir, log);
    }
    NameSet satisfies() const override { return target->satisfies(); }
    std::string content_string() const override { return target->content_string(); }
    std::size_t len() const override { return target->len(); }
};

}  // namespace vexa::testing
