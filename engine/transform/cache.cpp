/*
 * Keeps the cache's entries in a NameMap and a flat history vector that every replacement and
 * invalidation appends to. clone_py is the copy path that goes through clone_held for opaque
 * objects, for both entries and history.
 */
#include "engine/transform/cache.hpp"

#include <type_traits>
#include <utility>

namespace vexa {

CacheElementKind kind_of(const AnalysisCacheElement& element) noexcept {
    // Relies on the variant's alternatives being declared in the same order as CacheElementKind,
    // so OpaqueObject at index 7 maps to Any.
    return static_cast<CacheElementKind>(element.index());
}

AnalysisCacheElement clone_py(const AnalysisCacheElement& element) {
    return std::visit(
        [](const auto& value) -> AnalysisCacheElement {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, OpaqueObject>)
                return value.clone_held();
            else
                return value;
        },
        element);
}

void AnalysisCache::insert(std::string name, AnalysisCacheElement element) {
    if (AnalysisCacheElement* present = entries_.find(name)) {
        // exchange keeps the name's position in entries_. The element it held goes to the history
        // flagged false.
        AnalysisCacheElement replaced = std::exchange(*present, std::move(element));
        history_.push_back({std::move(name), false, std::move(replaced)});
    } else {
        entries_.insert_or_assign(std::move(name), std::move(element));
    }
}

void AnalysisCache::insert_from(AnalysisCache other) {
    // Goes through insert, so names already here are replaced with history kept, while other's own
    // history is discarded by into_entries.
    for (auto& [name, element] : std::move(other).into_entries()) insert(std::move(name), std::move(element));
}

void AnalysisCache::invalidate(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (auto removed = entries_.erase(name)) history_.push_back({name, true, std::move(*removed)});
}

std::vector<std::pair<const AnalysisCacheElement*, bool>> AnalysisCache::get_history(std::string_view name) const {
    std::vector<std::pair<const AnalysisCacheElement*, bool>> out;
    // The reverse walk gives newest first. The returned pointers point into history_ and may
    // dangle once it grows.
    for (auto it = history_.rbegin(); it != history_.rend(); ++it)
        if (it->name == name) out.emplace_back(&it->element, it->invalidated);
    return out;
}

std::vector<std::pair<std::string, AnalysisCacheElement>> AnalysisCache::into_entries() && {
    history_.clear();
    return std::move(entries_).into_entries();
}

AnalysisCache AnalysisCache::clone_py() const {
    AnalysisCache copy;
    // Copies the entries and the history both through clone_py, keeping their order.
    for (const auto& [name, element] : entries_) copy.entries_.insert_or_assign(name, vexa::clone_py(element));
    copy.history_.reserve(history_.size());
    for (const CacheHistoryEntry& entry : history_)
        copy.history_.push_back({entry.name, entry.invalidated, vexa::clone_py(entry.element)});
    return copy;
}

}  // namespace vexa
