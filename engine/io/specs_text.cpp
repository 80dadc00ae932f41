/*
 * Both forms append to_string's text for the specs, whatever format options are given.
 */
#include "engine/io/specs_text.hpp"

namespace vexa {

void fmt(std::string& out, const Specs& specs, const FormatOpt&) { out += to_string(specs); }

void dbg(std::string& out, const Specs& specs, const FormatOpt& opt) { fmt(out, specs, opt); }

}  // namespace vexa
