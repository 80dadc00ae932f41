#pragma once
// The members of PyExpression, one function per topic.

#include "python/expression/content.hpp"

namespace vexa::py {

using ExpressionClass = nb::class_<PyExpression>;

void bind_expression_access(ExpressionClass& cls);
void bind_expression_ops(ExpressionClass& cls);
void bind_expression_fns(ExpressionClass& cls);

// Environment choice of the constructors: the given one, else the active one.
ArcEnv environment_or_active(nb::handle env);

}  // namespace vexa::py
