/*
 * Builds a fresh variable record: bounds concretised for its type, no partner.
 */
#include "engine/core/variable.hpp"

namespace vexa {

Variable Variable::make(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds) {
    return Variable{concretize(bounds, vtype), VarName(name), std::nullopt, vtype};
}

}  // namespace vexa
