/*
 * Looks texts up in one string table and fills the first "%@" with the argument; a text without
 * that placeholder comes back unchanged.
 */
#include "accounts/fde/DiskEncryptionStrings.h"

#include "platform/foundation/StringTable.h"

std::string DiskEncryptionStrings::localized(std::string_view key) {
    return platform::StringTable(kTableName).localizedString(key, "");
}

std::string DiskEncryptionStrings::localizedFormat(std::string_view key, std::string_view argument) {
    std::string text = localized(key);
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}
