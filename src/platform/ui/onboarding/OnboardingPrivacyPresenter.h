#pragma once
// The unified privacy sheet: the privacy content of a list of identifiers
// (OnboardingPrivacyContent), each under its title, in one read-only text in
// a sheet over the presenting window. Done (Return) and Escape close it.
// Identifiers without content are left out; with none left the sheet is not
// shown. The "about" presentation lists every content we hold, the privacy
// pane's first.
//
// Identifiers for tests and assistive technologies: the sheet's window
// "OnboardingPrivacySheet", its text "OnboardingPrivacyText", its button
// "OnboardingPrivacyDone". Main thread only.

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class Window;

class OnboardingPrivacyPresenter : public std::enable_shared_from_this<OnboardingPrivacyPresenter> {
public:
    static constexpr const char* kSheetIdentifier = "OnboardingPrivacySheet";
    static constexpr const char* kTextIdentifier = "OnboardingPrivacyText";
    static constexpr const char* kDoneIdentifier = "OnboardingPrivacyDone";
    static constexpr const char* kPrivacyPaneIdentifier = "corvane.onboarding.privacypane";

    static std::shared_ptr<OnboardingPrivacyPresenter> presenterForPrivacySplashWithIdentifiers(
        std::vector<std::string> identifiers);
    static std::shared_ptr<OnboardingPrivacyPresenter> presenterForPrivacyUnifiedAbout();

    explicit OnboardingPrivacyPresenter(std::vector<std::string> identifiers);

    const std::vector<std::string>& identifiers() const { return identifiers_; }
    // Held weakly: the sheet goes with its window.
    void setPresentingWindow(Window* window);
    // The combined presentation was opened from the privacy pane itself.
    void setPresentedFromPrivacyPane(bool fromPane) { presentedFromPrivacyPane_ = fromPane; }
    bool presentedFromPrivacyPane() const { return presentedFromPrivacyPane_; }

    // The sheet's text: each identifier's title, then its paragraphs.
    std::string combinedText() const;
    // Shows the sheet; false without a presenting window or any content.
    bool present();
    // The sheet while it is shown.
    std::shared_ptr<Window> sheet() const { return sheet_.lock(); }

private:
    std::vector<std::string> identifiers_;
    std::weak_ptr<Window> presentingWindow_;
    std::weak_ptr<Window> sheet_;
    bool presentedFromPrivacyPane_ = false;
};

}  // namespace platform::ui
