#pragma once
// Walking into a pipeline (to run it, map a solution back through it or print
// it) marks it as entered on this thread until the walk leaves it. Pipelines
// written in Python are held by reference, so one can end up inside itself;
// entering a pipeline that is already entered reports that instead of
// recursing without end. The nesting depth is bounded as well.

#include <cstddef>

#include "engine/error/error.hpp"

namespace vexa {

inline constexpr std::size_t MAX_PIPELINE_NESTING = 256;

// Kind Internal, "pipeline contains itself": also what adding a pipeline to
// one it contains is refused with, where the binding layer can see it.
VexaModelError pipeline_contains_itself();

class PipelineVisit {
public:
    // Enters the pipeline identified by `identity` (its address, or the
    // address of the object behind it); throws VexaModelError kind Internal
    // "pipeline contains itself" when it is already entered.
    explicit PipelineVisit(const void* identity);
    ~PipelineVisit();
    PipelineVisit(const PipelineVisit&) = delete;
    PipelineVisit& operator=(const PipelineVisit&) = delete;
};

}  // namespace vexa
