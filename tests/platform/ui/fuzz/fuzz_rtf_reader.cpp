// The RTF reader over arbitrary bytes: text or an error, never a crash; and
// for a document in 7-bit text (RTF's own form, where every other character
// is an escape) the text it answers is valid UTF-8.

#include "platform/ui/text/RtfReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (byte >= 0x80) {
            if ((byte & 0xE0) == 0xC0)
                extra = 1;
            else if ((byte & 0xF0) == 0xE0)
                extra = 2;
            else if ((byte & 0xF8) == 0xF0)
                extra = 3;
            else
                return false;
        }
        if (text.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

bool isAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rtf(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto text = platform::ui::RtfReader::read(rtf, &error);
    if (text && isAscii(rtf) && !isUtf8(text->plainText()))
        std::abort();
    return 0;
}
