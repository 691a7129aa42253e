/*
 * Looks up the panes' texts in one string table, fills their placeholders and groups digits for
 * counts.
 */
#include "migration/progress/ProgressStrings.h"

#include "platform/foundation/StringTable.h"

#include <cstdint>
#include <cstdlib>

namespace {
constexpr const char* kTable = "MigrationProgress";
}

std::string ProgressStrings::localized(std::string_view key) {
    return platform::StringTable(kTable).localizedString(key, key);
}

std::string ProgressStrings::formatted(std::string_view key, std::initializer_list<std::string> arguments) {
    return platform::fillPlaceholders(localized(key), {arguments.begin(), arguments.end()});
}

std::string ProgressStrings::grouped(std::int64_t count) {
    const std::string digits = std::to_string(count < 0 ? -count : count);
    std::string out = count < 0 ? "-" : "";
    for (std::size_t at = 0; at < digits.size(); ++at) {
        // A comma goes in where a multiple of three digits remains: 1234567 gets them at 1 and 4,
        // giving "1,234,567". The test for 0 prevents ",123".
        if (at > 0 && (digits.size() - at) % 3 == 0) out += ',';
        out += digits[at];
    }
    return out;
}
