/*
 * Turns an identifier into the contents of the property list of that name in the privacy folder,
 * and lists the names found there. Lookup and listing share one name check, so a listed name
 * passes the check in the lookup, though its file may still fail to parse. A lookup reads its file
 * anew, and a missing or mistyped field falls back to a default instead of failing the load.
 */
#include "platform/ui/onboarding/OnboardingPrivacyContent.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace platform::ui {

namespace {

// An identifier names a file of our resources: nothing that could leave the folder.
bool isPlainIdentifier(const std::string& identifier) {
    // The dot is an allowed character, so its placement is tested apart: "a.b" passes, while ".a",
    // "a." and "a..b" do not.
    if (identifier.empty() || identifier.size() > 128 || identifier.front() == '.' || identifier.back() == '.')
        return false;
    if (identifier.find("..") != std::string::npos) return false;
    // A path separator fails here, so the name cannot add a folder to the path built from it.
    return std::all_of(identifier.begin(), identifier.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'; });
}

std::filesystem::path folder() { return StringTable::resourceRoot() / "privacy"; }

std::string stringOf(const Value& dictionary, std::string_view key) {
    const Value* found = dictionary.find(key);
    return found && found->stringValue() ? *found->stringValue() : std::string();
}

}  // namespace

std::optional<OnboardingPrivacyContent> OnboardingPrivacyContent::contentWithIdentifier(const std::string& identifier) {
    if (!isPlainIdentifier(identifier)) return std::nullopt;
    std::ifstream in(folder() / (identifier + ".plist"), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    const auto root = plist::parse(text.str());
    if (!root || !root->isDictionary()) return std::nullopt;

    OnboardingPrivacyContent content;
    content.identifier_ = identifier;
    if (const Value* version = root->find("ContentVersion")) {
        // The sign is tested before the cast, because a negative number would wrap to a huge
        // unsigned one; such a version stays 0.
        const auto number = version->integerValue();
        if (number && *number > 0) content.contentVersion_ = static_cast<std::uint64_t>(*number);
    }
    content.title_ = stringOf(*root, "Title");
    if (const Value* list = root->find("FlowContent"); list && list->arrayValue()) {
        OnboardingPrivacyFlow flow;
        for (const Value& item : *list->arrayValue()) {
            OnboardingPrivacyContentItem entry;
            // An item without a string still adds an entry, so the flow keeps one entry per array
            // element.
            if (const Value* t = item.find("Text"); t && t->stringValue()) entry.text = *t->stringValue();
            flow.localizedContentList.push_back(std::move(entry));
        }
        flow.localizedButtonTitle = stringOf(*root, "FlowButtonTitle");
        content.flow_ = std::move(flow);
    }
    if (const Value* paragraphs = root->find("SheetText"); paragraphs && paragraphs->arrayValue())
        for (const Value& p : *paragraphs->arrayValue())
            if (p.stringValue()) content.sheetParagraphs_.push_back(*p.stringValue());
    return content;
}

std::vector<std::string> OnboardingPrivacyContent::availableIdentifiers() {
    std::vector<std::string> found;
    // With an error code, a folder that cannot be opened gives an empty range instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ec)) {
        if (entry.path().extension() != ".plist") continue;
        std::string name = entry.path().stem().string();
        if (isPlainIdentifier(name)) found.push_back(std::move(name));
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace platform::ui
