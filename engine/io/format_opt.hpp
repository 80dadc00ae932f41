#pragma once
// The options every printer takes.
//
// FormatOpt selects one of three modes: `Plain` (the core type's own text;
// no caller in the system passes it), `Py` (the Python-facing texts) and
// `PySol` (a solution table with explicit print options; only the solution's
// print passes it). The solution print options have defaults only for the
// solution's readable form under `Py`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexa {

enum class PrintLayout : std::uint8_t { Row = 0, Column = 1 };
enum class ShowMetadata : std::uint8_t { Before = 0, After = 1, Hide = 2 };

// "row" / "column", "before" / "after" / "hide".
std::string_view to_string(PrintLayout layout);
std::string_view to_string(ShowMetadata placement);
// Exact, case-sensitive match of those texts.
std::optional<PrintLayout> parse_print_layout(std::string_view text);
std::optional<ShowMetadata> parse_show_metadata(std::string_view text);
// The ValueError messages for a text that does not match.
std::string invalid_print_layout_message(std::string_view text);
std::string invalid_show_metadata_message(std::string_view text);

struct SolutionPrintOptions {
    std::uint64_t max_line_len;
    std::uint64_t max_col_len;
    std::uint64_t max_lines;
    std::uint64_t max_var_name_len;
    ShowMetadata show_metadata;
    PrintLayout layout;

    bool operator==(const SolutionPrintOptions&) const = default;
};

inline constexpr SolutionPrintOptions DEFAULT_SOLUTION_PRINT_OPTIONS{
    80, 5, 10, 10, ShowMetadata::After, PrintLayout::Column};

class FormatOpt {
public:
    enum class Mode : std::uint8_t { PySol = 0, Plain = 1, Py = 2 };

    static constexpr FormatOpt plain() noexcept { return FormatOpt(Mode::Plain, DEFAULT_SOLUTION_PRINT_OPTIONS); }
    static constexpr FormatOpt py() noexcept { return FormatOpt(Mode::Py, DEFAULT_SOLUTION_PRINT_OPTIONS); }
    static constexpr FormatOpt py_sol(SolutionPrintOptions options) noexcept { return FormatOpt(Mode::PySol, options); }

    constexpr Mode mode() const noexcept { return mode_; }
    constexpr bool is_plain() const noexcept { return mode_ == Mode::Plain; }
    constexpr bool is_py() const noexcept { return mode_ == Mode::Py; }
    constexpr bool is_py_sol() const noexcept { return mode_ == Mode::PySol; }
    // The print options of `PySol`; meaningless in the other modes.
    constexpr const SolutionPrintOptions& solution_options() const noexcept { return solution_; }

private:
    constexpr FormatOpt(Mode mode, SolutionPrintOptions solution) noexcept : mode_(mode), solution_(solution) {}
    Mode mode_;
    SolutionPrintOptions solution_;
};

}  // namespace vexa
