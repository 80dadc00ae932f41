/*
 * Turns an Environment into its stored SerEnvironment record and back, in layout 0 or a later
 * layout. SerEnvironment::make walks the environment's entries once and sorts each variable into
 * its type's lists, and in layout 0 it also records the gaps between ids. read and read_field fill
 * a record field by field, and both the top-level and nested readers share read_field. extract
 * hands the lists to a Builder, which checks that parallel lists line up and turns them into
 * entries; finish sorts those entries by id and settles the next id.
 */
#include "engine/serializer/environment_record.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "engine/error/error.hpp"

namespace vexa::ser {
namespace {

// Every decoding refusal in this file is a Decoding error whose message starts with the record
// name.
[[noreturn]] void refuse(const std::string& why) {
    throw VexaModelError(ErrorKind::Decoding, "SerEnvironment: " + why);
}

// Appends the id and its name together, so the two lists of a type stay index-aligned.
void push(TypedVars& out, VarId id, const Variable& var) {
    out.ids.push_back(id);
    out.names.push_back(var.name.str());
}

// Reads the entries of one type into `entries`, checking that the lists line
// up; never reads past a list.
class Builder {
public:
    std::vector<Environment::Entry> entries;

    // Reads only as many names as there are ids; surplus names are ignored.
    void plain(const TypedVars& vars, Vtype vtype, const char* what) {
        names_cover(vars, what);
        for (std::size_t i = 0; i < vars.ids.size(); ++i)
            entries.push_back({vars.ids[i], Variable::make(vars.names[i], vtype, std::nullopt)});
    }

    // Bound values are stored only for the true flags, so each side keeps its own cursor into its
    // value list. Flags has_lower [1,0,1] with lower [5,7] give lower bounds 5, unbounded and 7.
    void bounded(const TypedVars& vars, const StoredBounds& bounds, Vtype vtype, const char* what) {
        names_cover(vars, what);
        // Flags beyond the id count are ignored. Fewer flags than ids would leave a variable with
        // no bound flag, so the record is refused.
        if (bounds.has_lower.size() < vars.ids.size() || bounds.has_upper.size() < vars.ids.size())
            refuse(std::string("the bound flags of the ") + what + " variables are fewer than their ids");
        std::size_t next_lower = 0;
        std::size_t next_upper = 0;
        // Called once per flag in id order, so `next` only moves forward and a value list cannot
        // be read twice.
        auto side = [&](bool has, const std::vector<double>& values, std::size_t& next) -> Bound {
            if (!has) return Bound::unbounded();
            if (next >= values.size())
                refuse(std::string("the ") + what + " bounds hold fewer values than their flags");
            return Bound::bounded(values[next++]);
        };
        for (std::size_t i = 0; i < vars.ids.size(); ++i) {
            LazyBounds given;
            given.lower = side(bounds.has_lower[i] != 0, bounds.lower, next_lower);
            given.upper = side(bounds.has_upper[i] != 0, bounds.upper, next_upper);
            entries.push_back({vars.ids[i], Variable::make(vars.names[i], vtype, given)});
        }
    }

