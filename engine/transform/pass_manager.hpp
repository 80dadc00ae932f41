#pragma once
// PassManager: runs a list of passes over a model and maps solutions of the
// result back to the input model.
//
// `run` deep-copies the input once (kept untouched as the result's source
// model), checks the dependencies, then hands the model from pass to pass
// without further copies. `backwards` walks the log in reverse and evaluates
// the mapped solution on the kept input.

#include <vector>

#include "engine/transform/pass.hpp"

namespace vexa {

class PassManager {
public:
    PassManager() = default;
    explicit PassManager(std::vector<Pass> passes) : passes_(std::move(passes)) {}

    // Appends without any check.
    void add_pass(Pass pass) { passes_.push_back(std::move(pass)); }
    const std::vector<Pass>& passes() const noexcept { return passes_; }

    IR run(Model model) const;
    // `ir` must come from a run of this manager's list: passes pair with log
    // elements by position.
    Solution backwards(Solution solution, const IR& ir) const;

    // "PassManager", a line break, then the printed passes one per line.
    std::string display() const;
    // "PassManager { passes: [..] }" with each pass in its debug form.
    std::string debug() const;

private:
    std::vector<Pass> passes_;
};

}  // namespace vexa
