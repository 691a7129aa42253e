#pragma once
// The time-remaining text a progress display shows under its bar ("49
// seconds", "1 minute, 5 seconds"), in the words of a locale. Any thread.

#include <cstdint>
#include <string>

namespace platform::locale {

// `seconds` whole seconds (negative reads as none) as a duration in the wide
// unit words of `localeIdentifier` (the default locale when empty): hours,
// minutes and seconds, leaving out the units that are zero.
std::string timeRemainingText(std::int64_t seconds, const std::string& localeIdentifier = {});

}  // namespace platform::locale
