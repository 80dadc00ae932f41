/*
 * Encodes a list of unsigned 64-bit numbers into a short Sqids id, using the default alphabet and
 * a block list. settings builds the shuffled alphabet and the filtered, lower-cased block list
 * once. encode_once picks a rotation of that alphabet from the numbers and an increment, then
 * writes each number in base 61, with separators between numbers. sqids_encode retries with higher
 * increments while the id hits the block list.
 */
#include "engine/hashing/sqids.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/hashing/sqids_blocklist.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

constexpr std::string_view DEFAULT_ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool has_digit(std::string_view word) {
    return std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The published consistent shuffle.
void shuffle(std::string& chars) {
    const std::size_t n = chars.size();
    // Walks i forward and j backward, with j going from n-1 down to 1. Each step swaps position i
    // with a slot chosen from the two characters and the positions, so the result depends only on
    // the input text.
    for (std::size_t i = 0, j = n - 1; j > 0; ++i, --j) {
        std::size_t r = (i * j + static_cast<unsigned char>(chars[i]) + static_cast<unsigned char>(chars[j])) % n;
        std::swap(chars[i], chars[r]);
    }
}

struct Settings {
    std::string alphabet;
    // Lower-cased words of at least three characters, all from the alphabet.
    std::vector<std::string> blocklist;
};

// The local static is built once on first use. Block words shorter than 3 characters, or with a
// character outside the alphabet after lower-casing, are dropped, since they could never match an
// id.
const Settings& settings() {
    static const Settings built = [] {
        Settings s;
        s.alphabet = std::string(DEFAULT_ALPHABET);
        std::string lower_alphabet;
        for (char c : DEFAULT_ALPHABET) lower_alphabet += to_lower(c);
        for (std::string_view word : sqids_default_blocklist()) {
            if (word.size() < 3) continue;
            std::string lowered;
            for (char c : word) lowered += to_lower(c);
            if (lowered.find_first_not_of(lower_alphabet) != std::string::npos) continue;
            s.blocklist.push_back(std::move(lowered));
        }
        // The alphabet is shuffled only after the block list is filtered, so the shuffle does not
        // change which characters are allowed.
        shuffle(s.alphabet);
        return s;
    }();
    return built;
}

// Matching ignores case. A word longer than the id never matches. If either the id or the word has
// 3 or fewer characters, only an exact match blocks. A word with a digit blocks only as a prefix
// or suffix. Any other word blocks anywhere in the id.
bool is_blocked(std::string_view id, const std::vector<std::string>& blocklist) {
    std::string lowered;
    lowered.reserve(id.size());
    for (char c : id) lowered += to_lower(c);
    const std::string_view text = lowered;
    for (std::string_view word : blocklist) {
        if (word.size() > text.size()) continue;
        if (text.size() <= 3 || word.size() <= 3) {
            if (text == word) return true;
        } else if (has_digit(word)) {
            if (text.starts_with(word) || text.ends_with(word)) return true;
        } else if (text.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// Appends `number` written in base |alphabet| with the alphabet's characters.
void append_id(std::string& out, std::uint64_t number, std::string_view alphabet) {
    // Digits are produced least significant first and then emitted in reverse. The base here is
    // 61, so a 64-bit number needs far fewer than 64 slots. The number 0 gives one digit,
    // alphabet[0].
    char digits[64];
    std::size_t count = 0;
    const std::uint64_t base = alphabet.size();
    do {
        digits[count++] = alphabet[number % base];
        number /= base;
    } while (number != 0);
    while (count > 0) out += digits[--count];
}

std::string encode_once(std::span<const std::uint64_t> numbers, std::size_t increment, const std::string& base) {
    const std::size_t n = base.size();
    // The offset starts at the count of numbers mod n, then mixes in each number's alphabet
    // character and its index, then the retry increment.
    std::size_t offset = numbers.size() % n;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        offset = (offset + static_cast<unsigned char>(base[numbers[i] % n]) + i % n) % n;
    offset = (offset + increment) % n;

    // Rotates left by offset. The rotated first character becomes the id's prefix, and then the
    // alphabet is reversed.
    std::string alphabet = base.substr(offset) + base.substr(0, offset);
    const char prefix = alphabet.front();
    std::reverse(alphabet.begin(), alphabet.end());

    std::string id(1, prefix);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Digits skip the reversed alphabet's first character, which is kept free to serve as the
        // separator.
        append_id(id, numbers[i], std::string_view(alphabet).substr(1));
        if (i + 1 < numbers.size()) {
            id += alphabet.front();
            // The alphabet is reshuffled after each separator, so each following number is written
            // with a different alphabet.
            shuffle(alphabet);
        }
    }
    return id;
}

}  // namespace

std::string sqids_encode(std::span<const std::uint64_t> numbers) {
    if (numbers.empty()) return {};
    const Settings& s = settings();
    // A blocked id is made again with the next increment; the published
    // algorithm gives up once the increment passes the alphabet's length.
    for (std::size_t increment = 0; increment <= s.alphabet.size(); ++increment) {
        std::string id = encode_once(numbers, increment, s.alphabet);
        // Ids shorter than 3 characters are never checked against the block list.
        if (id.size() < 3 || !is_blocked(id, s.blocklist)) return id;
    }
    raise_fault("Reached max attempts to re-generate the ID");
}

}  // namespace vexa
