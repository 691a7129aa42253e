// The property-list reader over arbitrary bytes: it answers a value or
// nothing, never crashes, and what it reads writes out and reads back equal.

#include "platform/foundation/PropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view xml(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto value = platform::plist::parse(xml, &error);
    if (!value)
        return 0;
    auto again = platform::plist::parse(platform::plist::serialize(*value), &error);
    if (!again || *again != *value)
        std::abort();
    return 0;
}
