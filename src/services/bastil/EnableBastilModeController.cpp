/*
 * Builds the offer pane from an onboarding template and relabels the window's buttons for it. The
 * constructor fixes the title, subtitle and symbol, and loadView hands that template an empty
 * content area, since the pane has no controls of its own. The two answers are the window's own
 * cancel and forward items, given their text, visibility and enabled state on every appearance.
 */
#include "services/bastil/EnableBastilModeController.h"

#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/View.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

using namespace platform::ui;

EnableBastilModeController::EnableBastilModeController() : PelwickViewController("EnableBastilModeController") {
    setIdentifier(kIdentifier);
    auto layout = std::make_shared<OnboardingTemplateView>(PelwickStrings::localized("BASTIL_MODE_TITLE"),
                                                           PelwickStrings::localized("BASTIL_MODE_SUBTITLE"));
    layout->setIconSymbol("hand.raised.app");
    layout->contentLayoutStyle.set(1);
    setTemplateView(layout);
}

std::shared_ptr<View> EnableBastilModeController::loadView() {
    auto content = std::make_shared<View>(Rect{0, 0, 560, 10});
    if (auto layout = templateView()) layout->setContentView(content);
    return content;
}

void EnableBastilModeController::willBecomeVisible() {
    view();
    // The window sets its buttons up as the pane appears; ours follow on the next turn.
    std::weak_ptr<EnableBastilModeController> weak =
        std::static_pointer_cast<EnableBastilModeController>(shared_from_this());
    // The block holds the pane weakly, so queuing it does not extend the pane's life. If the pane
    // is gone by then, the buttons are left as they are.
    platform::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        auto later = self->cancelNavigateItem();
        later->setTitle(PelwickStrings::localized("SET_UP_LATER_BUTTON_TITLE"));
        later->setHidden(false);
        later->setEnabled(true);
        auto restart = self->forwardNavigateItem();
        restart->setTitle(PelwickStrings::localized("BASTIL_MODE_RESTART"));
        restart->setHidden(false);
        restart->setEnabled(true);
    });
}
