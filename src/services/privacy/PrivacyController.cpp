/*
 * Builds the whole privacy pane in the constructor; later calls only restart the icon or open the
 * sheet. Title, body and link go into one template view, and the animation view inside it is
 * driven by a controller kept as a member. The body comes from the platform's privacy content, and
 * without that content the pane still shows, with an empty body. Showing takes two steps:
 * willBecomeVisible asks for the view and reports the event, then didBecomeVisible clears the
 * focus and replays the icon.
 */
#include "services/privacy/PrivacyController.h"

#include "app/panes/NavigateItem.h"
#include "app/window/PelwickWindowController.h"
#include "platform/analytics/AnalyticsEventService.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingAnimationController.h"
#include "platform/ui/onboarding/OnboardingPrivacyContent.h"
#include "platform/ui/onboarding/OnboardingPrivacyPresenter.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "services/ServicesStrings.h"

using namespace platform::ui;

namespace {

// Added to the view's default scale, not multiplied with it: a default of 1.0 becomes 1.34.
constexpr double kExtraScale = 0.34;

std::vector<OnboardingAnimationState> animationStates() {
    return {{"Light 1", "Dark 1", 0.1, 1.0},
            {"Light 2", "Dark 2", 0.5, 0.5},
            {"Light 3", "Dark 3", 0.5, 0.5},
            {"Light 4", "Dark 4", 0.5, 0.5}};
}

}  // namespace

PrivacyController::PrivacyController() : PelwickViewController("PrivacyController") {
    setIdentifier(kIdentifier);
    setLogicalSection("Privacy");
    forwardNavigateItem()->setEnabled(true);
    buildTemplateView();
}

// The separator goes in only once something has been joined, so a first item without text leaves
// no leading blank line: "A", no text, "B" gives "A", a blank line, "B". An empty list gives an
// empty string.
std::string PrivacyController::stringFromContentList(const std::vector<OnboardingPrivacyContentItem>& list) {
    std::string joined;
    for (const auto& item : list) {
        if (!item.text) continue;
        if (!joined.empty()) joined += "\n\n";
        joined += *item.text;
    }
    return joined;
}

void PrivacyController::buildTemplateView() {
    const auto content =
        OnboardingPrivacyContent::contentWithIdentifier(OnboardingPrivacyPresenter::kPrivacyPaneIdentifier);
    // Points into what content holds, so it is used only while that local lives. It is null both
    // when the content is missing and when the content has no privacy flow.
    const auto* flow = content && content->privacyFlow() ? &*content->privacyFlow() : nullptr;

    auto animationView = std::make_shared<OnboardingAnimationView>();
    animationView->usesAccentColor.set(true);
    animationView->hueRotation.set(true);
    animationController_ =
        std::make_shared<OnboardingAnimationController>("PrivacyPane", "ca", animationView, animationStates(), 0);

    auto layout = std::make_shared<OnboardingTemplateView>(
        ServicesStrings::localized("PRIVACY_TITLE"), flow ? stringFromContentList(flow->localizedContentList) : "");
    layout->setAnimationView(animationView);
    animationView->scale.set(animationView->defaultScale() + kExtraScale);
    layout->bodyLabel().alignment.set(TextAlignment::Natural);
    // The callback holds a plain this, so the link button does not keep the pane alive.
    layout->setLinkButton(ServicesStrings::localized("LEARN_MORE_BUTTON_TITLE"), [this](Control&) { showLearnMore(); });
    layout->linkButton().accessibilityIdentifier.set(kLearnMoreButton);
    animationView->accessibilityLabel.set(ServicesStrings::localized("PRIVACY_ICON_DESCRIPTION"));
    setTemplateView(layout);
}

std::shared_ptr<View> PrivacyController::loadView() {
    auto view = std::make_shared<View>(Rect{0, 0, 560, 10});
    view->accessibilityIdentifier.set("PrivacyController");
    return view;
}

void PrivacyController::willBecomeVisible() {
    view();
    platform::analytics::AnalyticsEventService::send(kShownEvent,
                                                     platform::Value::dictionary({{"pane_shown", platform::Value(true)}}));
}

void PrivacyController::didBecomeVisible() {
    if (auto controller = windowController(); controller && controller->window())
        controller->window()->makeFirstResponder(nullptr);
    // Stopped first because the controller outlives each showing and may still be playing from the
    // last one.
    animationController_->stop();
    animationController_->play();
}

void PrivacyController::showLearnMore() {
    // Kept in a member so that the presenter outlives this call; each press replaces the earlier
    // one. Window and origin are set before present(), which is the last step.
    presenter_ = OnboardingPrivacyPresenter::presenterForPrivacyUnifiedAbout();
    auto controller = windowController();
    presenter_->setPresentingWindow(controller ? controller->window() : nullptr);
    presenter_->setPresentedFromPrivacyPane(true);
    presenter_->present();
}
