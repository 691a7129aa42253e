#include "management/softwareupdate/panes/SoftwareUpdateStrings.h"

#include "app/panes/PelwickStrings.h"

std::string SoftwareUpdateStrings::localized(std::string_view key) { return PelwickStrings::localized(key); }

std::string SoftwareUpdateStrings::localizedFormat(std::string_view key,
                                                   std::initializer_list<std::string_view> arguments) {
    std::string text = localized(key);
    std::size_t from = 0;
    for (std::string_view argument : arguments) {
        const auto at = text.find("%@", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, argument);
        from = at + argument.size();
    }
    return text;
}
