/*
 * Shows the account's help page, or a built-in text when no page can be requested. The label is
 * created hidden with the window, and the base class's later report on the request decides which
 * of the two is visible.
 */
#include "cloudaccount/infosheets/CorvaneIDInfoSheetController.h"

#include "cloudaccount/panes/CirrantStrings.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

CorvaneIDInfoSheetController::CorvaneIDInfoSheetController(DidEnd corvaneIDInfoSheetDidEnd, std::string topic)
    : CirrantHelpSheetBase(kInterfaceName, std::move(topic), std::move(corvaneIDInfoSheetDidEnd)) {}

void CorvaneIDInfoSheetController::addControls(platform::ui::View& content, platform::ui::Button&) {
    fallback_ = platform::ui::TextField::wrappingLabel(CirrantStrings::localized("CORVANEID_INFO_FALLBACK"));
    fallback_->accessibilityIdentifier.set(kFallbackIdentifier);
    fallback_->hidden.set(true);
    content.addSubview(fallback_);
    // The label lies over the content view as its sibling, not inside it; as a child it would
    // vanish whenever the content view is hidden.
    auto area = contentView();
    platform::ui::LayoutConstraint::activate({
        fallback_->leadingAnchor().equalTo(area->leadingAnchor()),
        fallback_->trailingAnchor().equalTo(area->trailingAnchor()),
        fallback_->topAnchor().equalTo(area->topAnchor()),
    });
}

void CorvaneIDInfoSheetController::pageRequested(bool requested) {
    contentView()->hidden.set(!requested);
    fallback_->hidden.set(requested);
}
