/*
 * Joins the privacy texts of a list of identifiers and shows them in a sheet over another window.
 * The two factories differ only in the list they pass on; the text is gathered when the sheet is
 * presented, so it follows the files as they are then. A presenting window has to be set before
 * present, which otherwise returns false. Both windows are held weakly, and the Done button and
 * Escape end the sheet through the same close method.
 */
#include "platform/ui/onboarding/OnboardingPrivacyPresenter.h"

#include "platform/foundation/StringTable.h"
#include "platform/ui/AccessibilityRole.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/controls/TextView.h"
#include "platform/ui/onboarding/OnboardingPrivacyContent.h"

#include <algorithm>

namespace platform::ui {

namespace {

constexpr double kWidth = 600;
constexpr double kHeight = 460;
constexpr double kMargin = 20;
constexpr double kButtonHeight = 32;
constexpr double kButtonWidth = 96;

std::string localized(const char* key, const char* english) {
    return StringTable("OnboardingPrivacy").localizedString(key, english);
}

// A sheet that closes on Escape as on Done.
class PrivacySheetWindow : public Window {
public:
    PrivacySheetWindow() : Window(Rect{0, 0, kWidth, kHeight}, Titled) {}
    bool cancelOperation() override {
        close();
        return true;
    }
    void close() {
        // The parent ends the sheet, with result 0 for Done and Escape alike; without a sheet
        // parent the call does nothing.
        if (Window* parent = sheetParent()) parent->endSheet(*this, 0);
    }
};

}  // namespace

std::shared_ptr<OnboardingPrivacyPresenter> OnboardingPrivacyPresenter::presenterForPrivacySplashWithIdentifiers(
    std::vector<std::string> identifiers) {
    return std::make_shared<OnboardingPrivacyPresenter>(std::move(identifiers));
}

std::shared_ptr<OnboardingPrivacyPresenter> OnboardingPrivacyPresenter::presenterForPrivacyUnifiedAbout() {
    std::vector<std::string> identifiers{kPrivacyPaneIdentifier};
    // The pane's identifier already stands first, so it is skipped here to avoid a second entry.
    // It is in the list even when it has no content, which combinedText then leaves out.
    for (auto& identifier : OnboardingPrivacyContent::availableIdentifiers())
        if (identifier != kPrivacyPaneIdentifier) identifiers.push_back(std::move(identifier));
    return std::make_shared<OnboardingPrivacyPresenter>(std::move(identifiers));
}

OnboardingPrivacyPresenter::OnboardingPrivacyPresenter(std::vector<std::string> identifiers)
    : identifiers_(std::move(identifiers)) {}

void OnboardingPrivacyPresenter::setPresentingWindow(Window* window) {
    // A window that no shared_ptr owns gives an empty pointer here, and present then returns
    // false.
    presentingWindow_ = window ? std::static_pointer_cast<Window>(window->weak_from_this().lock()) : nullptr;
}

std::string OnboardingPrivacyPresenter::combinedText() const {
    std::string text;
    std::vector<std::string> shown;
    for (const auto& identifier : identifiers_) {
        // A repeated identifier appears once, at its first place: a, b, a gives the texts of a and
        // b. One without content is not recorded in the list of shown ones.
        if (std::find(shown.begin(), shown.end(), identifier) != shown.end()) continue;
        const auto content = OnboardingPrivacyContent::contentWithIdentifier(identifier);
        if (!content) continue;
        shown.push_back(identifier);
        // The blank line goes between entries, never before the first: title T with paragraph P,
        // then title U, gives T, P and U with a blank line between each two.
        if (!text.empty()) text += "\n\n";
        text += content->title();
        for (const auto& paragraph : content->sheetParagraphs()) text += "\n\n" + paragraph;
    }
    return text;
}

bool OnboardingPrivacyPresenter::present() {
    auto parent = presentingWindow_.lock();
    const std::string text = combinedText();
    if (!parent || text.empty()) return false;

    auto sheet = std::make_shared<PrivacySheetWindow>();
    sheet->accessibilityIdentifier.set(kSheetIdentifier);
    const std::string title = localized("PRIVACY_SHEET_TITLE", "Data & Privacy");
    sheet->title.set(title);
    sheet->accessibilityLabel.set(title);
    auto content = sheet->sharedContentView();
    content->accessibilityRole.set(AccessibilityRole::Dialog);
    content->accessibilityLabel.set(title);

    auto heading = TextField::label(title);
    heading->font.set(Font::bold(17));
    auto body = std::make_shared<TextView>();
    body->editable.set(false);
    body->setString(text);
    body->accessibilityIdentifier.set(kTextIdentifier);
    body->accessibilityLabel.set(title);
    // The sheet's view tree holds the button and the button holds its action, so a strong capture
    // would form a cycle that keeps the sheet alive.
    std::weak_ptr<PrivacySheetWindow> weakSheet = sheet;
    auto done = std::make_shared<Button>(localized("PRIVACY_SHEET_DONE", "Done"), [weakSheet](Control&) {
        if (auto s = weakSheet.lock()) s->close();
    });
    done->keyEquivalent.set("\r");
    done->accessibilityIdentifier.set(kDoneIdentifier);
    content->addSubview(heading);
    content->addSubview(body);
    content->addSubview(done);
    // The text gets no height of its own: it stretches between heading and button, and is 560 wide
    // in a sheet of 600.
    LayoutConstraint::activate({
        heading->leadingAnchor().equalTo(content->leadingAnchor(), kMargin),
        heading->topAnchor().equalTo(content->topAnchor(), kMargin),
        body->leadingAnchor().equalTo(content->leadingAnchor(), kMargin),
        body->trailingAnchor().equalTo(content->trailingAnchor(), -kMargin),
        body->topAnchor().equalTo(heading->bottomAnchor(), 12),
        body->bottomAnchor().equalTo(done->topAnchor(), -kMargin),
        done->trailingAnchor().equalTo(content->trailingAnchor(), -kMargin),
        done->heightAnchor().equalTo(kButtonHeight),
        done->widthAnchor().equalTo(kButtonWidth),
        done->bottomAnchor().equalTo(content->bottomAnchor(), -kMargin),
    });
    // Once nothing else holds the window, sheet() returns null.
    sheet_ = sheet;
    parent->beginSheet(sheet);
    sheet->makeFirstResponder(done.get());
    return true;
}

}  // namespace platform::ui
