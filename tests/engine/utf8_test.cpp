// The one UTF-8 decoder: every boundary of the well-formed ranges, each kind
// of malformed sequence, and that no read goes past the end of the text.

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>
#include <string_view>

#include "engine/error/utf8.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

using namespace std::literals;
using utf8::Fault;
using utf8::Rules;

struct Case {
    std::string_view bytes;
    std::uint32_t value;  // the code point, or the lead byte of a fault
    std::size_t length;
    Fault fault;
};

constexpr Case STRICT[] = {
    {"\x00"sv, 0x00, 1, Fault::None},
    {"\x7F"sv, 0x7F, 1, Fault::None},
    {"\xC2\x80"sv, 0x80, 2, Fault::None},
    {"\xDF\xBF"sv, 0x7FF, 2, Fault::None},
    {"\xE0\xA0\x80"sv, 0x800, 3, Fault::None},
    {"\xED\x9F\xBF"sv, 0xD7FF, 3, Fault::None},
    {"\xEE\x80\x80"sv, 0xE000, 3, Fault::None},
    {"\xEF\xBF\xBF"sv, 0xFFFF, 3, Fault::None},
    {"\xF0\x90\x80\x80"sv, 0x10000, 4, Fault::None},
    {"\xF4\x8F\xBF\xBF"sv, 0x10FFFF, 4, Fault::None},
    // Stray bytes: continuation bytes and bytes that never start a sequence.
    {"\x80"sv, 0x80, 1, Fault::Stray},
    {"\xBF\x80"sv, 0xBF, 1, Fault::Stray},
    {"\xF8\x88\x80\x80\x80"sv, 0xF8, 1, Fault::Stray},
    {"\xFF"sv, 0xFF, 1, Fault::Stray},
    // Overlong forms, found at the first byte that makes them so.
    {"\xC0\x80"sv, 0xC0, 1, Fault::Overlong},
    {"\xC1\xBF"sv, 0xC1, 1, Fault::Overlong},
    {"\xE0\x80\x80"sv, 0xE0, 1, Fault::Overlong},
    {"\xE0\x9F\xBF"sv, 0xE0, 1, Fault::Overlong},
    {"\xF0\x80\x80\x80"sv, 0xF0, 1, Fault::Overlong},
    {"\xF0\x8F\xBF\xBF"sv, 0xF0, 1, Fault::Overlong},
    // Surrogates and values past U+10FFFF.
    {"\xED\xA0\x80"sv, 0xED, 1, Fault::Surrogate},
    {"\xED\xBF\xBF"sv, 0xED, 1, Fault::Surrogate},
    {"\xF4\x90\x80\x80"sv, 0xF4, 1, Fault::TooLarge},
    {"\xF5\x80\x80\x80"sv, 0xF5, 1, Fault::TooLarge},
    {"\xF7\xBF\xBF\xBF"sv, 0xF7, 1, Fault::TooLarge},
    // Cut short by the end of the text, or by a byte that cannot continue.
    {"\xC2"sv, 0xC2, 1, Fault::Truncated},
    {"\xE2\x82"sv, 0xE2, 2, Fault::Truncated},
    {"\xF0\x9F\x98"sv, 0xF0, 3, Fault::Truncated},
    {"\xC2"
     "A"sv,
     0xC2, 1, Fault::Unfinished},
    {"\xE2\x82"
     "A"sv,
     0xE2, 2, Fault::Unfinished},
    {"\xF0\x9F\x98\xC2\x80"sv, 0xF0, 3, Fault::Unfinished},
};

TEST(Utf8Decode, StrictTable) {
    for (const Case& c : STRICT) {
        const std::string bytes(c.bytes.data(), c.bytes.size());
        const utf8::Decoded d = utf8::decode(bytes, 0);
        EXPECT_EQ(d.value, c.value) << testing::PrintToString(bytes);
        EXPECT_EQ(d.length, c.length) << testing::PrintToString(bytes);
        EXPECT_EQ(d.fault, c.fault) << testing::PrintToString(bytes);
    }
}

