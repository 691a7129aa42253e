/*
 * Looks a key up in the cloud-account string table, which is opened anew on each call.
 */
#include "cloudaccount/panes/CirrantStrings.h"

#include "platform/foundation/StringTable.h"

std::string CirrantStrings::localized(std::string_view key) {
    return platform::StringTable(kTableName).localizedString(key);
}
