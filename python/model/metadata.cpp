/*
 * Implements the shared metadata map, an insertion-ordered vector of key/value pairs indexed by a
 * hash position table, along with its Python class and the deferred release of values whose map
 * dies without the interpreter lock. Every lookup goes through position(), which hashes the key
 * and confirms each candidate with a string compare. The changing bindings take the write side and
 * keep the replaced or removed object in a local, so it is released only after the guard is gone.
 * A map destroyed without the lock pushes its values onto a lock-free stack, which
 * release_pending_metadata empties from a pending call, from a later destructor or from
 * new_metadata run with the lock.
 */
#include "python/model/metadata.hpp"

#include <atomic>
#include <functional>
#include <new>

#include "python/args/arg_error.hpp"
#include "python/args/sequence.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// The same hash feeds lookups and the index's rehash callbacks; if they differed, stored keys
// could no longer be found.
std::uint64_t key_hash(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

// The column limit that printed() wraps entries at.
constexpr std::size_t LINE_WIDTH = 80;

// str() of a value; a failing str() is reported as unraisable and replaced.
std::string value_text(nb::handle value) {
    // If str() or the UTF-8 conversion fails, control falls through with a Python error set, which
    // PyErr_WriteUnraisable then reports and clears.
    PyObject* text = PyObject_Str(value.ptr());
    if (text != nullptr) {
        nb::object held = nb::steal(text);
        Py_ssize_t size = 0;
        const char* data = PyUnicode_AsUTF8AndSize(text, &size);
        if (data != nullptr) return std::string(data, static_cast<std::size_t>(size));
    }
    PyErr_WriteUnraisable(value.ptr());
    // The fallback text names the value's type; if even that lookup fails, the error is cleared
    // and a generic text is returned.
    PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())), "__name__");
    if (name != nullptr) {
        nb::object held = nb::steal(name);
        const char* data = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
        if (data != nullptr) return std::string("<unprintable ") + data + " object>";
    }
    PyErr_Clear();
    return "<unprintable object>";
}

// Entries are joined by ", " until the next one would pass 80 columns, and then ",\n  " starts an
// indented line. Example: a first entry of 30 characters sets width to 31; a second of 60 gives
// 31+2+60=93 > 80, so it breaks and width becomes 62. A first entry longer than 79 starts on its
// own indented line.
std::string printed(const PyModelMetadata& self) {
    SharedBorrow borrow(self);
    // References taken under the read side; str() runs after it is given back.
    std::vector<MetadataMap::Entry> snapshot = self.map->read()->entries();
    std::string out = "{";
    std::size_t width = 0;
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        std::string entry = "'" + snapshot[i].first + "': '" + value_text(snapshot[i].second) + "'";
        if (i == 0) {
            if (1 + entry.size() <= LINE_WIDTH) {
                width = 1 + entry.size();
            } else {
                out += "\n  ";
                width = 2 + entry.size();
            }
        } else if (width + 2 + entry.size() <= LINE_WIDTH) {
            out += ", ";
            width += 2 + entry.size();
        } else {
            out += ",\n  ";
            width = 2 + entry.size();
        }
        out += entry;
    }
    out += '}';
    return out;
}

// Values of maps whose last share went on a thread without the interpreter
// lock, in a lock-free stack: a releasing thread never waits.
struct PendingValues {
    std::vector<MetadataMap::Entry> entries;
    PendingValues* next = nullptr;
};

std::atomic<PendingValues*> pending_values{nullptr};

// Has the callback shape Py_AddPendingCall expects; returning 0 reports success.
int release_pending_call(void*) noexcept {
    release_pending_metadata();
    return 0;
}

nb::object lookup(const PyModelMetadata& self, const std::string& key) {
    nb::object value = self.map->read()->get(key);
    // A missing key gives None rather than a KeyError, for __getitem__ and get_item alike.
    return value.is_valid() ? value : nb::none();
}

void store(PyModelMetadata& self, std::string& key, nb::handle value) {
    // The write guard is a temporary that ends with this statement, while `replaced` lives until
    // the function returns, so the old value's release, which may run Python code, happens
    // unlocked.
    nb::object replaced = self.map->write()->set(std::move(key), nb::borrow(value));
}

// As in store: the removed object is released only after the write guard has ended.
void erase(PyModelMetadata& self, const std::string& key) { nb::object removed = self.map->write()->remove(key); }

nb::dict to_dict(const PyModelMetadata& self) {
    // Only references are copied under the read side; the dict is built after the side is given
    // back.
    std::vector<MetadataMap::Entry> snapshot = self.map->read()->entries();
    nb::dict out;
    for (auto& [key, value] : snapshot) out[nb::str(key.data(), key.size())] = value;
    return out;
}

}  // namespace

