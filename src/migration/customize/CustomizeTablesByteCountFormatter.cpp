#include "migration/customize/CustomizeTablesByteCountFormatter.h"

#include "platform/foundation/WholeNumber.h"

std::string CustomizeTablesByteCountFormatter::stringForObjectValue(const platform::Value& value) const {
    const auto number = platform::wholeNumber(value);
    // Read as an unsigned count: a negative number is a very large one.
    if (!number || static_cast<std::uint64_t>(*number) < kSmallestShown) return {};
    return "\u2014 " + stringFromByteCount(*number);
}
