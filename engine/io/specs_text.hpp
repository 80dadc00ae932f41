#pragma once
// Printed form of model specifications, the same for fmt and dbg in every
// mode: "ModelSpecs(sense=.., vtype=.., constraints=.., max_degree=..,
// max_constraint_degree=.., max_num_variables=..)".

#include <string>

#include "engine/io/format_opt.hpp"
#include "engine/types/specs.hpp"

namespace vexa {

void fmt(std::string& out, const Specs& specs, const FormatOpt& opt);
void dbg(std::string& out, const Specs& specs, const FormatOpt& opt);

}  // namespace vexa
