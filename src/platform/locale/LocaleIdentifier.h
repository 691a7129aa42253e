#pragma once
// Canonical locale identifiers ("fr_FR", "zh-Hant_TW") through ICU, so every
// stand-in that names a locale agrees on one spelling.
#include <string>

namespace platform::locale {

// ICU's canonical form of `identifier` with '_' between language and region;
// empty when ICU cannot make sense of it.
std::string canonicalLocaleIdentifier(const std::string& identifier);

}  // namespace platform::locale
