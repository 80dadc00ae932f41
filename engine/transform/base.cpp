/*
 * Builds, without throwing, the error of each pass family. The error kind names the family and the
 * pass's own name() is put in the message, so the caller decides when to throw it.
 */
#include "engine/transform/base.hpp"

namespace vexa {

VexaModelError TransformationPass::error(std::string_view message) const {
    return VexaModelError(ErrorKind::TransformationPass, name(), std::string(message));
}

VexaModelError AnalysisPass::error(std::string_view message) const {
    return VexaModelError(ErrorKind::AnalysisPass, name(), std::string(message));
}

VexaModelError MetaAnalysisPass::error(std::string_view message) const {
    return VexaModelError(ErrorKind::MetaAnalysisPass, name(), std::string(message));
}

}  // namespace vexa
