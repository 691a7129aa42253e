#pragma once
// The ISO 3166-1 numeric code of a country, from the iso-codes package's
// table (/usr/share/iso-codes/json/iso_3166-1.json), as a decimal string
// without leading zeros ("AF" gives "4", "DE" gives "276"). The table is
// read once per process, on first use; a missing or damaged table is an
// empty one. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace platform::locale {

inline constexpr const char* kISO3166Table = "/usr/share/iso-codes/json/iso_3166-1.json";

// The code of `alpha2`, an upper-case two-letter code as the table holds
// it; nothing for any other text.
std::optional<std::string> iso3166NumericCode(std::string_view alpha2);

}  // namespace platform::locale
