/*
 * Turns string keys into display text; the formatting variant looks the key up first, so an
 * unknown key itself becomes the format.
 */
#include "services/ServicesStrings.h"

#include "platform/foundation/StringTable.h"

std::string ServicesStrings::localized(std::string_view key) {
    return platform::StringTable(kTableName).localizedString(key);
}

std::string ServicesStrings::localizedFormat(std::string_view key, const std::vector<std::string>& arguments) {
    return platform::fillPlaceholders(localized(key), {arguments.begin(), arguments.end()});
}
