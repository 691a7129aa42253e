/*
 * Converts between byte vectors and readable text, so that tests can spell DER input as hex and
 * compare output as strings. Malformed hex throws instead of yielding shortened data.
 */
#pragma once
// Byte strings for the key-store tests: hex text in, hex text out.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace keystore_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes hex(std::string_view text) {
    Bytes out;
    // Holds the first digit of a pair until the second arrives, and -1 in between. Blanks and
    // newlines are skipped without touching it, so "3 0" still gives 0x30.
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c == ' ' || c == '\n') continue;
        else throw std::invalid_argument("not hex");
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    // A leftover digit means an odd count.
    if (high >= 0) throw std::invalid_argument("odd hex");
    return out;
}

inline std::string toHex(const std::uint8_t* data, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

inline std::string toHex(const Bytes& b) {
    return toHex(b.data(), b.size());
}

// The left operand is taken by value, so appending changes only the copy.
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

}  // namespace keystore_test
