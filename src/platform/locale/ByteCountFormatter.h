#pragma once
// A count of bytes as a file size: decimal units (1 KB = 1000 bytes), the
// largest unit that keeps the number at or above 1, no decimals for bytes
// and KB, one for MB, two for GB and up, trailing zeros dropped, groups of
// thousands marked ("0 bytes", "1 byte", "999 bytes", "12 KB", "10.5 MB",
// "5 GB", "-5 GB"). Numbers are written by ICU in the root locale, so the
// text is the same in every language. Any thread.

#include <cstdint>
#include <string>

namespace platform::locale {

class ByteCountFormatter {
public:
    std::string stringFromByteCount(std::int64_t bytes) const;
};

}  // namespace platform::locale
