/*
 * Loads the ISO 3166-1 JSON table into a map from two-letter code to numeric code and answers
 * lookups from it. The map is a function-local static that is not changed after it is built, so
 * lookups need no lock.
 */
#include "platform/locale/CountryNumericCode.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

namespace platform::locale {
namespace {

// "004" gives "4"; a text of zeros alone, or an empty one, gives "0" rather than nothing.
std::string withoutLeadingZeros(const std::string& digits) {
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : digits.substr(first);
}

std::map<std::string, std::string, std::less<>> readTable() {
    std::map<std::string, std::string, std::less<>> table;
    std::ifstream file(kISO3166Table);
    // With exceptions turned off, a missing file or broken JSON gives a discarded value, which the
    // next test turns into an empty table.
    const auto json = nlohmann::json::parse(file, nullptr, false);
    if (json.is_discarded() || !json.contains("3166-1") || !json["3166-1"].is_array()) return table;
    for (const auto& country : json["3166-1"]) {
        if (!country.is_object()) continue;
        const auto alpha2 = country.find("alpha_2");
        const auto numeric = country.find("numeric");
        if (alpha2 == country.end() || numeric == country.end() || !alpha2->is_string() || !numeric->is_string())
            continue;
        // emplace keeps the first entry when a code occurs twice.
        table.emplace(alpha2->get<std::string>(), withoutLeadingZeros(numeric->get<std::string>()));
    }
    return table;
}

}  // namespace

std::optional<std::string> iso3166NumericCode(std::string_view alpha2) {
    // Built once; a second first caller waits for the first.
    static const auto table = readTable();
    // The map's std::less<> lets a string_view be looked up without building a string.
    auto it = table.find(alpha2);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform::locale
