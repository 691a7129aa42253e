#pragma once
// Appends a code point as UTF-8. What cannot be a character (NUL, a lone
// surrogate, a value beyond U+10FFFF) becomes U+FFFD, so the text stays
// valid UTF-8 whatever a document's escapes say.

#include <cstdint>
#include <string>

namespace platform::ui {

void appendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace platform::ui
