/*
 * Builds a sheet in code and fills it with a help page fetched in steps. windowDidLoad() and
 * privacyClicked() both put the sheet in its waiting state, with didLoad false and the privacy
 * button hidden, and then call loadTopic(), which makes the request in the background and starts
 * the web controller on the main queue. The delegate callbacks report the outcome: a finished load
 * raises didLoad and settles the button, a failed one only logs.
 */
#include "services/location/CoreLocationInfoSheetController.h"

#include "app/panes/HXLogManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/onlineservices/OnlineServicesRequest.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "services/ServicesStrings.h"

namespace {

constexpr double kWidth = 560;
constexpr double kHeight = 440;
constexpr double kMargin = 20;

}  // namespace

CoreLocationInfoSheetController::CoreLocationInfoSheetController(DidEnd coreLocationInfoSheetDidEnd)
    : PelwickSheetController(kInterfaceName), didEnd_(std::move(coreLocationInfoSheetDidEnd)) {}

std::shared_ptr<platform::ui::Window> CoreLocationInfoSheetController::loadWindow() {
    using namespace platform::ui;
    auto window = std::make_shared<Window>(Rect{0, 0, kWidth, kHeight}, Titled);
    auto content = window->sharedContentView();
    contentView_ = std::make_shared<View>();
    contentView_->accessibilityIdentifier.set(kContentIdentifier);
    // The buttons' handlers hold the sheet weakly because the sheet owns the privacy button, so a
    // strong pointer would form a cycle. A click after the sheet is gone finds null and does
    // nothing.
    std::weak_ptr<Responder> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<CoreLocationInfoSheetController>(weak.lock()); };
    auto ok = std::make_shared<Button>(ServicesStrings::localized("CORE_LOCATION_INFO_OK"), [self](Control&) {
        if (auto sheet = self()) sheet->OKClicked();
    });
    ok->keyEquivalent.set("\r");
    ok->accessibilityIdentifier.set(kOKIdentifier);
    aboutPrivacyButton_ = Button::link(ServicesStrings::localized("CORE_LOCATION_INFO_ABOUT_PRIVACY"), [self](Control&) {
        if (auto sheet = self()) sheet->privacyClicked();
    });
    aboutPrivacyButton_->accessibilityIdentifier.set(kPrivacyIdentifier);
    content->addSubview(contentView_);
    content->addSubview(aboutPrivacyButton_);
    content->addSubview(ok);
    // Trailing and bottom offsets are negative because they point inward: in a content view 560
    // wide the page runs from 20 to 540, so it is 520 wide.
    LayoutConstraint::activate({
        contentView_->leadingAnchor().equalTo(content->leadingAnchor(), kMargin),
        contentView_->trailingAnchor().equalTo(content->trailingAnchor(), -kMargin),
        contentView_->topAnchor().equalTo(content->topAnchor(), kMargin),
        contentView_->bottomAnchor().equalTo(ok->topAnchor(), -kMargin),
        ok->trailingAnchor().equalTo(content->trailingAnchor(), -kMargin),
        ok->bottomAnchor().equalTo(content->bottomAnchor(), -kMargin),
        aboutPrivacyButton_->leadingAnchor().equalTo(content->leadingAnchor(), kMargin),
        aboutPrivacyButton_->centerYAnchor().equalTo(ok->centerYAnchor()),
    });
    return window;
}

void CoreLocationInfoSheetController::windowDidLoad() {
    // Escape that no control takes reaches the sheet, which closes.
    if (auto* sheet = window()) sheet->setNextResponder(shared_from_this());
    didLoad.set(false);
    aboutPrivacyButton_->hidden.set(true);
    loadTopic(kTopic, &CoreLocationInfoSheetController::webViewVC_);
}

void CoreLocationInfoSheetController::privacyClicked() {
    // Works from a copy, since removing subviews while walking the live list could upset the
    // iteration.
    const auto subviews = contentView_->subviews();
    for (const auto& subview : subviews) subview->removeFromSuperview();
    didLoad.set(false);
    aboutPrivacyButton_->hidden.set(true);
    // Set before the load starts, so that webContentDidFinishLoading() keeps the button hidden for
    // this page.
    showingPrivacyInfo_ = true;
    loadTopic(kPrivacyTopic, &CoreLocationInfoSheetController::privacyWebViewVC_);
}

// Both hops hold the sheet weakly, so a slow request does not keep it alive. The slot is a pointer
// to member, which lets one routine fill either webViewVC_ or privacyWebViewVC_.
void CoreLocationInfoSheetController::loadTopic(const std::string& topic, Slot slot) {
    std::weak_ptr<CoreLocationInfoSheetController> weak =
        std::static_pointer_cast<CoreLocationInfoSheetController>(shared_from_this());
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([weak, topic, slot] {
        platform::Error error;
        auto request = platform::onlineservices::OnlineServicesRequestFactory::helpInformationRequest(topic, &error);
        // The log names the topic because both pages share this path. didLoad stays false and the
        // button hidden.
        if (!request) {
            if (auto self = weak.lock())
                HXLOGF_AT("-[CoreLocationInfoSheetController windowDidLoad]",
                          "{}: could not create url request for '{}' sheet: {}", kInterfaceName, topic,
                          HXSafeErrorString(&error));
            return;
        }
        platform::DispatchQueue::main()->async([weak, slot, request = std::move(*request)] {
            auto self = weak.lock();
            if (!self) return;
            auto controller = std::make_shared<platform::onlineservices::HelpWebContentController>(*self->contentView_, self);
            (*self).*slot = controller;
            controller->loadRequest(request);
        });
    });
}

bool CoreLocationInfoSheetController::cancelOperation() {
    endSheet();
    return true;
}

void CoreLocationInfoSheetController::webContentDidFinishLoading() {
    didLoad.set(true);
    aboutPrivacyButton_->hidden.set(showingPrivacyInfo_);
}

void CoreLocationInfoSheetController::webContentDidFailLoading(const platform::Error& error) {
    HXLOGF_AT("-[CoreLocationInfoSheetController webViewController:didFailWithError:]", "{}: failed loading with {}",
              kInterfaceName, HXSafeErrorString(&error));
}

void CoreLocationInfoSheetController::sheetDidEnd(platform::ui::Window&, int, void*) {
    // The callback defaults to an empty function, and calling one would throw
    // std::bad_function_call.
    if (didEnd_) didEnd_(*this);
}
