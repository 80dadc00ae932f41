/*
 * Implements Pass, a variant of four owned pass pointers and one directly held IfElsePass.
 * Constructors reject null pointers, copying clones each pointer through clone_box, and name,
 * requirements and debug dispatch on the held alternative with std::visit. Printing picks an icon
 * line, the conditional tree or a pipeline block by kind.
 */
#include "engine/transform/pass.hpp"

#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// Returns the pointer unchanged after faulting on null, so every pointer alternative in value_ is
// non-null.
template <class T>
std::unique_ptr<T> present(std::unique_ptr<T> pass) {
    check(pass != nullptr, "pass made from a null object");
    return pass;
}

// Null when value_ holds another alternative; the IfElsePass alternative is held by value, so it
// is reached with std::get_if directly.
template <class T>
const T* held(const auto& value) noexcept {
    if (const auto* boxed = std::get_if<std::unique_ptr<T>>(&value)) return boxed->get();
    return nullptr;
}

}  // namespace

Pass::Pass(std::unique_ptr<TransformationPass> pass) : value_(present(std::move(pass))) {}
Pass::Pass(std::unique_ptr<AnalysisPass> pass) : value_(present(std::move(pass))) {}
Pass::Pass(std::unique_ptr<AbstractPipeline> pass) : value_(present(std::move(pass))) {}
Pass::Pass(std::unique_ptr<MetaAnalysisPass> pass) : value_(present(std::move(pass))) {}

Pass::Pass(const Pass& other)
    : value_(std::visit(
          [](const auto& held_value) -> decltype(value_) {
              // A conditional pass is copied as a value; every other alternative is a pointer and
              // is deep-copied through clone_box.
              if constexpr (std::is_same_v<std::decay_t<decltype(held_value)>, IfElsePass>)
                  return held_value;
              else
                  return held_value->clone_box();
          },
          other.value_)) {}

Pass& Pass::operator=(const Pass& other) {
    // The copy is built before anything is assigned, and the move assignment is noexcept, so a
    // throwing clone leaves this Pass unchanged.
    if (this != &other) *this = Pass(other);
    return *this;
}

const TransformationPass* Pass::transformation() const noexcept { return held<TransformationPass>(value_); }
const AnalysisPass* Pass::analysis() const noexcept { return held<AnalysisPass>(value_); }
const IfElsePass* Pass::if_else() const noexcept { return std::get_if<IfElsePass>(&value_); }
const AbstractPipeline* Pass::pipeline() const noexcept { return held<AbstractPipeline>(value_); }
const MetaAnalysisPass* Pass::meta_analysis() const noexcept { return held<MetaAnalysisPass>(value_); }

std::string Pass::name() const {
    return std::visit(
        [](const auto& held_value) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(held_value)>, IfElsePass>)
                return held_value.name();
            else
                return held_value->name();
        },
        value_);
}

std::vector<std::string> Pass::requirements() const {
    return std::visit(
        [](const auto& held_value) -> std::vector<std::string> {
            if constexpr (std::is_same_v<std::decay_t<decltype(held_value)>, IfElsePass>)
                return held_value.requirements();
            else
                return held_value->requirements();
        },
        value_);
}

void Pass::display(std::string& out) const {
    // kind() is the variant index, so the PassKind order must match the order of the alternatives
    // in value_.
    switch (kind()) {
    case PassKind::Transformation:
    case PassKind::Analysis:
    case PassKind::MetaAnalysis: append_pass_line(out, kind(), name()); return;
    case PassKind::IfElse: if_else()->display(out); return;
    case PassKind::Pipeline: {
        const AbstractPipeline& pipeline_pass = *pipeline();
        // For a Pipeline, content_string enters it through PipelineVisit, so printing one that
        // contains itself throws instead of recursing.
        append_pipeline_block(out, pipeline_pass.name(), pipeline_pass.content_string());
        return;
    }
    }
    // Reached only if the variant index lies outside the five kinds.
    raise_fault("pass kind out of range");
}

std::string Pass::display() const {
    std::string out;
    display(out);
    return out;
}

void Pass::debug(std::string& out) const {
    out += to_string(kind());
    out += '(';
    std::visit(
        [&out](const auto& held_value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(held_value)>, IfElsePass>)
                held_value.debug(out);
            else
                held_value->debug(out);
        },
        value_);
    out += ')';
}

// Example: three passes give three printed forms joined by two line breaks; an empty list gives an
// empty string.
std::string passes_text(const std::vector<Pass>& passes) {
    std::string out;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        if (i > 0) out += '\n';
        passes[i].display(out);
    }
    return out;
}

}  // namespace vexa
