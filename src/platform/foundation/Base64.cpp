/*
 * Turns bytes into Base64 text and back. Both encoders go through encodeRange, which makes four
 * characters of three bytes, so encodeLines must cut at multiples of three for padding to appear
 * on the last line alone. Decoding classifies each character through a table built at compile time
 * and collects four places at a time.
 */
#include "platform/foundation/Base64.h"

#include <algorithm>
#include <array>

namespace platform::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The three markers lie above 63, so none can be mistaken for a character's 6-bit value.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::uint8_t kPad = 0xFE;
constexpr std::uint8_t kSpace = 0xFD;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    table['='] = kPad;
    for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '\v'}) table[c] = kSpace;
    return table;
}

constexpr auto kDecode = makeDecodeTable();

// Appends the characters of the bytes [from, to) of `bytes` (to - from a
// multiple of 3, or the tail).
void encodeRange(const Data& bytes, std::size_t from, std::size_t to, std::string& out) {
    std::size_t i = from;
    for (; i + 3 <= to; i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes remain, and the missing ones count as zero bits: the byte 0x4D gives
    // "TQ==", the bytes 0x4D 0x61 give "TWE=".
    if (i < to) {
        const bool two = i + 1 < to;
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (two ? std::uint32_t{bytes[i + 1]} << 8 : 0u);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += two ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
}

}  // namespace

std::string encode(const Data& bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    encodeRange(bytes, 0, bytes.size(), out);
    return out;
}

void encodeLines(const Data& bytes, std::string& out, std::size_t lineLength, std::string_view linePrefix) {
    // A length of 76 takes 57 bytes a line, and 10 takes 6 bytes, or 8 characters; the prefix is
    // not counted. With empty input the step may be 0, but the loop then never starts.
    const std::size_t bytesPerLine = lineLength < 4 ? bytes.size() : lineLength / 4 * 3;
    for (std::size_t from = 0; from < bytes.size(); from += bytesPerLine) {
        out += linePrefix;
        encodeRange(bytes, from, std::min(bytes.size(), from + bytesPerLine), out);
        out += '\n';
    }
}

std::optional<Data> decode(std::string_view text) {
    Data out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int inGroup = 0;
    int padding = 0;
    for (unsigned char c : text) {
        const std::uint8_t v = kDecode[c];
        if (v == kSpace) continue;
        if (v == kInvalid) return std::nullopt;
        if (v == kPad) {
            // Padding fills the last two or one places of the final group.
            if (inGroup < 2) return std::nullopt;
            ++padding;
        } else {
            // A data character may not follow padding, neither within the group ("TQ=A") nor after
            // a finished padded one.
            if (padding > 0) return std::nullopt;
            group = (group << 6) | v;
        }
        if (++inGroup < 4) continue;
        if (padding == 0) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
        } else {
            // Padding added no bits, so the shift moves the data to its place in the 24 bits:
            // "TQ==" holds 12 bits, and shifting by 12 puts 0x4D in the top byte. Bits left over
            // below the last whole byte are dropped.
            group <<= 6 * padding;
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            if (padding == 1) out.push_back(static_cast<std::uint8_t>(group >> 8));
        }
        inGroup = 0;
        group = 0;
        // After this a data character fails on `padding > 0`, and another "=" fails because the
        // new group has fewer than two places filled.
        if (padding > 0) padding = 3;  // nothing but white space may follow
    }
    if (inGroup != 0) return std::nullopt;
    return out;
}

}  // namespace platform::base64
