/*
 * Maps each translation target to its enumerator's name.
 */
#include "engine/translate/target.hpp"

#include "engine/unwind/fault.hpp"

namespace vexa {

std::string_view to_string(TranslationTarget target) {
    switch (target) {
    case TranslationTarget::Qubo: return "Qubo";
    case TranslationTarget::Lp: return "Lp";
    case TranslationTarget::Mps: return "Mps";
    case TranslationTarget::Bqm: return "Bqm";
    case TranslationTarget::Cqm: return "Cqm";
    }
    // Only a value cast into the enum from outside its five enumerators gets past the switch, and
    // that is an internal fault.
    raise_fault("invalid TranslationTarget value");
}

}  // namespace vexa
