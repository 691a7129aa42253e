/*
 * Builds the automatic-updates pane in one of two wordings and labels its two buttons each time it
 * is about to be shown. The constructor sets only the identifier and the variant, and make() adds
 * the template view with title, text, symbol and content.
 */
#include "management/softwareupdate/autoupdate/AutoUpdateViewController.h"

#include "app/panes/NavigateItem.h"
#include "management/softwareupdate/panes/SoftwareUpdateStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

using S = SoftwareUpdateStrings;

AutoUpdateViewController::AutoUpdateViewController(bool postUpdateVariant)
    : PelwickViewController(), postUpdateVariant_(postUpdateVariant) {
    setIdentifier(kIdentifier);
}

// Panes should be made here and not through the constructor alone, which attaches no template
// view.
std::shared_ptr<AutoUpdateViewController> AutoUpdateViewController::make(bool postUpdateVariant) {
    auto pane = std::make_shared<AutoUpdateViewController>(postUpdateVariant);
    auto templateView =
        postUpdateVariant
            ? std::make_shared<platform::ui::OnboardingTemplateView>(
                  S::localized("UPDATE_AUTOMATICALLY_AND_UPDATE_INSTALLED_TITLE"),
                  S::localizedFormat("UPDATE_AUTOMATICALLY_AND_UPDATE_INSTALLED_DESCRIPTION", {kOperatingSystemName}))
            : std::make_shared<platform::ui::OnboardingTemplateView>(S::localized("AUTO_UPDATE_TITLE"),
                                                                     S::localized("AUTO_UPDATE_TITLE_DESCRIPTION"));
    templateView->setIconSymbol(postUpdateVariant ? "gear.badge.checkmark" : "gear");
    templateView->contentLayoutStyle.set(1);
    templateView->setContentView(pane->sharedView());
    pane->setTemplateView(templateView);
    return pane;
}

void AutoUpdateViewController::willBecomeVisible() {
    // shared_from_this() needs a pane already owned by a shared_ptr, as make() provides. The weak
    // pointer lets the pane go away before the queued block runs.
    std::weak_ptr<PelwickViewController> weak =
        std::static_pointer_cast<PelwickViewController>(shared_from_this());
    // The block runs in a later turn of the main queue, so its labels replace any set during the
    // current turn.
    platform::DispatchQueue::main()->async([weak] {
        auto pane = weak.lock();
        if (!pane) return;
        // Each button is tested by itself, so a pane lacking one still gets the other set up.
        if (auto forward = pane->forwardNavigateItem()) {
            forward->setTitle(S::localized("CONTINUE_BUTTON"));
            forward->setHidden(false);
            forward->setEnabled(true);
        }
        if (auto alternate = pane->alternateNavigateItem()) {
            alternate->setTitle(S::localized("AUTO_DOWNLOAD_BUTTON_TITLE"));
            alternate->setHidden(false);
            alternate->setEnabled(true);
        }
    });
}
