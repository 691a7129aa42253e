#pragma once
// Reads the subset of RTF that the application's documents use into styled
// text: groups, paragraphs and line breaks, tabs, bold, italic, underline,
// font size, the escapes \'hh (Windows-1252) and \uN (with \ucN), \~ and the
// escaped braces and backslash, typographic character words, and hyperlink
// fields (their result text becomes a link run). Font, colour and style
// tables, pictures, headers and every ignorable destination (\*) are skipped;
// unknown control words are ignored. Malformed input (not RTF, unbalanced
// braces, nesting beyond a sane depth) answers an error, never a partial text.

#include "platform/ui/text/StyledText.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

class RtfReader {
public:
    static constexpr int kMaxDepth = 200;

    // The text, or nothing with `error` (when given) saying what was wrong.
    static std::optional<StyledText> read(std::string_view rtf, std::string* error = nullptr);
};

}  // namespace platform::ui
