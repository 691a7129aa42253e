/*
 * Turns styled text into one RTF string: a fixed header, a braced group for each run, then the
 * closing brace. A run's attributes open its group as control words, so they end with it and
 * cannot leak into the next run. The text is decoded from UTF-8 into code points and then escaped
 * to ASCII.
 */
#include "platform/ui/text/RtfWriter.h"

#include <cmath>
#include <cstdint>

namespace platform::ui {
namespace {

// The code points of a UTF-8 string; a malformed byte stands for U+FFFD.
void appendCodePoints(const std::string& text, std::u32string& out) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte. For C3 A9 the length is 2 and the mask 0x1F,
        // leaving 3; the loop then gives (3 << 6) | 0x29 = 0xE9.
        char32_t cp = length == 1 ? byte : byte & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += length;
    }
}

void appendEscaped(const std::string& text, std::string& out) {
    std::u32string points;
    appendCodePoints(text, points);
    for (char32_t cp : points) {
        if (cp == '\\' || cp == '{' || cp == '}') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\n') {
            out += "\\par\n";
        } else if (cp == '\t') {
            out += "\\tab ";
        } else if (cp >= 0x20 && cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x20) {
            continue;
        } else {
            auto unit = [&out](std::uint32_t u) { out += "\\u" + std::to_string(static_cast<std::int16_t>(u)) + "?"; };
            if (cp < 0x10000) {
                unit(cp);
            } else {
                // U+1F600 leaves v = 0xF600, which splits into the surrogates 0xD83D and 0xDE00.
                const char32_t v = cp - 0x10000;
                unit(0xD800 + (v >> 10));
                unit(0xDC00 + (v & 0x3FF));
            }
        }
    }
}

}  // namespace

std::string RtfWriter::write(const StyledText& text) {
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0 Helvetica;}}\n";
    for (const TextRun& run : text.runs()) {
        const TextAttributes& a = run.attributes;
        out += "{";
        if (a.bold) out += "\\b";
        if (a.italic) out += "\\i";
        if (a.underline) out += "\\ul";
        // \fs counts half points: 12.5 points is written as \fs25.
        if (a.fontSize) out += "\\fs" + std::to_string(static_cast<long>(std::lround(*a.fontSize * 2)));
        // A control word ends at the blank after it; without one the blank
        // would be text.
        if (out.back() != '{') out += " ";
        appendEscaped(run.text, out);
        out += "}";
    }
    out += "}\n";
    return out;
}

}  // namespace platform::ui
