/*
 * Converts the solution print-option enums to and from their exact lower-case texts. It also
 * builds the error messages for texts that match none of them.
 */
#include "engine/io/format_opt.hpp"

namespace vexa {

std::string_view to_string(PrintLayout layout) { return layout == PrintLayout::Row ? "row" : "column"; }

std::string_view to_string(ShowMetadata placement) {
    switch (placement) {
    case ShowMetadata::Before: return "before";
    case ShowMetadata::After: return "after";
    case ShowMetadata::Hide: return "hide";
    }
    // Reached only for a value outside the three enumerators, which then prints as "hide".
    return "hide";
}

// Matching is exact and case-sensitive: "Row" or " row" gives nullopt.
std::optional<PrintLayout> parse_print_layout(std::string_view text) {
    if (text == "row") return PrintLayout::Row;
    if (text == "column") return PrintLayout::Column;
    return std::nullopt;
}

std::optional<ShowMetadata> parse_show_metadata(std::string_view text) {
    if (text == "before") return ShowMetadata::Before;
    if (text == "after") return ShowMetadata::After;
    if (text == "hide") return ShowMetadata::Hide;
    return std::nullopt;
}

// The quoted text is inserted unchanged, with no escaping.
std::string invalid_print_layout_message(std::string_view text) {
    std::string out = "Invalid spec '";
    out += text;
    out += "'. Expected one of 'row', 'column'.";
    return out;
}

std::string invalid_show_metadata_message(std::string_view text) {
    std::string out = "Invalid spec '";
    out += text;
    out += "'. Expected one of 'before', 'after', 'hide'.";
    return out;
}

}  // namespace vexa
