/*
 * Builds two text panes from localized strings and sets their navigation buttons whenever they are
 * about to show. Both constructors get their view from templateWith, and both willBecomeVisible
 * overrides go through setButtons, differing only in whether Back is offered. The button changes
 * are queued on the main queue, so they land after willBecomeVisible has returned. The rescan pane
 * does not raise its alert itself; that waits for an outside call to showRescanError.
 */
#include "management/softwareupdate/deferred/DeferredUpdatePanes.h"

#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickErrorAlertDictionary.h"
#include "app/window/PelwickWindowController.h"
#include "management/softwareupdate/panes/SoftwareUpdateStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/softwareupdate/SoftwareUpdateProduct.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

using S = SoftwareUpdateStrings;

namespace {

// Continue shown and enabled, Alternate hidden; Back shown and enabled when asked.
void setButtons(PelwickViewController& pane, bool showBack) {
    // shared_from_this needs a shared_ptr that already owns the pane, so setButtons cannot be
    // called from a constructor.
    std::weak_ptr<PelwickViewController> weak =
        std::static_pointer_cast<PelwickViewController>(pane.shared_from_this());
    // The block holds only a weak pointer: a pane released before the block runs is skipped, not
    // kept alive for it.
    platform::DispatchQueue::main()->async([weak, showBack] {
        auto pane = weak.lock();
        if (!pane) return;
        if (auto alternate = pane->alternateNavigateItem()) {
            alternate->setHidden(true);
            alternate->setEnabled(false);
        }
        if (auto forward = pane->forwardNavigateItem()) {
            forward->setTitle(S::localized("CONTINUE_BUTTON"));
            forward->setHidden(false);
            forward->setEnabled(true);
        }
        // False leaves the Back item as it stands; it does not hide it.
        if (!showBack) return;
        if (auto back = pane->backwardNavigateItem()) {
            back->setTitle(S::localized("BACK_BUTTON"));
            back->setHidden(false);
            back->setEnabled(true);
        }
    });
}

std::shared_ptr<platform::ui::OnboardingTemplateView> templateWith(const char* title, const char* body) {
    auto templateView = std::make_shared<platform::ui::OnboardingTemplateView>(S::localized(title), S::localized(body));
    templateView->contentLayoutStyle.set(1);
    return templateView;
}

}  // namespace

DeferredUpdateRescanController::DeferredUpdateRescanController() {
    setIdentifier(kIdentifier);
    setTemplateView(templateWith("SOFTWARE_UPDATE_TITLE", "DEFERRED_MANDATORY_UPDATE_RESCAN_BODY"));
}

void DeferredUpdateRescanController::willBecomeVisible() { setButtons(*this, false); }

void DeferredUpdateRescanController::showRescanError() {
    auto controller = windowController();
    if (!controller) return;
    PelwickErrorAlertDictionary alert;
    alert.title = S::localized("DEFERRED_MANDATORY_UPDATE_RESCAN_TITLE");
    alert.body = S::localized("DEFERRED_MANDATORY_UPDATE_RESCAN_ERROR");
    alert.buttons = std::vector<std::string>{S::localized("OK_BUTTON")};
    controller->showErrorWithDictionary(std::move(alert), false, 2);
}

// The product is only stored for updateProduct(); the title and body are the same whatever it
// holds.
DeferredUpdateInformationalController::DeferredUpdateInformationalController(platform::Value product)
    : updateProduct_(std::move(product)) {
    setIdentifier(kIdentifier);
    setTemplateView(templateWith("DEFERRED_MANDATORY_UPDATE_TITLE", "DEFERRED_MANDATORY_UPDATE_INFORMATION"));
}

void DeferredUpdateInformationalController::willBecomeVisible() { setButtons(*this, true); }
