#pragma once
// Arguments that accept several forms, tried in a fixed order.
//
// When no form fits, one TypeError names the union and every form's failure:
//   failed to extract enum OpsOther ('Expr | Var | Num')
//   - variant Expr (Expr): TypeError: failed to extract field OpsOther::Expr.0, caused by TypeError: ...
// Operators use the quiet `try_*` conversions instead and answer NotImplemented,
// so the message is only built where it is shown.

#include <initializer_list>
#include <string>
#include <vector>

#include "python/utils/nb.hpp"

namespace vexa::py {

class UnionFailure {
public:
    UnionFailure(const char* union_name, std::initializer_list<const char*> variants);

    // Records the failure of the variant at `index` (the current exception).
    void record(std::size_t index, nb::python_error& error);
    // The same for a variant whose own error already names the field.
    void record_as_is(std::size_t index, nb::python_error& error);
    // Raises the combined TypeError (no cause).
    [[noreturn]] void raise() const;

private:
    const char* union_name_;
    std::vector<const char*> variants_;
    std::vector<std::string> failures_;
};

// "QualName: message" and ", caused by ..." down the cause chain.
std::string exception_chain_text(nb::handle exception);

}  // namespace vexa::py
