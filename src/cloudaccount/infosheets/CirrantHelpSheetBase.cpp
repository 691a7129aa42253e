/*
 * Builds a fixed-layout sheet with a web content area above an OK button and fills it with the
 * help page of a topic. Building the window creates the views and then lets the subclass add its
 * own; once the window has loaded, the page is requested and the subclass is told whether that was
 * possible. Load results come back through the delegate methods, and OK and Escape both end the
 * sheet, which runs the did-end callback.
 */
#include "cloudaccount/infosheets/CirrantHelpSheetBase.h"

#include "app/panes/HXLogManager.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"

namespace {

constexpr double kWidth = 560;
constexpr double kHeight = 440;
constexpr double kMargin = 20;

}  // namespace

CirrantHelpSheetBase::CirrantHelpSheetBase(std::string interfaceName, std::string topic, DidEnd didEnd)
    : PelwickSheetController(std::move(interfaceName)), topic_(std::move(topic)), didEnd_(std::move(didEnd)) {}

std::shared_ptr<platform::ui::Window> CirrantHelpSheetBase::loadWindow() {
    auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, kWidth, kHeight},
                                                         platform::ui::Titled);
    auto content = window->sharedContentView();
    contentView_ = std::make_shared<platform::ui::View>();
    contentView_->accessibilityIdentifier.set(kContentIdentifier);
    // The button's handler holds the controller weakly, so the view tree does not keep it alive; a
    // click after it has gone does nothing.
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    auto ok = std::make_shared<platform::ui::Button>(CirrantStrings::localized("CIRRANT_INFO_SHEET_OK"),
                                                     [weak](platform::ui::Control&) {
                                                         if (auto self = std::static_pointer_cast<CirrantHelpSheetBase>(weak.lock()))
                                                             self->okClicked();
                                                     });
    ok->keyEquivalent.set("\r");
    ok->accessibilityIdentifier.set(kOKIdentifier);
    content->addSubview(contentView_);
    content->addSubview(ok);
    // Trailing and bottom insets are negative because they are offsets from the far edge. At a
    // content width of 560 the page area runs from 20 to 540, so it is 520 wide.
    platform::ui::LayoutConstraint::activate({
        contentView_->leadingAnchor().equalTo(content->leadingAnchor(), kMargin),
        contentView_->trailingAnchor().equalTo(content->trailingAnchor(), -kMargin),
        contentView_->topAnchor().equalTo(content->topAnchor(), kMargin),
        contentView_->bottomAnchor().equalTo(ok->topAnchor(), -kMargin),
        ok->trailingAnchor().equalTo(content->trailingAnchor(), -kMargin),
        ok->bottomAnchor().equalTo(content->bottomAnchor(), -kMargin),
    });
    // Comes last because subclasses lay their controls out against the content view and OK, which
    // must already exist and share a parent with them.
    addControls(*content, *ok);
    return window;
}

void CirrantHelpSheetBase::windowDidLoad() {
    // Escape that no control takes reaches the sheet, which closes.
    if (auto* sheet = window()) sheet->setNextResponder(shared_from_this());
    // Cleared before the request, so a load that finishes quickly cannot have its true
    // overwritten.
    didLoad.set(false);
    webViewVC_ = loadTopic(topic_);
    pageRequested(webViewVC_ != nullptr);
}

// Leaves didLoad alone, so a later page loaded through here does not turn it back to false. The
// sheet is the delegate of whichever page is loaded.
std::shared_ptr<platform::onlineservices::HelpWebContentController> CirrantHelpSheetBase::loadTopic(
    const std::string& topic) {
    platform::Error error;
    auto request = platform::onlineservices::OnlineServicesRequestFactory::helpInformationRequest(topic, &error);
    if (!request) {
        HXLOGF_AT("-[CirrantHelpSheet windowDidLoad]", "{}: could not create url request for '{}' sheet: {}",
                  interfaceName(), topic, HXSafeErrorString(&error));
        return nullptr;
    }
    auto controller = std::make_shared<platform::onlineservices::HelpWebContentController>(
        *contentView_, std::static_pointer_cast<CirrantHelpSheetBase>(shared_from_this()));
    controller->loadRequest(*request);
    return controller;
}

bool CirrantHelpSheetBase::cancelOperation() {
    endSheet();
    return true;
}

void CirrantHelpSheetBase::webContentDidFinishLoading() { didLoad.set(true); }

// didLoad keeps its value, so it stays false if the first page fails.
void CirrantHelpSheetBase::webContentDidFailLoading(const platform::Error& error) {
    HXLOGF_AT("-[CirrantHelpSheet webViewController:didFailWithError:]", "{}: failed loading with {}", interfaceName(),
              HXSafeErrorString(&error));
}

void CirrantHelpSheetBase::sheetDidEnd(platform::ui::Window&, int, void*) {
    if (didEnd_) didEnd_(*this);
}
