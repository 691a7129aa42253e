#pragma once
// What of the account service's responses may reach the log. A sensitive
// entry keeps only the last four characters of its text ("...abcd"), enough
// to tell two values apart and too little to use one. Keys match without
// regard to case, and any key naming a password or a token counts as
// sensitive besides the listed ones, so a response that spells a key
// differently, or adds a new token, is still covered. Dictionaries inside
// dictionaries and inside arrays are redacted too.

#include "platform/foundation/Value.h"

#include <set>
#include <string>
#include <string_view>

using CirrantLogKeySet = std::set<std::string, std::less<>>;

// "..." and the last four characters; "..." alone for a shorter text.
std::string TruncateForLog(std::string_view text);
// The key names of the account service's responses whose values are never logged whole.
const CirrantLogKeySet& SensitiveLogKeys();
// A copy of `value` with every sensitive entry truncated, at any depth.
platform::Value RedactDictionaryForLog(const platform::Value& value, const CirrantLogKeySet& keys);
platform::Value RedactDelegateResponse(const platform::Value& response);
// Whether account-service responses may be logged at all (redacted): only on
// an internal build of the system.
bool ShouldLogDelegateResponses();
