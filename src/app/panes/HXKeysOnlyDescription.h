#pragma once
// The loggable form of a dictionary: its keys, in key order, each with its
// value replaced by "<private>". Titles, messages, launch information and
// the like may hold personal data or secrets, so their values never reach a
// log line. A value that is not a dictionary is "<private>" as a whole.

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kHXPrivateValue = "<private>";

// "{key = <private>; other = <private>;}", "{}" when empty.
std::string HXKeysOnlyDescription(const platform::Value& dictionary);
// The same form for keys given in order, each with its shown value.
std::string HXDictionaryDescription(const std::vector<std::pair<std::string, std::string>>& entries);
