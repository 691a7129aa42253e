#include "app/panes/PelwickErrorAlertDictionary.h"

#include "app/panes/HXKeysOnlyDescription.h"

std::string PelwickErrorAlertDictionary::description() const {
    // The texts of an alert may name the person or their accounts: keys only.
    const std::string hidden(kHXPrivateValue);
    std::vector<std::pair<std::string, std::string>> entries;
    if (body) entries.emplace_back("body", hidden);
    if (buttons) entries.emplace_back("buttons", hidden);
    if (completionHandler) entries.emplace_back("completionHandler", "<block>");
    if (title) entries.emplace_back("title", hidden);
    return HXDictionaryDescription(entries);
}
