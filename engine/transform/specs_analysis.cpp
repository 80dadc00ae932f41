/*
 * Renders a model's specifications as debug text and implements the two specification analyses.
 * One returns the model's own specs as its cache record. The other holds required specs, compares
 * the model's specs against them, and throws on any mismatch without recording anything. The debug
 * text writes each optional field as "None" or "Some(...)" through one shared helper, with fields
 * separated by ", ".
 */
#include "engine/transform/specs_analysis.hpp"

namespace vexa {
namespace {

template <class T, class Print>
void append_option(std::string& out, const char* field, const std::optional<T>& value, Print print) {
    out += field;
    out += ": ";
    if (!value) {
        out += "None";
        return;
    }
    out += "Some(";
    print(*value);
    out += ')';
}

}  // namespace

void append_specs_debug(std::string& out, const Specs& specs) {
    auto number = [&out](std::uint64_t n) { out += std::to_string(n); };
    out += "Specs { ";
    append_option(out, "sense", specs.sense, [&out](Sense s) { out += s == Sense::Min ? "Min" : "Max"; });
    out += ", ";
    append_option(out, "vtypes", specs.vtypes, [&out](VtypeSet set) { out += "EnumSet(" + to_string(set) + ")"; });
    out += ", ";
    append_option(out, "constraints", specs.constraints,
                  [&out](CtypeSet set) { out += "EnumSet(" + to_string(set) + ")"; });
    out += ", ";
    append_option(out, "max_degree", specs.max_degree, number);
    out += ", ";
    append_option(out, "max_constraint_degree", specs.max_constraint_degree, number);
    out += ", ";
    append_option(out, "max_num_variables", specs.max_num_variables, number);
    out += " }";
}

std::optional<AnalysisCacheElement> SpecsAnalysis::run(const Model& model, const AnalysisCache&) const {
    return model.specs();
}

void CheckModelSpecsAnalysis::debug(std::string& out) const {
    out += "CheckModelSpecsAnalysis { specs: ";
    append_specs_debug(out, specs_);
    out += " }";
}

std::optional<AnalysisCacheElement> CheckModelSpecsAnalysis::run(const Model& model, const AnalysisCache&) const {
    // An empty description means every requirement is met; the pass returns no cache element
    // either way.
    const std::string unmet = model.specs().unmet(specs_);
    if (!unmet.empty()) throw error("model specs do not match the requirements: " + unmet);
    return std::nullopt;
}

}  // namespace vexa
