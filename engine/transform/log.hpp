#pragma once
// The execution log of a pass run: one element per executed pass, nested for
// pipelines and conditional passes.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/timing.hpp"
#include "engine/transform/action.hpp"

namespace vexa {

struct LogElement {
    std::string pass_name;
    Timing timing;
    ActionType kind = ActionType::DidNothing;
    // The steps inside a pipeline or the chosen branch of a conditional
    // pass; absent for single passes.
    std::optional<std::vector<LogElement>> components;
};

struct ExecutionLog {
    std::vector<LogElement> elements;

    void push(std::string pass_name, Timing timing, ActionType kind,
              std::optional<std::vector<LogElement>> components) {
        elements.push_back({std::move(pass_name), timing, kind, std::move(components)});
    }
};

}  // namespace vexa
