/*
 * Looks up wording in the kTableName string table, opened anew per call; the two methods differ
 * only in the fallback for a missing key.
 */
#include "legal/license/LegalStrings.h"

#include "platform/foundation/StringTable.h"

std::string LegalStrings::localized(std::string_view key) { return platform::StringTable(kTableName).localizedString(key); }

std::string LegalStrings::localizedOrEmpty(std::string_view key) {
    return platform::StringTable(kTableName).localizedString(key, "");
}