MetadataMap::~MetadataMap() {
    // With the lock held, earlier pending values are drained first, and then this map's own
    // members release its values normally.
    if (PyGILState_Check()) {
        release_pending_metadata();
        return;  // the members release the values
    }
    if (entries_.empty()) return;
    // Keys need no interpreter lock, so their storage is freed now by swapping each with an empty
    // string.
    for (Entry& entry : entries_) std::string().swap(entry.first);
    // Allocation uses nothrow so the destructor cannot throw; the entries are moved into the new
    // node.
    auto* pending = new (std::nothrow) PendingValues{std::move(entries_)};
    if (pending == nullptr) {
        // Leaked rather than touched without the lock.
        for (Entry& entry : entries_) (void)entry.second.release();
        return;
    }
    // Lock-free stack push: on failure, compare_exchange_weak reloads the current head into
    // pending->next, and the loop retries until the node becomes the head.
    pending->next = pending_values.load(std::memory_order_relaxed);
    while (!pending_values.compare_exchange_weak(pending->next, pending, std::memory_order_release,
                                                 std::memory_order_relaxed)) {
    }
    // A full queue of pending calls leaves the values to the next release
    // that runs with the lock.
    if (Py_IsInitialized()) (void)Py_AddPendingCall(&release_pending_call, nullptr);
}

void release_pending_metadata() noexcept {
    // Releasing a value may run Python code that drops further maps; each
    // pass owns the list it took.
    PendingValues* pending = pending_values.exchange(nullptr, std::memory_order_acquire);
    while (pending != nullptr) {
        // Deleting a node destroys its entry vector, which releases each held value.
        delete std::exchange(pending, pending->next);
    }
}

std::optional<std::uint32_t> MetadataMap::position(std::string_view key) const {
    // Candidates come from the index by hash; the predicate confirms that the stored key equals
    // the one sought, which settles hash collisions.
    return index_.find(key_hash(key), [&](std::uint32_t at) { return entries_[at].first == key; });
}

nb::object MetadataMap::get(std::string_view key) const {
    const std::optional<std::uint32_t> at = position(key);
    return at ? entries_[*at].second : nb::object();
}

nb::object MetadataMap::set(std::string key, nb::object value) {
    // An existing key keeps its position and insertion order; only the value is exchanged, and the
    // old one is returned.
    if (const std::optional<std::uint32_t> at = position(key)) return std::exchange(entries_[*at].second, value);
    // Positions are stored as 32-bit indices, so the entry count must stay below UINT32_MAX.
    check(entries_.size() < UINT32_MAX, "metadata map too large");
    // Capacity grows to at least 4, then doubles (0→4→8→16). Growth happens before the index
    // changes, so the emplace below does not reallocate.
    if (entries_.size() == entries_.capacity()) entries_.reserve(std::max<std::size_t>(4, entries_.size() * 2));
    // The callback gives the table the hash of the key stored at any position it needs to rehash.
    index_.push(key_hash(key), [this](std::uint32_t at) { return key_hash(entries_[at].first); });
    entries_.emplace_back(std::move(key), std::move(value));
    return nb::object();
}

nb::object MetadataMap::remove(std::string_view key) {
    const std::optional<std::uint32_t> at = position(key);
    if (!at) return nb::object();
    index_.remove(key_hash(key), *at, [this](std::uint32_t p) { return key_hash(entries_[p].first); });
    nb::object value = std::move(entries_[*at].second);
    // erase shifts every later entry down one place, which keeps insertion order.
    entries_.erase(entries_.begin() + *at);
    return value;
}

SharedMetadata new_metadata() {
    // Creating a map with the lock held also drains values left by maps that died without it.
    if (PyGILState_Check()) release_pending_metadata();
    return SharedMetadata::make(std::in_place);
}

// The Instance base is default-built; the object holds one more share of `map`.
nb::object make_metadata(SharedMetadata map) { return make_object(PyModelMetadata{{}, std::move(map)}); }

void bind_metadata(nb::module_& module) {
    auto cls = declare_class<PyModelMetadata>();
    // The members run without the fault guard; the binding layer reports a
    // fault in one of them with its own panic exception.
    cls.def(unguarded(constructor([] { return PyModelMetadata{{}, new_metadata()}; })))
        .def(unguarded(method("__len__", [](const PyModelMetadata& self) { return self.map->read()->size(); })))
        .def(unguarded(method(
            "__contains__",
            [](const PyModelMetadata& self, std::string& key) { return self.map->read()->contains(key); },
            text("key"))))
        .def(unguarded(method("__getitem__", lookup, text("key"))))
        .def(unguarded(method("get_item", lookup, text("key"))))
        .def(unguarded(changing_method("__setitem__", store, text("key"), object("value"))))
        .def(unguarded(changing_method("set_item", store, text("key"), object("value"))))
        .def(unguarded(changing_method("__delitem__", erase, text("key"))))
        .def(unguarded(changing_method("del_item", erase, text("key"))))
        .def(unguarded(method("to_dict", to_dict)))
        // Printing takes no borrow: the values' str() may use the map.
        .def("__str__", [](nb::handle self) { return printed(find_or_raise<PyModelMetadata>(self)); })
        .def("__repr__", [](nb::handle self) { return printed(find_or_raise<PyModelMetadata>(self)); });
    finish_class(module, cls);
}

}  // namespace vexa::py
