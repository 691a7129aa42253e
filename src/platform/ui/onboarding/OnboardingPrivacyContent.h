#pragma once
// The privacy content of one onboarding identifier ("corvane.onboarding.
// privacypane", "corvane.onboarding.locationservices", ...): its content
// version, its title, the texts of its privacy flow (the short statement a
// pane shows, with the flow's button title) and the paragraphs the unified
// privacy sheet shows for it.
//
// The content is ours: "<resource root>/privacy/<identifier>.plist", a
// dictionary of
//   "ContentVersion"   integer, 0 or more
//   "Title"            string
//   "FlowContent"      array of dictionaries, each with an optional "Text"
//   "FlowButtonTitle"  string
//   "SheetText"        array of strings, the sheet's paragraphs
// An identifier that is not a plain dotted lowercase name, or has no readable
// file, has no content. Files are read at each request (they are small).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

struct OnboardingPrivacyContentItem {
    std::optional<std::string> text;
};

struct OnboardingPrivacyFlow {
    std::vector<OnboardingPrivacyContentItem> localizedContentList;
    std::string localizedButtonTitle;
};

class OnboardingPrivacyContent {
public:
    static std::optional<OnboardingPrivacyContent> contentWithIdentifier(const std::string& identifier);
    // Every identifier our resources hold content for, in name order.
    static std::vector<std::string> availableIdentifiers();

    const std::string& identifier() const { return identifier_; }
    std::uint64_t contentVersion() const { return contentVersion_; }
    const std::string& title() const { return title_; }
    // Nothing when the content has no flow texts.
    const std::optional<OnboardingPrivacyFlow>& privacyFlow() const { return flow_; }
    const std::vector<std::string>& sheetParagraphs() const { return sheetParagraphs_; }

private:
    std::string identifier_;
    std::uint64_t contentVersion_ = 0;
    std::string title_;
    std::optional<OnboardingPrivacyFlow> flow_;
    std::vector<std::string> sheetParagraphs_;
};

}  // namespace platform::ui
