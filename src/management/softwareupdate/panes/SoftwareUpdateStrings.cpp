/*
 * Looks each text up in the main string table first and fills placeholders afterwards, so
 * arguments go into the localized text, never into the key.
 */
#include "management/softwareupdate/panes/SoftwareUpdateStrings.h"

#include "app/panes/PelwickStrings.h"
#include "platform/foundation/StringTable.h"

std::string SoftwareUpdateStrings::localized(std::string_view key) { return PelwickStrings::localized(key); }

std::string SoftwareUpdateStrings::localizedFormat(std::string_view key,
                                                   std::initializer_list<std::string_view> arguments) {
    return platform::fillPlaceholders(localized(key), {arguments.begin(), arguments.end()});
}
