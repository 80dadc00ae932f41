// A solution from one entry list per sample: the variables, their kinds, the
// columns, the per-sample lists and the merge of identical samples.

#include <string>

#include "engine/core/solution.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/decimal.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// Ends `from_samples` with a misfit; caught there and returned.
struct Refused {
    // The reason `build` gave up, carried out to `from_samples`.
    SampleMisfit misfit;
};

// Every refusal through here is a Shape misfit; the missing-environment case throws its own kind.
[[noreturn]] void refuse(std::string message) { throw Refused{{SampleMisfit::Kind::Shape, std::move(message)}}; }

// `list` names the list in the message, as in "counts length does not match number of samples."
void check_length(std::size_t length, std::size_t n, const char* list) {
    if (length != n) refuse(std::string(list) + " length does not match number of samples.");
}

std::string quoted_name(std::string_view before, std::string_view name, std::string_view after) {
    std::string text(before);
    text += name;
    text += after;
    return text;
}

// Refusals throw Refused, which `from_samples` turns into a misfit; other errors, such as an
// unknown variable, leave as exceptions. No samples give a solution holding only sense and timing,
// before any check.
Solution build(SampleTable& table) {
    Solution solution = Solution::with_sense(table.sense);
    solution.timing = table.timing;
    if (table.samples.empty()) return solution;

    const std::size_t n = table.samples.size();
    // The first sample's entry count; every other sample must have the same.
    const std::size_t m = table.samples.front().size();
    if (table.vtypes && table.vtypes->size() != m)
        refuse("The number of variables does not match the number of variable types.");
    if (table.counts) check_length(table.counts->size(), n, "counts");
    if (table.raw_energies) check_length(table.raw_energies->size(), n, "energies");
    if (table.obj_values) check_length(table.obj_values->size(), n, "obj_values");
    if (table.feasible) check_length(table.feasible->size(), n, "feasible");
    // Without counts, each sample counts once.
    solution.counts = table.counts ? std::move(*table.counts) : std::vector<std::uint64_t>(n, 1);
    solution.raw_energies = std::move(table.raw_energies);
    solution.obj_values = std::move(table.obj_values);
    solution.feasible = std::move(table.feasible);

    // The value table: the environment's variables, else the first sample's
    // keys, each name once.
    NamedMap<std::vector<double>> values;
    // A repeated name is refused, for example an environment with two variables both named x.
    auto add_name = [&](std::string name) {
        if (values.contains(name)) refuse(quoted_name("variable '", name, "' is named twice."));
        values.insert(std::move(name), {});
    };
    if (table.env) {
        for (const VarRef& var : table.env->vars()) add_name(var.name());
    } else {
        for (const auto& [key, value] : table.samples.front()) add_name(key_name(key));
    }
    for (auto& entry : values) entry.value.reserve(n);

    for (std::size_t row = 0; row < n; ++row) {
        const auto& sample = table.samples[row];
        if (sample.size() != m) refuse("samples have different lengths.");
        for (const auto& [key, value] : sample) {
            std::string name = key_name(key);
            std::vector<double>* list = values.find(name);
            // An exception rather than a misfit, so it passes through from_samples.
            if (list == nullptr) throw VexaModelError(ErrorKind::VariableNotExisting, std::move(name));
            // A list that already holds this sample's value: the sample names
            // the variable twice (by text and by variable).
            if (list->size() > row) refuse(quoted_name("variable '", name, "' is given twice in one sample."));
            // After each push a list holds exactly row + 1 values, which is what lets the check
            // above catch a second value in the same sample.
            list->push_back(value);
        }
    }

    // The kinds: `vtypes` by position, else the environment's.
    std::vector<Vtype> kinds;
    kinds.reserve(values.size());
    if (table.vtypes) {
        if (table.vtypes->size() < values.size())
            refuse("The number of variables does not match the number of variable types.");
        // Kinds go by position in the table's name order; extra vtypes beyond the names are
        // ignored.
        kinds.assign(table.vtypes->begin(), table.vtypes->begin() + static_cast<std::ptrdiff_t>(values.size()));
    } else if (table.env) {
        for (const auto& entry : values) kinds.push_back(table.env->vtype_of(entry.name));
    } else {
        // Neither vtypes nor an environment leaves no way to know the kinds.
        throw Refused{{SampleMisfit::Kind::NoEnvironment, {}}};
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto& [name, list] = values.at(i);
        // InvertedBinary variables get no column, and their value count is not checked.
        if (kinds[i] == Vtype::InvertedBinary) continue;
        // With n = 3, a variable named by only two samples holds two values and is refused here.
        if (list.size() != n) refuse(quoted_name("samples give no value for variable '", name, "'."));
        solution.add_col(kinds[i], name, list, table.tol);
    }

    if (table.constraints) {
        check_length(table.constraints->size(), n, "constraints");
        // A constraint missing from some samples gets a short list here; uneven_list below catches
        // it.
        for (const auto& sample_flags : *table.constraints)
            for (const auto& [name, flag] : sample_flags) solution.constraints.get_or_insert(name).push_back(flag);
    }
    if (table.variables_bounds) {
        NamedMap<Flags> bounds;
        bounds.reserve(table.variables_bounds->size());
        // The message gives the entry's index, as in "variables_bounds at index '2' length ...";
        // the names and flags are moved out of the table.
        for (std::size_t i = 0; i < table.variables_bounds->size(); ++i) {
            auto& [name, flags] = (*table.variables_bounds)[i];
            if (flags.size() != n) {
                std::string text = "variables_bounds at index '";
                append_decimal(text, i);
                refuse(text + "' length does not match number of samples.");
            }
            bounds.insert(std::move(name), std::move(flags));
        }
        solution.variable_bounds = std::move(bounds);
    }
    // What the checks above leave: a constraint that some samples do not name.
    if (const std::optional<UnevenList> uneven = solution.uneven_list()) {
        const bool constraint = uneven->list.starts_with("constraint ");
        // The length checks above leave only constraint lists able to be uneven.
        check(constraint, "a sample table passed its length checks with an uneven list");
        refuse("constraints length does not match number of samples.");
    }
    solution.aggregate();
    return solution;
}

}  // namespace

// A text key is its own name; a variable key gives that variable's name.
std::string key_name(const VarKey& key) {
    if (const auto* text = std::get_if<std::string>(&key)) return *text;
    return std::get<VarRef>(key).name();
}

// Only refusals come back as a misfit.
std::variant<Solution, SampleMisfit> Solution::from_samples(SampleTable table) {
    try {
        return build(table);
    } catch (Refused& refused) {
        return std::move(refused.misfit);
    }
}

}  // namespace vexa
