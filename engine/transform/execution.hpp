#pragma once
// Running a pass list and walking it back; shared by the pass manager,
// pipelines and (through their branches) conditional passes.

#include <vector>

#include "engine/transform/pass.hpp"

namespace vexa {

// Checks, in list order, that every requirement of each pass is provided by
// an earlier pass; nothing is provided from outside. Throws kind Compilation
// "Dependency issue: Pass '{}' requires '{}', which is not satisfied." for the
// first missing name.
void check_pass_dependencies(const std::vector<Pass>& passes);

// Runs `passes` in order, each with a timer, handing the model from pass to
// pass and recording results in `cache`; `top_level` is what meta-analyses
// receive. The result has no source model. A failing pass's error comes back
// unchanged and nothing of the partial run survives.
IR execute_passes(const std::vector<Pass>& passes, Model model, AnalysisCache cache,
                  const std::vector<Pass>& top_level);

// Walks `passes` in reverse, pairing the i-th pass with the i-th element of
// `log` (the run's own log when null); passes beyond the shorter of the two
// are ignored. Every step receives the finished run's cache.
Solution run_backwards(const std::vector<Pass>& passes, Solution solution, const IR& ir,
                       const std::vector<LogElement>* log = nullptr);

}  // namespace vexa
