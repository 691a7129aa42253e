#pragma once
// A whole number as a person of a locale reads it in running text: the
// locale's own digits (its default numbering system, so "٦٠" in Egyptian
// Arabic), without grouping separators ("1000", never "1,000"). Any thread.

#include <cstdint>
#include <string>

namespace platform::locale {

// `value` in the digits of `localeIdentifier` (the default locale when empty);
// plain ASCII digits when the locale cannot format it.
std::string plainNumberText(std::int64_t value, const std::string& localeIdentifier = {});

}  // namespace platform::locale
