/*
 * Sorts a value into hidden, still calculating or a byte count, and puts the prefix before the
 * last two.
 */
#include "migration/customize/SizeFormatter.h"

#include "migration/customize/CustomizeStrings.h"
#include "platform/foundation/WholeNumber.h"

SizeFormatter::SizeFormatter(std::optional<std::string> prefix, std::string) : formatString_(std::move(prefix)) {}

std::string SizeFormatter::stringForObjectValue(const platform::Value& value) const {
    const auto number = platform::wholeNumber(value);
    // Returns before the prefix is added, so -2 gives an empty string even with a prefix set.
    if (number && *number == kHidden) return {};
    const std::string prefix = formatString_.value_or(std::string());
    if (number && *number != kCalculating) return prefix + numberFormatter_.stringFromByteCount(*number);
    return prefix + CustomizeStrings::localizedOrEmpty("CALCULATING");
}