TEST(Utf8Decode, StructureRulesDecodeWhatTheBitsSpell) {
    const Case cases[] = {
        {"\xC0\xA0"sv, 0x20, 2, Fault::None},
        {"\xE0\x82\x85"sv, 0x85, 3, Fault::None},
        {"\xED\xA0\x80"sv, 0xD800, 3, Fault::None},
        {"\xF4\x90\x80\x80"sv, 0x110000, 4, Fault::None},
        {"\xF7\xBF\xBF\xBF"sv, 0x1FFFFF, 4, Fault::None},
        // Structure still counts: strays, truncation and bad continuations.
        {"\xF8\x80"sv, 0xF8, 1, Fault::Stray},
        {"\xC0"sv, 0xC0, 1, Fault::Truncated},
        {"\xE0\x80"
         "A"sv,
         0xE0, 2, Fault::Unfinished},
    };
    for (const Case& c : cases) {
        const utf8::Decoded d = utf8::decode(c.bytes, 0, Rules::Structure);
        EXPECT_EQ(d.value, c.value) << testing::PrintToString(c.bytes);
        EXPECT_EQ(d.length, c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(d.fault, c.fault) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8Decode, NeverReadsPastTheEnd) {
    // The byte after the view would complete the sequence; it must not be seen.
    const std::string buffer = "\xF0\x9F\x98\x80";
    for (std::size_t size = 1; size < buffer.size(); ++size) {
        const utf8::Decoded d = utf8::decode(std::string_view(buffer).substr(0, size), 0);
        EXPECT_EQ(d.fault, Fault::Truncated);
        EXPECT_EQ(d.length, size);
    }
    EXPECT_THROW(utf8::decode("a", 1), InternalFault);
    utf8::Reader reader("ab");
    reader.skip(2);
    EXPECT_TRUE(reader.done());
    EXPECT_THROW(reader.skip(1), InternalFault);
    EXPECT_THROW(reader.peek(), InternalFault);
}

TEST(Utf8Decode, ReaderSkipsWhatReplacingReadersSkip) {
    // Each malformed piece is skipped as ICU skips it when it substitutes one
    // character for it (its longest well-formed start, at least one byte).
    const unsigned char probes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF4, 0xFF};
    for (int lead = 0x80; lead < 0x100; ++lead) {
        for (int second = 0; second < 0x100; ++second) {
            for (unsigned char third : probes) {
                const std::string text{static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third)};
                std::int32_t at = 0;
                UChar32 c = 0;
                U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, 3, c);
                const utf8::Decoded d = utf8::decode(text, 0);
                ASSERT_EQ(d.ok(), c >= 0) << testing::PrintToString(text);
                ASSERT_EQ(d.length, static_cast<std::size_t>(at)) << testing::PrintToString(text);
                if (c >= 0) {
                    ASSERT_EQ(d.value, static_cast<std::uint32_t>(c));
                }
            }
        }
    }
}

TEST(Utf8Text, ValidAndCounts) {
    EXPECT_TRUE(utf8::valid(""));
    EXPECT_TRUE(utf8::valid("x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
    for (const Case& c : STRICT) {
        EXPECT_EQ(utf8::valid(c.bytes.substr(0, c.length)), c.fault == Fault::None) << testing::PrintToString(c.bytes);
        EXPECT_EQ(utf8::valid("ok " + std::string(c.bytes)), c.fault == Fault::None);
    }
    // Continuation bytes count nothing, wherever they stand.
    EXPECT_EQ(utf8::count_code_points("a\xC3\xA9\xE2\x82\xAC"), 3u);
    EXPECT_EQ(utf8::count_code_points("\x80\x80"
                                      "a\xFF"),
              2u);
    EXPECT_EQ(utf8::first_code_points("a\xC3\xA9z", 2), "a\xC3\xA9");
    EXPECT_EQ(utf8::first_code_points("a\xC3\xA9z", 0), "");
    EXPECT_EQ(utf8::first_code_points("a\xC3\xA9", 5), "a\xC3\xA9");
}

TEST(Utf8Text, WhiteSpaceIsTheUnicodeProperty) {
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp)
        ASSERT_EQ(utf8::is_white_space(cp), u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0) << cp;
}

TEST(Utf8Text, TrimWhiteSpace) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {" \t\n", ""},
        {"\u3000a b\u2005\u00A0", "a b"},
        {"\xC2\x85x\r\n", "x"},
        // Malformed bytes are kept, and white space next to them still goes.
        {" \x80 ", "\x80"},
        {"\xF0\xC2\x85", "\xF0"},
        {"\xC0\xA0x", "\xC0\xA0x"},  // an overlong blank is no blank
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(utf8::trim_white_space(text), trimmed) << testing::PrintToString(std::string(text));
}

}  // namespace
}  // namespace vexa
