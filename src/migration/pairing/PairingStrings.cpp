/*
 * Each lookup takes the application's text first and hands it to the pairing table as the
 * fallback; formatted texts start from the same lookup.
 */
#include "migration/pairing/PairingStrings.h"

#include "app/panes/PelwickStrings.h"
#include "platform/foundation/StringTable.h"

std::string PairingStrings::localized(std::string_view key) {
    return platform::StringTable("MigrationPairing").localizedString(key, PelwickStrings::localized(key));
}

std::string PairingStrings::formatted(std::string_view key, std::initializer_list<std::string> arguments) {
    return platform::fillPlaceholders(localized(key), {arguments.begin(), arguments.end()});
}
