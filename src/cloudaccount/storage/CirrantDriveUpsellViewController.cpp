/*
 * Shows the cloud-drive notice with a localized title and header in an onboarding template. The
 * pane adds no controls to its content view, and it disables the Back button each time it is about
 * to appear.
 */
#include "cloudaccount/storage/CirrantDriveUpsellViewController.h"

#include "cloudaccount/panes/CirrantStrings.h"
#include "platform/ui/View.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

CirrantDriveUpsellViewController::CirrantDriveUpsellViewController() : CirrantViewControllerBase(kNibName) {
    setIdentifier(kIdentifier);
    setLogicalSection("Cirrant_PostExpress");
}

std::shared_ptr<platform::ui::View> CirrantDriveUpsellViewController::loadView() {
    auto view = std::make_shared<platform::ui::View>();
    view->accessibilityIdentifier.set(kIdentifier);
    return view;
}

std::shared_ptr<platform::ui::OnboardingTemplateView> CirrantDriveUpsellViewController::templateView() const {
    // The base class stores the template, so one that was built or set earlier is returned
    // unchanged.
    if (auto existing = CirrantViewControllerBase::templateView()) return existing;
    // Building on first use needs the non-const sharedView and setTemplateView, although the
    // method itself is const.
    auto self = const_cast<CirrantDriveUpsellViewController*>(this);
    auto made = std::make_shared<platform::ui::OnboardingTemplateView>(CirrantStrings::localized("CIRRANT_DRIVE_UPSELL"),
                                                                       CirrantStrings::localized("CIRRANT_DRIVE_UPSELL_HEADER"));
    made->setIconSymbol("cirrant");
    made->contentLayoutStyle.set(1);
    made->setContentView(self->sharedView());
    // Stored in the base so that the check at the top finds it; otherwise each call would build
    // another template.
    self->setTemplateView(made);
    return made;
}

// The move is one way, so the pane before it is out of reach.
void CirrantDriveUpsellViewController::willBecomeVisible() { setAssistantPreviousButtonEnabled(false); }
