/*
 * Gives the stored-form tests byte helpers and exception capture. hex parses digit text into bytes
 * and to_hex prints bytes back as lowercase pairs separated by spaces. error_text and fault_text
 * each run an action and return the message of the one exception kind they catch.
 */
#pragma once
// Helpers shared by the stored-form tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/error/error.hpp"
#include "engine/serializer/wire.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa::testing {

// Bytes from hexadecimal text; blanks and "|" separate nothing.
inline ser::Bytes hex(std::string_view text) {
    ser::Bytes out;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        // The first digit of a pair waits in high, where -1 means none is pending; the second
        // digit completes the byte, so "4f" gives 4*16+15 = 79.
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    // A trailing lone digit is dropped from the result and is only flagged as a test failure.
    EXPECT_LT(high, 0) << "odd number of hex digits in " << text;
    return out;
}

inline std::string to_hex(ser::ByteView bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The displayed text of the VexaModelError that `action` throws, or "no error".
template <class Fn>
std::string error_text(Fn&& action) {
    try {
        action();
    } catch (const VexaModelError& error) {
        return error.display();
    }
    return "no error";
}

template <class Fn>
std::string fault_text(Fn&& action) {
    try {
        action();
    } catch (const InternalFault& fault) {
        return fault.message();
    }
    return "no fault";
}

}  // namespace vexa::testing
