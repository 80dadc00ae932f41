#pragma once
// Pass: one pass of any kind, as the pass manager, pipelines and conditional
// branches hold it. Copying a Pass copies the pass object through its
// `clone_box` (a conditional pass is held directly and copied whole).

#include <concepts>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/transform/base.hpp"
#include "engine/transform/ifelse.hpp"
#include "engine/transform/pass_text.hpp"

namespace vexa {

class Pass {
public:
    explicit Pass(std::unique_ptr<TransformationPass> pass);
    explicit Pass(std::unique_ptr<AnalysisPass> pass);
    explicit Pass(IfElsePass pass) : value_(std::move(pass)) {}
    explicit Pass(std::unique_ptr<AbstractPipeline> pass);
    explicit Pass(std::unique_ptr<MetaAnalysisPass> pass);

    // A concrete pass value becomes the Pass of its kind.
    template <class T>
        requires std::derived_from<T, BasePass>
    Pass(T pass) : Pass(box(std::move(pass))) {}

    Pass(const Pass& other);
    Pass& operator=(const Pass& other);
    Pass(Pass&&) noexcept = default;
    Pass& operator=(Pass&&) noexcept = default;

    PassKind kind() const noexcept { return static_cast<PassKind>(value_.index()); }

    // A conditional pass answers with its stored name and requirements; the
    // others ask their object anew.
    std::string name() const;
    std::vector<std::string> requirements() const;

    // The object of each kind, or null when the pass is of another kind.
    const TransformationPass* transformation() const noexcept;
    const AnalysisPass* analysis() const noexcept;
    const IfElsePass* if_else() const noexcept;
    const AbstractPipeline* pipeline() const noexcept;
    const MetaAnalysisPass* meta_analysis() const noexcept;

    // "⚙️ name", "🔎 name", "🧠 name", the pipeline block or the tree.
    void display(std::string& out) const;
    std::string display() const;
    // The kind name with the held value's debug form in parentheses.
    void debug(std::string& out) const;

private:
    template <class T>
    static auto box(T pass) {
        if constexpr (std::derived_from<T, TransformationPass>)
            return std::unique_ptr<TransformationPass>(std::make_unique<T>(std::move(pass)));
        else if constexpr (std::derived_from<T, AnalysisPass>)
            return std::unique_ptr<AnalysisPass>(std::make_unique<T>(std::move(pass)));
        else if constexpr (std::derived_from<T, AbstractPipeline>)
            return std::unique_ptr<AbstractPipeline>(std::make_unique<T>(std::move(pass)));
        else {
            static_assert(std::derived_from<T, MetaAnalysisPass>, "not a pass type");
            return std::unique_ptr<MetaAnalysisPass>(std::make_unique<T>(std::move(pass)));
        }
    }

    std::variant<std::unique_ptr<TransformationPass>, std::unique_ptr<AnalysisPass>, IfElsePass,
                 std::unique_ptr<AbstractPipeline>, std::unique_ptr<MetaAnalysisPass>>
        value_;
};

// The printed passes, one per line, without a line break after the last.
std::string passes_text(const std::vector<Pass>& passes);

}  // namespace vexa
