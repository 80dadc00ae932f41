#pragma once
// Names for test variables. Built by appending: GCC 12 at -O2 reports a false
// -Wrestrict for `"literal" + std::string`.

#include <concepts>
#include <string>
#include <string_view>

namespace vexa::testing_support {

inline std::string joined(std::string_view prefix, std::string_view rest) {
    std::string name(prefix);
    name.append(rest);
    return name;
}

inline std::string numbered(std::string_view prefix, std::integral auto n) { return joined(prefix, std::to_string(n)); }

}  // namespace vexa::testing_support
