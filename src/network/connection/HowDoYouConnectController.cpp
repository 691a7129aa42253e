/*
 * Asks how the machine gets online, with three radio buttons for Wi-Fi, other network options and
 * no internet. viewDidLoad() builds the buttons, and a click is matched to its button and passed
 * to select(), which records the choice and redraws all three. willBecomeVisible() preselects an
 * answer through the same select() and decides which buttons can be used, from the Wi-Fi hardware
 * and from whether a connection is required.
 */
#include "network/connection/HowDoYouConnectController.h"

#include "app/panes/PelwickStrings.h"
#include "network/NetworkingManagerInterface.h"
#include "network/wifi/WiFiManagerInterface.h"
#include "platform/ui/Font.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace network {

using platform::ui::ControlState;

HowDoYouConnectController::HowDoYouConnectController(std::shared_ptr<NetworkingManagerInterface> manager,
                                                     std::shared_ptr<WiFiManagerInterface> wifiManager)
    : NetworkingPelwickViewController(kInterfaceName, std::move(manager)), wifiManager_(std::move(wifiManager)) {
    setIdentifier(kIdentifier);
}

std::shared_ptr<HowDoYouConnectController> HowDoYouConnectController::make(
    std::shared_ptr<NetworkingManagerInterface> manager, std::shared_ptr<WiFiManagerInterface> wifiManager) {
    // Shared ownership has to exist before the view loads, because makeButton() calls
    // shared_from_this().
    auto pane = std::make_shared<HowDoYouConnectController>(std::move(manager), std::move(wifiManager));
    auto layout = std::make_shared<platform::ui::OnboardingTemplateView>(
        PelwickStrings::localized("HOW_DO_YOU_CONNECT_TITLE"), PelwickStrings::localized("HOW_DO_YOU_CONNECT_HEADER"));
    layout->contentLayoutStyle.set(1);
    layout->setContentView(pane->sharedView());
    pane->setTemplateView(layout);
    return pane;
}

void HowDoYouConnectController::viewDidLoad() {
    // All three buttons must exist before select() runs, since it sets the state of each one.
    wifiButton_ = makeButton("HOW_DO_YOU_CONNECT_WIFI_CHOICE", kWiFiButton);
    ethernetButton_ = makeButton("HOW_DO_YOU_CONNECT_ETHERNET_CHOICE", kEthernetButton);
    noInternetButton_ = makeButton("HOW_DO_YOU_CONNECT_NO_INTERNET_CHOICE", kNoInternetButton);
    auto stack = std::make_shared<platform::ui::StackView>(platform::ui::Orientation::Vertical);
    stack->alignment.set(platform::ui::StackAlignment::Leading);
    stack->spacing.set(platform::ui::Font::system().size);
    for (const auto& button : {wifiButton_, ethernetButton_, noInternetButton_}) stack->addArrangedSubview(button);
    view().addSubview(stack);
    using platform::ui::LayoutConstraint;
    LayoutConstraint::activate({
        view().topAnchor().equalTo(stack->topAnchor()),
        view().bottomAnchor().equalTo(stack->bottomAnchor()),
        stack->leadingAnchor().equalTo(view().leadingAnchor()),
    });
}

std::shared_ptr<platform::ui::Button> HowDoYouConnectController::makeButton(const char* titleKey,
                                                                            const char* identifier) {
    // The pane owns the button that holds this closure, so a weak pointer avoids a cycle that
    // would keep both alive.
    std::weak_ptr<HowDoYouConnectController> weak =
        std::static_pointer_cast<HowDoYouConnectController>(shared_from_this());
    auto button = platform::ui::Button::radio(PelwickStrings::localized(titleKey), [weak](platform::ui::Control& sender) {
        if (auto self = weak.lock()) self->connectionRadioButtonClicked(static_cast<platform::ui::Button&>(sender));
    });
    button->accessibilityIdentifier.set(identifier);
    return button;
}

// Buttons are told apart by object identity, not by title, which is localized and can change in
// willBecomeVisible(). A sender that is none of the three changes nothing.
void HowDoYouConnectController::connectionRadioButtonClicked(const platform::ui::Button& sender) {
    if (&sender == wifiButton_.get()) return select(HowDoYouConnectSelection::WiFi);
    if (&sender == ethernetButton_.get()) return select(HowDoYouConnectSelection::OtherNetworkOptions);
    if (&sender == noInternetButton_.get()) return select(HowDoYouConnectSelection::NoInternet);
}

// Sets every button's state explicitly, so exactly one is on whether the choice came from a click
// or from willBecomeVisible(). Choosing Ethernet after Wi-Fi, for example, turns the Wi-Fi button
// off here.
void HowDoYouConnectController::select(HowDoYouConnectSelection selection) {
    selection_ = selection;
    const auto on = [](bool isOn) { return isOn ? ControlState::On : ControlState::Off; };
    wifiButton_->state.set(on(selection == HowDoYouConnectSelection::WiFi));
    ethernetButton_->state.set(on(selection == HowDoYouConnectSelection::OtherNetworkOptions));
    noInternetButton_->state.set(on(selection == HowDoYouConnectSelection::NoInternet));
}

void HowDoYouConnectController::willBecomeVisible() {
    view();  // the buttons exist from here on
    // A missing Wi-Fi manager counts as no Wi-Fi: the button is disabled and the choice falls to
    // the other network options.
    const bool hasWiFi = wifiManager_ && wifiManager_->wavletAvailable();
    wifiButton_->enabled.set(hasWiFi);
    if (hasWiFi) {
        // The preselection is made each time the pane is about to show, so it replaces a choice
        // made on an earlier visit.
        select(HowDoYouConnectSelection::WiFi);
        if (isWAPI()) wifiButton_->title.set(PelwickStrings::localized("HOW_DO_YOU_CONNECT_WLAN_CHOICE"));
    } else {
        select(HowDoYouConnectSelection::OtherNetworkOptions);
    }
    // When a connection is required, the no-internet button is both disabled and hidden. It is
    // never the preselected one, so hiding it cannot hide the current choice.
    const bool required = networkManager().isNetworkConnectionRequired();
    noInternetButton_->enabled.set(!required);
    noInternetButton_->hidden.set(required);
}

}  // namespace network
