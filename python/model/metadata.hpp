#pragma once
// PyModelMetadata: a mapping from text keys to Python objects that a Python
// model carries beside its core model. The engine never sees it: it plays no
// part in evaluation, comparison, hashing, printing or the stored form.
//
// Several objects (the model, and every object its `_metadata` getter
// returns) share one map behind a reader-writer state. Entries keep their
// insertion order. No Python code runs while the state is held: values are
// printed from a snapshot of references, and values that are replaced or
// removed are released after the state is given back.
//
// Other native extensions hold shares too (through the model's capsules), and
// may drop the last one on a thread that does not hold the interpreter lock.
// The keys are freed at once then, but the values wait in a pending list
// until a thread holding the lock releases them.

#include <string>
#include <utility>
#include <vector>

#include "engine/containers/position_table.hpp"
#include "engine/core/rw_state.hpp"
#include "engine/core/shared.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

class MetadataMap {
public:
    using Entry = std::pair<std::string, nb::object>;

    MetadataMap() = default;
    MetadataMap(const MetadataMap&) = delete;
    MetadataMap& operator=(const MetadataMap&) = delete;
    ~MetadataMap();

    std::size_t size() const noexcept { return entries_.size(); }
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    // The stored object, or an empty handle.
    nb::object get(std::string_view key) const;
    bool contains(std::string_view key) const { return position(key).has_value(); }
    // Stores `value` under `key`; returns the object it replaced (or an empty
    // handle), for the caller to release after unlocking.
    nb::object set(std::string key, nb::object value);
    // Removes `key`'s entry; returns its object (or an empty handle).
    nb::object remove(std::string_view key);

private:
    std::optional<std::uint32_t> position(std::string_view key) const;

    std::vector<Entry> entries_;
    PositionTable index_;
};

using SharedMetadata = Shared<Locked<MetadataMap>>;

// A new empty map with one share.
SharedMetadata new_metadata();

// Releases the values of maps that went while the interpreter lock was not
// held. Needs the lock; also scheduled as a pending call when they go.
void release_pending_metadata() noexcept;

struct PyModelMetadata : Instance {
    static constexpr ClassId CLASS = ClassId::ModelMetadata;
    SharedMetadata map;
};

nb::object make_metadata(SharedMetadata map);

void bind_metadata(nb::module_& module);

}  // namespace vexa::py
