#pragma once
// Generated names of pipelines and conditional passes, from two process-wide
// counters that only grow.

#include <cstdint>
#include <string>

namespace vexa {

// Draws the next pipeline number; every pipeline construction draws one,
// named or not.
std::uint64_t draw_pipeline_number();
// "pipeline-{number}".
std::string pipeline_name(std::uint64_t number);
// "if-else-{n}" with the next conditional-pass number; only unnamed
// conditional passes draw one.
std::string next_if_else_name();

}  // namespace vexa
