/*
 * Each lookup names the table afresh and passes the key as its own fallback.
 */
#include "migration/incompatible/IncompatibleSoftwareStrings.h"

#include "platform/foundation/StringTable.h"

std::string IncompatibleSoftwareStrings::localized(std::string_view key) {
    return platform::StringTable("IncompatibleSoftware").localizedString(key, key);
}
