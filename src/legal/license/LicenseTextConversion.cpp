/*
 * Picks a reader by MIME type and hands back styled text, or nothing. The type must match exactly,
 * so "text/html; charset=utf-8" gives nothing.
 */
#include "legal/license/LicenseTextConversion.h"

#include "platform/ui/text/HtmlText.h"
#include "platform/ui/text/RtfReader.h"

namespace {

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the sequence length, and 0 marks a byte that cannot
        // start one. For C3 A9, C3 >> 5 is 6, so the length is 2, and A9 & C0 is 80, a valid
        // continuation.
        const std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        // Checking the length first keeps the loop below from reading past the end of a cut-off
        // sequence.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::optional<platform::ui::StyledText> LicenseTextConversion::attributedStringWithData(std::string_view data,
                                                                                       std::string_view mimeType,
                                                                                       bool) {
    if (data.empty()) return std::nullopt;
    if (mimeType == "text/plain") {
        if (!isValidUtf8(data)) return std::nullopt;
        return platform::ui::StyledText(std::string(data));
    }
    // The HTML reader only renders text: it loads no sub-resource and runs no
    // script, which is all an offline or online licence document may do here.
    if (mimeType == "text/html") return platform::ui::StyledText(platform::ui::HtmlText::plainText(data));
    if (mimeType == "text/rtf") return platform::ui::RtfReader::read(data);
    return std::nullopt;
}
