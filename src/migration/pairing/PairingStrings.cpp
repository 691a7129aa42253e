#include "migration/pairing/PairingStrings.h"

#include "app/panes/PelwickStrings.h"
#include "platform/foundation/StringTable.h"

std::string PairingStrings::localized(std::string_view key) {
    return platform::StringTable("MigrationPairing").localizedString(key, PelwickStrings::localized(key));
}

std::string PairingStrings::formatted(std::string_view key, std::initializer_list<std::string> arguments) {
    std::string text = localized(key);
    std::size_t from = 0;
    for (const auto& argument : arguments) {
        const std::size_t at = text.find("%@", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, argument);
        from = at + argument.size();
    }
    return text;
}
