#pragma once
// Printed forms shared by every pass kind: the icon lines of single passes,
// the indented block of a pipeline and the two-column tree of a conditional
// pass.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexa {

// The kinds of `Pass`, in tag order.
enum class PassKind : std::uint8_t { Transformation = 0, Analysis = 1, IfElse = 2, Pipeline = 3, MetaAnalysis = 4 };

std::string_view to_string(PassKind kind);

inline constexpr std::string_view TRANSFORMATION_ICON = "\u2699\uFE0F ";
inline constexpr std::string_view ANALYSIS_ICON = "\U0001F50E ";
inline constexpr std::string_view META_ANALYSIS_ICON = "\U0001F9E0 ";
inline constexpr std::string_view PIPELINE_ICON = "\U0001F6E2\uFE0F ";

// "⚙️ name", "🔎 name" or "🧠 name" for the three kinds of single passes.
void append_pass_line(std::string& out, PassKind kind, std::string_view name);

// "🛢️ name", a line break, two spaces, then `content` with every line break
// followed by two more spaces.
void append_pipeline_block(std::string& out, std::string_view name, std::string_view content);

// What the tree of a conditional pass shows of one branch.
struct BranchText {
    std::string name;
    std::size_t len = 0;
    std::string content;
};

// The tree of a conditional pass named `name`: the header line, the branch
// headers, then the branches' lines side by side.
std::string ifelse_tree(std::string_view name, const BranchText& then, const BranchText& otherwise);

}  // namespace vexa
