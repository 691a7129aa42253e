#include "services/ServicesStrings.h"

#include "platform/foundation/StringTable.h"

std::string ServicesStrings::localized(std::string_view key) {
    return platform::StringTable(kTableName).localizedString(key);
}

std::string ServicesStrings::localizedFormat(std::string_view key, const std::vector<std::string>& arguments) {
    std::string text = localized(key);
    std::size_t at = 0;
    for (const std::string& argument : arguments) {
        at = text.find("%@", at);
        if (at == std::string::npos) break;
        text.replace(at, 2, argument);
        at += argument.size();
    }
    return text;
}
