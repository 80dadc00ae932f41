#pragma once
// AnalysisCache: the results of one run of a pass list, by pass name, in the
// order each name was first recorded, with the history of results that were
// replaced or invalidated.
//
// Passes never write to it: they return results and the pass manager records
// them. Pipelines and conditional branches work on a copy that is merged
// back with `insert_from`. No lock; one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/transform/name_map.hpp"
#include "engine/transform/opaque.hpp"
#include "engine/transform/records.hpp"
#include "engine/types/specs.hpp"

namespace vexa {

// One result; the alternatives are in tag order.
using AnalysisCacheElement = std::variant<IfElseInfo, MaxBias, BinarySpinInfo, MinConstraintValues, Specs, SlackNames,
                                          IntegerToBinaryInfo, OpaqueObject>;

enum class CacheElementKind : std::uint8_t {
    IfElseInfo = 0,
    MaxBias = 1,
    BinarySpinInfo = 2,
    MinConstraintValues = 3,
    Specs = 4,
    SlackNames = 5,
    IntegerToBinaryInfo = 6,
    Any = 7,
};

CacheElementKind kind_of(const AnalysisCacheElement& element) noexcept;

// A copy for a caller that holds the interpreter lock (an opaque object is
// retained without asking for the lock). A plain copy of the variant is the
// copy for every other caller.
AnalysisCacheElement clone_py(const AnalysisCacheElement& element);

struct CacheHistoryEntry {
    std::string name;
    // false: replaced by a later insert; true: removed by invalidate.
    bool invalidated;
    AnalysisCacheElement element;
};

class AnalysisCache {
public:
    AnalysisCache() = default;

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

    const AnalysisCacheElement* get(std::string_view name) const { return entries_.find(name); }
    AnalysisCacheElement* get_mut(std::string_view name) { return entries_.find(name); }

    // Appends a new name; a name already present keeps its position and the
    // element it held goes to the history.
    void insert(std::string name, AnalysisCacheElement element);
    // Inserts every entry of `other` in its order; its history is dropped.
    void insert_from(AnalysisCache other);
    // Removes each present name, keeping the others' order; the removed
    // elements go to the history.
    void invalidate(const std::vector<std::string>& names);

    // The elements that left the entries under `name`, newest first, each
    // with its `invalidated` flag.
    std::vector<std::pair<const AnalysisCacheElement*, bool>> get_history(std::string_view name) const;

    const NameMap<AnalysisCacheElement>& entries() const noexcept { return entries_; }
    const std::vector<CacheHistoryEntry>& history() const noexcept { return history_; }
    // The entries in order; the history is dropped.
    std::vector<std::pair<std::string, AnalysisCacheElement>> into_entries() &&;

    // A copy to hand to code that holds the interpreter lock.
    AnalysisCache clone_py() const;

private:
    NameMap<AnalysisCacheElement> entries_;
    std::vector<CacheHistoryEntry> history_;
};

}  // namespace vexa
