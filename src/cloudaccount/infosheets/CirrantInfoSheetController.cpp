/*
 * Shows the cloud account's help page with an extra link button that swaps it for the privacy
 * page. The base class builds the sheet and loads the first page; a click on the link then empties
 * the shared content view and loads the second page into it.
 */
#include "cloudaccount/infosheets/CirrantInfoSheetController.h"

#include "cloudaccount/panes/CirrantStrings.h"
#include "platform/onlineservices/OnlineServicesRequest.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/Button.h"

CirrantInfoSheetController::CirrantInfoSheetController(DidEnd cirrantInfoSheetDidEnd)
    : CirrantHelpSheetBase(kInterfaceName, kTopic, std::move(cirrantInfoSheetDidEnd)) {}

void CirrantInfoSheetController::addControls(platform::ui::View& content, platform::ui::Button& ok) {
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    aboutPrivacyButton_ = platform::ui::Button::link(CirrantStrings::localized("CIRRANT_INFO_SHEET_PRIVACY"),
                                                    [weak](platform::ui::Control&) {
                                                        if (auto self = std::static_pointer_cast<CirrantInfoSheetController>(weak.lock()))
                                                            self->cirrantAboutPrivacyClicked();
                                                    });
    aboutPrivacyButton_->accessibilityIdentifier.set(kPrivacyIdentifier);
    content.addSubview(aboutPrivacyButton_);
    // The inset of 20 equals the base class's margin, which lines the link up with the page's
    // leading edge, level with OK.
    platform::ui::LayoutConstraint::activate({
        aboutPrivacyButton_->leadingAnchor().equalTo(content.leadingAnchor(), 20),
        aboutPrivacyButton_->centerYAnchor().equalTo(ok.centerYAnchor()),
    });
}

// Without a privacy page nothing changes; with one it replaces the help
// page and its button goes away.
void CirrantInfoSheetController::cirrantAboutPrivacyClicked() {
    // Tests for a request before touching the views, so the current page is not removed without a
    // replacement.
    if (!platform::onlineservices::OnlineServicesRequestFactory::helpInformationRequest(kPrivacyTopic)) {
        loadTopic(kPrivacyTopic);  // logs why
        return;
    }
    aboutPrivacyButton_->hidden.set(true);
    // Iterates over a copy of the list, because removing a subview changes the parent's own list.
    const auto subviews = contentView()->subviews();
    for (const auto& subview : subviews) subview->removeFromSuperview();
    // The first page's controller stays in webViewVC(); this one is kept separately.
    privacyWebViewVC_ = loadTopic(kPrivacyTopic);
}
