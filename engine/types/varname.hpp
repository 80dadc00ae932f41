#pragma once
#include <string>
#include <string_view>

namespace vexa {

// The name of a variable. The type imposes no rule on the text; the
// environment decides which names are valid.
class VarName {
public:
    VarName() = default;
    explicit VarName(std::string text) : text_(std::move(text)) {}
    explicit VarName(std::string_view text) : text_(text) {}
    explicit VarName(const char* text) : text_(text) {}

    const std::string& str() const noexcept { return text_; }
    std::string_view view() const noexcept { return text_; }

    // The name of the inverted partner of a binary variable: "~" + name.
    VarName inverted() const { return VarName("~" + text_); }

    bool operator==(const VarName&) const = default;

private:
    std::string text_;
};

}  // namespace vexa
