#pragma once
// The device language and the region part of a locale identifier, as the
// locale service reports them.

#include <optional>
#include <string>

namespace platform::locale {

// The language of the first preferred language ("fr" for "fr-CA"); "en" when
// none is set.
std::string deviceLanguageCode();

// The region of `identifier` as ICU parses it ("CA" for "fr_CA"); nothing when
// the identifier names no region.
std::optional<std::string> regionCodeOfLocaleIdentifier(const std::string& identifier);

}  // namespace platform::locale
