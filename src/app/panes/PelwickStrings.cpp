/*
 * Looks texts up through a string table made for each call, so nothing is cached here.
 */
#include "app/panes/PelwickStrings.h"

#include "platform/foundation/StringTable.h"

std::string PelwickStrings::localized(std::string_view key) { return platform::StringTable().localizedString(key); }

std::string PelwickStrings::localizedOrEmpty(std::string_view key) {
    return platform::StringTable().localizedString(key, "");
}
