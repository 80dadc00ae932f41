/*
 * Keeps a per-thread stack of the identities of pipelines being walked: a PipelineVisit pushes its
 * identity after refusing one already on the stack or a stack already MAX_PIPELINE_NESTING deep,
 * and pops it on destruction.
 */
#include "engine/transform/nesting.hpp"

#include <algorithm>
#include <vector>

#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// Thread-local, so walks on different threads never see each other's entries.
thread_local std::vector<const void*> entered;

}  // namespace

VexaModelError pipeline_contains_itself() { return VexaModelError(ErrorKind::Internal, "pipeline contains itself"); }

PipelineVisit::PipelineVisit(const void* identity) {
    if (std::find(entered.begin(), entered.end(), identity) != entered.end()) throw pipeline_contains_itself();
    if (entered.size() >= MAX_PIPELINE_NESTING)
        throw VexaModelError(ErrorKind::Internal, "pipelines nested too deeply");
    entered.push_back(identity);
}

PipelineVisit::~PipelineVisit() {
    // Visits end in reverse order of their start (they are scoped objects).
    if (!entered.empty()) entered.pop_back();
}

}  // namespace vexa
