/*
 * Formats bytes as lowercase hex, either as labelled lines of up to 64 bytes or as a short string
 * in a shared static buffer.
 */
#include "CorvaneKeyStore_libs/ZormHexDump.h"

#include "CorvaneKeyStore_libs/ZormLogLine.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"
#include "platform/build/BuildInfo.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Needs room for 2 * length + 1 characters at out. The byte 0xa5 becomes 'a' and then '5'.
void toHex(const uint8_t* bytes, size_t length, char* out) {
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    out[2 * length] = '\0';
}

// 16 bytes at two digits each, plus the terminator. Each zorm_hex16 call overwrites the previous
// result.
char hexBuffer[33];

// Dumps show bytes of keys and requests: only internal builds print them.
bool dumpsAllowed() {
    return platform::BuildInfo::hasInternalContent("corvane.Arvenel");
}

}  // namespace

extern "C" {

void dump_bytes_internal(const char* label, const void* bytes, size_t length) {
    if (length == 0 || !bytes || !dumpsAllowed()) return;
    std::string lineLabel = label ? label : "";
    if (length >= 65) {
        zorm::printLine("dump_bytes_internal", 844,
                        "dump " + lineLabel + " (len = " + std::to_string(length) + ")");
        // The header line has already shown the label, so the data lines carry only their ranges:
        // 100 bytes give [0000,0064) and [0064,0100).
        lineLabel.clear();
    }
    char digits[129];
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t start = 0; start < length; start += 64) {
        const size_t end = std::min(length, start + 64);
        toHex(p + start, end - start, digits);
        char range[32];
        std::snprintf(range, sizeof range, "[%04zu,%04zu): ", start, end);
        zorm::printLine("dump_bytes_internal", 854, lineLabel + range + digits);
    }
    zorm::wipe(digits, sizeof digits);
}

const char* zorm_hex16(const void* bytes, size_t length) {
    // Null bytes count as length 0 and give an empty string.
    const size_t n = bytes ? std::min<size_t>(length, 16) : 0;
    toHex(static_cast<const uint8_t*>(bytes), n, hexBuffer);
    return hexBuffer;
}

}  // extern "C"
