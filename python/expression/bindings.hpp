#pragma once
// The members of PyExpression, one function per topic.

#include "python/expression/content.hpp"

namespace vexa::py {

using ExpressionClass = nb::class_<PyExpression>;

void bind_expression_access(ExpressionClass& cls);
void bind_expression_ops(ExpressionClass& cls);
void bind_expression_fns(ExpressionClass& cls);
void bind_expression_stored(ExpressionClass& cls);

// Environment choice of the constructors: the given one, else the active one.
ArcEnv environment_or_active(std::optional<ArcEnv>& env);

// A member body that runs `read` on the receiver's expression under the
// content's read side, with the converted arguments after the expression.
template <class Read>
auto reading(Read read) {
    return [read](const PyExpression& self, auto&... values) {
        return self.content.read([&](const Expression& e) { return read(e, values...); });
    };
}

}  // namespace vexa::py
