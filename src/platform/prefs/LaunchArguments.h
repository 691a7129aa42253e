#pragma once
// The argument domain: preference values given on the command line as
// "-Key value", and the reading of their text as the typed preference reads
// need it.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::prefs {

// The "-Key value" pairs of `args`: "-Key" followed by an argument that does
// not begin with '-', or that is a negative number, gives Key that value; a
// "-Key" with no such argument after it gives nothing. A later pair replaces
// an earlier one.
Dictionary parseLaunchArguments(const std::vector<std::string>& args);

// An argument's value: the value of an XML property-list element
// ("<integer>3</integer>", "<true/>", "<dict>...</dict>") when the text is one
// that parses; otherwise the text itself.
Value parseArgumentValue(std::string_view text);

// "YES"/"NO", "true"/"false", "1"/"0", in any case.
std::optional<bool> boolFromArgument(std::string_view text);
// Decimal integer text, all of it.
std::optional<std::int64_t> integerFromArgument(std::string_view text);
// Decimal number text, all of it, finite.
std::optional<double> realFromArgument(std::string_view text);

}  // namespace platform::prefs
