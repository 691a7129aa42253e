// The HTML reader over arbitrary bytes: plain text, never a crash, never
// longer than a bound proportional to the input (a reference expands to at
// most a few bytes, a block element to a line break and a bullet).

#include "platform/ui/text/HtmlText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view html(reinterpret_cast<const char*>(data), size);
    std::string text = platform::ui::HtmlText::plainText(html);
    if (text.size() > 8 * size + 16)
        std::abort();
    return 0;
}
