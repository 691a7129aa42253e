/*
 * Looks up texts in one fixed string table and fills their placeholders; formatting builds on the
 * plain lookup, so a key the table lacks becomes the pattern itself.
 */
#include "migration/customize/CustomizeStrings.h"

#include "platform/foundation/StringTable.h"

namespace {
constexpr const char* kTable = "MigrationCustomize";
}

std::string CustomizeStrings::localized(std::string_view key) {
    return platform::StringTable(kTable).localizedString(key, key);
}

std::string CustomizeStrings::localizedOrEmpty(std::string_view key) {
    return platform::StringTable(kTable).localizedString(key, "");
}

std::string CustomizeStrings::formatted(std::string_view key, std::initializer_list<std::string> arguments) {
    std::string text = localized(key);
    std::size_t from = 0;
    for (const auto& argument : arguments) {
        std::size_t at = text.find('%', from);
        while (at != std::string::npos && text.compare(at, 2, "%@") != 0 && text.compare(at, 3, "%lu") != 0)
            at = text.find('%', at + 1);
        if (at == std::string::npos) break;
        const std::size_t length = text.compare(at, 2, "%@") == 0 ? 2 : 3;
        text.replace(at, length, argument);
        // The search goes on behind the inserted text, so placeholders inside an argument stay as
        // they are: "%@, %@" with "%@" and "b" gives "%@, b".
        from = at + argument.size();
    }
    return text;
}
