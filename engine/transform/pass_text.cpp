/*
 * Builds the printed forms of passes: kind names, icon lines, the pipeline block that indents each
 * content line by two spaces, and the two-column tree of a conditional pass. The tree splits both
 * branch texts into lines, pads the then column to the byte length of its longest line, and
 * prefixes each line with a box connector.
 */
#include "engine/transform/pass_text.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/transform/display_width.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// Indexed by PassKind's numeric value, so the order must follow the enum.
constexpr std::array<std::string_view, 5> KIND_NAMES{"Transformation", "Analysis", "IfElse", "Pipeline",
                                                     "MetaAnalysis"};

// The result always has at least one line: an empty text gives one empty line, and a trailing line
// break gives an empty last line.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// "" for an empty line, "└" for the last line of a run, "├" otherwise.
std::string_view connector(const std::vector<std::string>& lines, std::size_t i) {
    if (lines[i].empty()) return "";
    // Example: for the lines a, b, empty, c the connectors are ├, └, none, └, because an empty
    // line ends a run.
    if (i + 1 == lines.size() || lines[i + 1].empty()) return "\u2514";
    return "\u251C";
}

void append_repeated(std::string& out, std::string_view piece, std::int64_t count) {
    // A zero or negative count appends nothing; this is how the negative widths clamp.
    for (std::int64_t i = 0; i < count; ++i) out += piece;
}

std::int64_t byte_length(std::string_view text) { return checked_cast<std::int64_t>(text.size()); }

}  // namespace

std::string_view to_string(PassKind kind) {
    auto index = static_cast<std::size_t>(kind);
    check(index < KIND_NAMES.size(), "pass kind out of range");
    return KIND_NAMES[index];
}

void append_pass_line(std::string& out, PassKind kind, std::string_view name) {
    switch (kind) {
    case PassKind::Transformation: out += TRANSFORMATION_ICON; break;
    case PassKind::Analysis: out += ANALYSIS_ICON; break;
    case PassKind::MetaAnalysis: out += META_ANALYSIS_ICON; break;
    default: raise_fault("pass kind without an icon line");
    }
    out += name;
}

void append_pipeline_block(std::string& out, std::string_view name, std::string_view content) {
    out += PIPELINE_ICON;
    out += name;
    out += "\n  ";
    for (char c : content) {
        out += c;
        if (c == '\n') out += "  ";
    }
}

std::string ifelse_tree(std::string_view name, const BranchText& then, const BranchText& otherwise) {
    std::string out;
    // Only the stored lengths decide emptiness; the branch contents are not read when both lengths
    // are zero.
    if (then.len == 0 && otherwise.len == 0) {
        out += "\u2754 ";
        out += name;
        out += " (empty)";
        return out;
    }
    std::vector<std::string> then_lines = split_lines(then.content);
    std::vector<std::string> otherwise_lines = split_lines(otherwise.content);
    // Widths are signed: with an empty then branch W is 0 and the fill of
    // its header would be -1; a long name would make the rule negative.
    // Both clamp at zero.
    std::int64_t w = 0;
    // W counts bytes, so a multi-byte character adds more than one to it.
    for (const std::string& line : then_lines) w = std::max(w, byte_length(line));
    const std::size_t n = std::max(then_lines.size(), otherwise_lines.size());
    // The shorter branch gets empty lines so that both columns have n rows.
    then_lines.resize(n);
    otherwise_lines.resize(n);
    for (std::string& line : then_lines) fill_to_width(line, w);

    std::string then_header = "\u2714  ";
    then_header += then.name;
    fill_to_width(then_header, w - 1);
    std::string otherwise_header = "\u274C ";
    otherwise_header += otherwise.name;
    fill_to_width(otherwise_header, w);

    out += "\u2754 ";
    out += name;
    out += ' ';
    // Example: with W 10 and a name of 4 bytes the rule has 12 dashes; a name longer than W plus 6
    // bytes gives no dashes.
    append_repeated(out, "\u2500", w - byte_length(name) + 6);
    out += "\u2510\n";

    out += "   \u2514 ";
    out += then_header;
    out += "     ";
    out += otherwise_header;
    out += '\n';

    // Rows are joined with line breaks, with none after the last.
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += '\n';
        out += "        ";
        out += connector(then_lines, i);
        out += ' ';
        out += then_lines[i];
        out += "  ";
        out += connector(otherwise_lines, i);
        out += ' ';
        out += otherwise_lines[i];
    }
    return out;
}

}  // namespace vexa
