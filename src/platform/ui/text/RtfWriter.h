#pragma once
// Writes styled text as an RTF document that RtfReader reads back: bold,
// italic, underline, font size and paragraphs; characters outside ASCII as
// \uN escapes (UTF-16 units, '?' as the fallback), links as plain text.

#include "platform/ui/text/StyledText.h"

#include <string>

namespace platform::ui {

class RtfWriter {
public:
    static std::string write(const StyledText& text);
};

}  // namespace platform::ui