    // Orders the entries by id and builds the environment; `next_idx` absent
    // means one above the largest id.
    Environment finish(std::optional<std::uint32_t> next_idx) {
        const auto by_id = [](const Environment::Entry& a, const Environment::Entry& b) { return a.id < b.id; };
        // Entries come grouped by type, so a record with mixed types is generally unsorted. The
        // check avoids the sort cost when the entries are already ordered.
        if (!std::is_sorted(entries.begin(), entries.end(), by_id)) std::sort(entries.begin(), entries.end(), by_id);
        if (!entries.empty()) {
            const VarId largest = entries.back().id;
            // The next id would wrap and be handed out again.
            if (largest == std::numeric_limits<VarId>::max()) refuse("variable id 4294967295 leaves no next id");
            // A stored next_idx at or below an existing id would hand out an id already in use.
            if (next_idx && *next_idx <= largest) refuse("next_idx is not above the largest variable id");
            if (!next_idx) next_idx = largest + 1;
        }
        // An empty record with no next_idx starts handing out ids at 0.
        return Environment::from_records(std::move(entries), next_idx.value_or(0));
    }

private:
    static void names_cover(const TypedVars& vars, const char* what) {
        if (vars.names.size() < vars.ids.size()) refuse(std::string("the ") + what + " names are fewer than their ids");
    }
};

}  // namespace

// Only bounded sides add a value, which keeps the value lists as short as the count of true flags.
void StoredBounds::push(const Bounds& bounds) {
    has_lower.push_back(bounds.lower.is_bounded());
    if (bounds.lower.is_bounded()) lower.push_back(bounds.lower.value());
    has_upper.push_back(bounds.upper.is_bounded());
    if (bounds.upper.is_bounded()) upper.push_back(bounds.upper.value());
}

// Ids arrive ascending from env.entries() as the ghost walk relies on, and each variable is filed
// under exactly one type list.
SerEnvironment SerEnvironment::make(const Environment& env, Version layout) {
    SerEnvironment r;
    r.layout = layout;
    r.varcount = static_cast<std::uint32_t>(env.size());
    std::optional<VarId> largest;
    // Starts at 0 and the gap walk begins at previous + 1. Ids 0 and 3 give ghosts 1 and 2, while
    // a first id of 2 gives only ghost 1.
    VarId previous = 0;
    for (const Environment::Entry& entry : env.entries()) {
        const VarId id = entry.id;
        const Variable& var = entry.variable;
        if (layout == Version::V0) {
            // The walk counts in 64 bits so that `previous + 1` cannot wrap.
            for (std::uint64_t gap = std::uint64_t{previous} + 1; gap < id; ++gap)
                r.ghosts.push_back(static_cast<std::uint32_t>(gap));
            previous = id;
        }
        largest = std::max(largest.value_or(id), id);
        switch (var.vtype) {
        case Vtype::Binary:
            push(r.binary, id, var);
            // In layout 1 an inverted partner is not listed on its own. Its binary variable
            // carries a flag and appends the partner's id, so the partner ids line up with the
            // true flags.
            if (layout == Version::V1) {
                r.binary_is_inverted.push_back(var.partner.has_value());
                if (var.partner) r.inverted_binary.ids.push_back(*var.partner);
            }
            break;
        case Vtype::InvertedBinary:
            // Outside layout 0 this case adds nothing; the partner is written through its binary
            // variable above.
            if (layout == Version::V0) push(r.inverted_binary, id, var);
            break;
        case Vtype::Spin: push(r.spin, id, var); break;
        case Vtype::Integer:
            push(r.integer, id, var);
            r.integer_bounds.push(var.bounds);
            break;
        case Vtype::Real:
            push(r.real, id, var);
            r.real_bounds.push(var.bounds);
            break;
        }
    }
    // Empty environments store 1; otherwise the value is the largest id + 1, e.g. ids {0, 4} give
    // 5.
    if (layout == Version::V0)
        r.variables_len = largest ? std::uint64_t{*largest} + 1 : 1;
    else
        r.next_idx = env.next_idx();
    return r;
}

SerEnvironment SerEnvironment::read(WireReader& reader, Version layout) {
    SerEnvironment r;
    r.layout = layout;
    // decode_record wraps the wire reading; fields are taken as they arrive, in any order.
    decode_record([&] { reader.read("SerEnvironment", [&](Field& f) { r.read_field(f); }); });
    return r;
}

void SerEnvironment::read_field(Field& f) {
    // Tags 19, 20, 22 and 23 mean different things by layout, so a field of the other layout is
    // skipped, not misread.
    const bool v0 = layout == Version::V0;
    switch (f.tag) {
    case 2: varcount = f.uint32("varcount"); break;
    case 3: f.append("binary", binary.ids); break;
    case 4: f.append("spin", spin.ids); break;
    case 5: f.append("integer", integer.ids); break;
    case 6: f.append("real", real.ids); break;
    case 7: f.append("binary_names", binary.names); break;
    case 8: f.append("spin_names", spin.names); break;
    case 9: f.append("integer_names", integer.names); break;
    case 10: f.append("real_names", real.names); break;
    case 11: f.append_flags("integer_bounds_has_lower", integer_bounds.has_lower); break;
    case 12: f.append_flags("integer_bounds_has_upper", integer_bounds.has_upper); break;
    case 13: f.append("integer_bounds_lower", integer_bounds.lower); break;
    case 14: f.append("integer_bounds_upper", integer_bounds.upper); break;
    case 15: f.append_flags("real_bounds_has_lower", real_bounds.has_lower); break;
    case 16: f.append_flags("real_bounds_has_upper", real_bounds.has_upper); break;
    case 17: f.append("real_bounds_lower", real_bounds.lower); break;
    case 18: f.append("real_bounds_upper", real_bounds.upper); break;
    // variables_len is read but extract never uses it.
    case 19:
        if (v0)
            variables_len = f.uint64("variables_len");
        else
            f.skip();
        break;
    case 20:
        if (v0)
            f.append("ghosts", ghosts);
        else
            next_idx = f.uint32("next_idx");
        break;
    case 21: f.append("inverted_binary", inverted_binary.ids); break;
    case 22:
        if (v0)
            f.append("inverted_binary_names", inverted_binary.names);
        else
            f.skip();
        break;
    case 23:
        if (!v0)
            f.append_flags("binary_is_inverted", binary_is_inverted);
        else
            f.skip();
        break;
    default: f.skip();
    }
}

// The id lists decide every entry, and the stored counts are not trusted.
Environment SerEnvironment::extract() const {
    Builder b;
    // Every id of the record becomes at most two entries; variables_len and
    // varcount are hints that a hostile record could inflate, so they are
    // not used for sizing.
    b.entries.reserve(binary.ids.size() * (layout == Version::V1 ? 2 : 1) + inverted_binary.ids.size() +
                      spin.ids.size() + integer.ids.size() + real.ids.size());
    if (layout == Version::V0) {
        // Binary entries must come first: `binaries` marks where they end, and the partner search
        // below indexes only that prefix.
        b.plain(binary, Vtype::Binary, "binary");
        const std::size_t binaries = b.entries.size();
        b.plain(inverted_binary, Vtype::InvertedBinary, "inverted binary");
        // An inverted binary variable is linked to the binary variable whose
        // name it carries after "~".
        if (b.entries.size() > binaries) {
            std::unordered_map<std::string_view, std::size_t> binary_by_name;
            binary_by_name.reserve(binaries);
            // emplace keeps the first index for a repeated binary name.
            for (std::size_t i = 0; i < binaries; ++i) binary_by_name.emplace(b.entries[i].variable.name.view(), i);
            for (std::size_t k = binaries; k < b.entries.size(); ++k) {
                const std::string_view name = b.entries[k].variable.name.view();
                if (name.empty() || name.front() != '~') continue;
                const auto found = binary_by_name.find(name.substr(1));
                if (found == binary_by_name.end()) continue;
                Environment::Entry& binary_entry = b.entries[found->second];
                binary_entry.variable.partner = b.entries[k].id;
                b.entries[k].variable.partner = binary_entry.id;
            }
        }
    } else {
        // Binary variables are built here rather than through Builder::plain, so the name-count
        // check is repeated by hand.
        if (binary.names.size() < binary.ids.size()) refuse("the binary names are fewer than their ids");
        // An absent flag list means no binary variable has a partner.
        const bool linked = !binary_is_inverted.empty();
        if (linked && binary_is_inverted.size() < binary.ids.size())
            refuse("binary_is_inverted is shorter than the binary ids");
        // Partner ids are stored only for the true flags, so a cursor walks inverted_binary in
        // flag order.
        std::size_t next_partner = 0;
        for (std::size_t i = 0; i < binary.ids.size(); ++i) {
            Variable var = Variable::make(binary.names[i], Vtype::Binary, std::nullopt);
            if (linked && binary_is_inverted[i]) {
                if (next_partner >= inverted_binary.ids.size())
                    refuse("inverted_binary holds fewer ids than the flags of binary_is_inverted");
                const VarId partner = inverted_binary.ids[next_partner++];
                var.partner = partner;
                // The partner's name is derived from the binary name, since layout 1 stores no
                // inverted names.
                Variable inverted = Variable::make(var.name.inverted().str(), Vtype::InvertedBinary, std::nullopt);
                inverted.partner = binary.ids[i];
                b.entries.push_back({partner, std::move(inverted)});
            }
            b.entries.push_back({binary.ids[i], std::move(var)});
        }
    }
    b.plain(spin, Vtype::Spin, "spin");
    b.bounded(integer, integer_bounds, Vtype::Integer, "integer");
    b.bounded(real, real_bounds, Vtype::Real, "real");
    // Only layout 1 passes its stored next_idx on; other layouts derive it from the largest id.
    return b.finish(layout == Version::V1 ? next_idx : std::nullopt);
}

// Writing always uses layout 0.
Bytes encode_environment(const Environment& env) { return SerEnvironment::make(env, Version::V0).encode_to_bytes(); }

Environment decode_environment(ByteView bytes, Version layout) {
    WireReader reader(bytes);
    return decode_environment(reader, layout);
}

Environment decode_environment(WireReader& reader, Version layout) {
    return SerEnvironment::read(reader, layout).extract();
}

// The record is filled as the field's bytes arrive, and the environment is built from it later.
Pending<SerEnvironment> read_nested_environment(Field& f, std::string_view name) {
    return read_nested(f, name, "SerEnvironment", SerEnvironment(),
                       [](SerEnvironment& r, Field& g) { r.read_field(g); });
}

}  // namespace vexa::ser
