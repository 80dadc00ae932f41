#pragma once
// The formatting contract: every printable type T has, in namespace vexa,
//
//     void fmt(std::string& out, const T& value, const FormatOpt& opt);  // str()
//     void dbg(std::string& out, const T& value, const FormatOpt& opt);  // repr()
//
// appending its readable and its detailed text to `out` (a string sink never
// fails). A type without a detailed form of its own declares `dbg` to write
// its `fmt` text. Texts embed each other by calling these with the options
// they were given; the helpers below make a new string of one.

#include <string>

#include "engine/io/format_opt.hpp"

namespace vexa {

template <class T>
std::string fmt_string(const T& value, const FormatOpt& opt) {
    std::string out;
    fmt(out, value, opt);
    return out;
}

template <class T>
std::string dbg_string(const T& value, const FormatOpt& opt) {
    std::string out;
    dbg(out, value, opt);
    return out;
}

}  // namespace vexa
