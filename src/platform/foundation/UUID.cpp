/*
 * Makes random identifiers from kernel bytes and converts identifiers to and from their
 * 36-character text. Both text forms come from one routine and differ only in the digit table
 * passed to it. Parsing accepts exactly the layout that the routine writes, so either form reads
 * back as the same 16 bytes.
 */
#include "platform/foundation/UUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace platform {

namespace {

// Byte offsets in the text at which a hyphen stands.
constexpr bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }
// 32 digits and 4 hyphens.
constexpr std::size_t kTextLength = 36;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string format(const UUID::Bytes& bytes, const char* digits) {
    std::string text;
    text.reserve(kTextLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

UUID UUID::random() {
    // The kernel's source directly: no library generator, whose per-thread
    // state would outlive short-lived worker threads.
    Bytes bytes;
    std::size_t filled = 0;
    // A call may be interrupted or give fewer bytes than asked, so each round continues after
    // those already filled.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) filled += static_cast<std::size_t>(got);
        else if (got < 0 && errno != EINTR) break;
    }
    // After any other error the fallback rewrites all 16 bytes, including those already filled.
    if (filled < bytes.size()) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
    }
    // The low four bits stay random: 0xB7 becomes 0x47.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the standard variant
    return UUID(bytes);
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != kTextLength) return std::nullopt;
    Bytes bytes{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < kTextLength;) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        // Digit pairs start at 0, 2, 4, 6, 9 and so on up to 34, so i + 1 stays within the text
        // and off the hyphen positions.
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return UUID(bytes);
}

std::string UUID::string() const { return format(bytes_, "0123456789ABCDEF"); }

std::string UUID::lowercaseString() const { return format(bytes_, "0123456789abcdef"); }

}  // namespace platform

std::size_t std::hash<platform::UUID>::operator()(const platform::UUID& uuid) const noexcept {
    // The bytes are already well mixed for random identifiers; fold them.
    std::uint64_t halves[2];
    std::memcpy(halves, uuid.bytes().data(), sizeof halves);
    // Multiplying one half keeps two equal halves from cancelling to 0 and makes their order
    // count.
    return std::hash<std::uint64_t>{}(halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15ULL));
}
