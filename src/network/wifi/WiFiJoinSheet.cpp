/*
 * Asks for what a Wi-Fi join needs and then joins through the service. joinScanResult sends an
 * open network straight to a background join; otherwise it opens a Controller sheet on the main
 * queue, which hands back a filled JoinRequest, or nothing when cancelled. The request then takes
 * the same background path as the open network. The paths share one completion object, so the
 * caller hears one answer. Blocks that outlive a call capture copies or weak references, not the
 * WiFiJoinSheet itself.
 */
#include "network/wifi/WiFiJoinSheet.h"

#include "app/panes/PelwickSheetController.h"
#include "app/panes/PelwickStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"
#include "flow/neighbours/WiFiManagerProtocol.h"
#include "network/wifi/WiFiListKeys.h"
#include "platform/wifi/WiFiService.h"

#include <atomic>
#include <vector>

namespace network {

namespace ui = platform::ui;
using platform::wifi::JoinRequest;
using platform::wifi::WiFiNetwork;

namespace {

// The title and the text fields get the width between the margins: 420 - 2 * 20 = 380.
constexpr double kWidth = 420;
constexpr double kMargin = 20;

// Fills in the first "%@" only and does not look at the inserted value again, so a network name
// that itself contains "%@" comes out unchanged. A text without the placeholder is returned as it
// is.
std::string replacingPlaceholder(std::string text, const std::string& value) {
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// Calls the completion at most once, whichever path gets there first.
struct OnceCompletion {
    explicit OnceCompletion(platform::wifi::WiFiJoinInterface::Completion done) : done_(std::move(done)) {}
    void operator()(std::optional<platform::Error> error) {
        // exchange returns the old value in one step, so of two threads arriving together just one
        // sees false and calls done_. The object has to be shared, not copied, for the flag to
        // count across the paths.
        if (!called_.exchange(true)) done_(std::move(error));
    }
    platform::wifi::WiFiJoinInterface::Completion done_;
    std::atomic<bool> called_{false};
};

platform::Error cancelled() { return platform::Error(platform::wifi::kWiFiErrorDomain, platform::wifi::kErrorJoinCancelled, {}); }

}  // namespace

// The sheet: its fields, and what Join and Cancel do. With a network chosen
// it asks what that network needs; without one it first asks which network:
// one of those nearby, or another typed by name with its kind of security.
class WiFiJoinSheet::Controller : public PelwickSheetController {
public:
    using Finish = std::function<void(std::optional<JoinRequest>)>;
    Controller(std::optional<WiFiNetwork> network, std::vector<WiFiNetwork> nearby, Finish finish)
        : network_(std::move(network)), nearby_(std::move(nearby)), finish_(std::move(finish)) {}

protected:
    // Builds the controls in one of two forms. With a network given, only the fields it needs are
    // made, and the others stay null. Without one, all of them are made, since the choice can
    // change while the sheet is open, and showFieldsForChoice hides what does not apply; hence the
    // taller window.
    std::shared_ptr<ui::Window> loadWindow() override {
        auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, kWidth, network_ ? 260.0 : 330.0}, ui::Titled);
        auto content = window->sharedContentView();
        content->accessibilityIdentifier.set(kSheetIdentifier);
        const bool enterprise = network_ && network_->isEnterprise();
        std::string titleText = PelwickStrings::localized("WIFI_JOIN_CHOOSE_TITLE");
        if (network_)
            titleText = replacingPlaceholder(
                PelwickStrings::localized(enterprise ? "WIFI_JOIN_ENTERPRISE_TITLE" : "WIFI_JOIN_TITLE"),
                network_->ssidString);
        auto title = ui::TextField::wrappingLabel(titleText);
        title->preferredMaxLayoutWidth.set(kWidth - 2 * kMargin);
        auto stack = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
        stack->alignment.set(ui::StackAlignment::Leading);
        stack->spacing.set(10);
        stack->addArrangedSubview(title);
        // The controls belong to this controller and keep their actions, so a strong reference in
        // an action would keep the controller alive in a cycle.
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        const auto refresh = [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<Controller>(weak.lock())) self->showFieldsForChoice();
        };
        if (!network_) {
            std::vector<std::string> names;
            for (const auto& nearby : nearby_) names.push_back(nearby.ssidString);
            // Must stay last: chosenNetwork takes an index past the nearby networks to mean this
            // row. With three networks, rows 0 to 2 are networks and row 3 is this one; with none,
            // row 0 is, and the sheet opens asking for a name.
            names.push_back(PelwickStrings::localized("WIFI_JOIN_OTHER_NETWORK"));
            choice_ = std::make_shared<ui::PopUpButton>(names);
            choice_->accessibilityIdentifier.set(kNetworkChoice);
            choice_->accessibilityLabel.set(PelwickStrings::localized("WIFI_JOIN_NETWORK"));
            choice_->selectedIndex.set(0);
            choice_->setAction(refresh);
            stack->addArrangedSubview(choice_);
            networkName_ = std::make_shared<ui::TextField>();
            networkName_->accessibilityIdentifier.set(kNetworkNameField);
            networkName_->placeholder.set(PelwickStrings::localized("WIFI_JOIN_NETWORK_NAME"));
            networkName_->accessibilityLabel.set(PelwickStrings::localized("WIFI_JOIN_NETWORK_NAME"));
            stack->addArrangedSubview(networkName_);
            // The titles are in the order of the SecurityChoice values, because chosenSecurity
            // casts the selected index to that type. Adding or moving one means changing both.
            security_ = std::make_shared<ui::PopUpButton>(std::vector<std::string>{
                PelwickStrings::localized("WIFI_JOIN_SECURITY_NONE"),
                PelwickStrings::localized("WIFI_JOIN_SECURITY_PERSONAL"),
                PelwickStrings::localized("WIFI_JOIN_SECURITY_ENTERPRISE")});
            security_->accessibilityIdentifier.set(kSecurityChoice);
            security_->accessibilityLabel.set(PelwickStrings::localized("WIFI_JOIN_SECURITY"));
            security_->selectedIndex.set(kPersonal);
            security_->setAction(refresh);
            stack->addArrangedSubview(security_);
        }
        if (enterprise || !network_) {
            username_ = std::make_shared<ui::TextField>();
            username_->accessibilityIdentifier.set(kUsernameField);
            username_->placeholder.set(PelwickStrings::localized("WIFI_JOIN_USERNAME"));
            username_->accessibilityLabel.set(PelwickStrings::localized("WIFI_JOIN_USERNAME"));
            stack->addArrangedSubview(username_);
        }
        // Made in both forms, because end() clears it whatever was chosen.
        password_ = std::make_shared<ui::SecureTextField>();
        password_->accessibilityIdentifier.set(kPasswordField);
        password_->placeholder.set(PelwickStrings::localized("WIFI_JOIN_PASSWORD"));
        password_->accessibilityLabel.set(PelwickStrings::localized("WIFI_JOIN_PASSWORD"));
        stack->addArrangedSubview(password_);
        if (enterprise || !network_) {
            trust_ = ui::Button::checkbox(PelwickStrings::localized("WIFI_JOIN_TRUST"));
            trust_->accessibilityIdentifier.set(kTrustCheckbox);
            stack->addArrangedSubview(trust_);
        }
        auto cancel = std::make_shared<ui::Button>(PelwickStrings::localized("CANCEL_BUTTON_TITLE"),
                                                   [weak](ui::Control&) {
                                                       if (auto self = std::static_pointer_cast<Controller>(weak.lock()))
                                                           self->end(false);
                                                   });
        // The Escape key cancels, and Return below joins.
        cancel->keyEquivalent.set("\x1b");
        cancel->accessibilityIdentifier.set(kCancelButton);
        auto join = std::make_shared<ui::Button>(PelwickStrings::localized("WIFI_JOIN_BUTTON"), [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<Controller>(weak.lock())) self->end(true);
        });
        join->keyEquivalent.set("\r");
        join->accessibilityIdentifier.set(kJoinButton);
        auto buttons = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
        buttons->spacing.set(12);
        buttons->addArrangedSubview(cancel);
        buttons->addArrangedSubview(join);
        content->addSubview(stack);
        content->addSubview(buttons);
        ui::LayoutConstraint::activate({
            stack->leadingAnchor().equalTo(content->leadingAnchor(), kMargin),
            stack->trailingAnchor().equalTo(content->trailingAnchor(), -kMargin),
            stack->topAnchor().equalTo(content->topAnchor(), kMargin),
            buttons->trailingAnchor().equalTo(content->trailingAnchor(), -kMargin),
            buttons->bottomAnchor().equalTo(content->bottomAnchor(), -kMargin),
        });
        // A field that this form of the sheet lacks is a null pointer here and is skipped.
        for (ui::View* field : {static_cast<ui::View*>(networkName_.get()), static_cast<ui::View*>(username_.get()),
                                static_cast<ui::View*>(password_.get())})
            if (field) field->widthAnchor().equalTo(kWidth - 2 * kMargin)->setActive(true);
        // The keyboard starts at the topmost control that asks something: the network choice, else
        // the user name, else the password.
        firstField_ = choice_     ? static_cast<ui::View*>(choice_.get())
                      : username_ ? static_cast<ui::View*>(username_.get())
                                  : static_cast<ui::View*>(password_.get());
        // Run once by hand, since the actions run it only on a later change. It needs all the
        // controls to exist: if the first nearby network is open, the password is already hidden
        // when the sheet appears.
        showFieldsForChoice();
        return window;
    }

    void windowDidLoad() override {
        if (auto w = window()) w->makeFirstResponder(firstField_);
    }

private:
    // The values double as row indexes of the security pop-up.
    enum SecurityChoice : long { kNone = 0, kPersonal = 1, kEnterprise = 2 };

    // The network the sheet would join now: the one given, the nearby one
    // chosen, or nothing for another network typed by name.
    std::optional<WiFiNetwork> chosenNetwork() const {
        // Has to come first: with a given network there is no choice_ to ask.
        if (network_) return network_;
        const long index = choice_->selectedIndex();
        if (index >= 0 && index < static_cast<long>(nearby_.size())) return nearby_[static_cast<std::size_t>(index)];
        return std::nullopt;
    }
    SecurityChoice chosenSecurity() const {
        // A known network speaks for itself and the pop-up is not read. Enterprise is tested
        // before password protection, so a network that reports both asks for a user name too.
        if (auto network = chosenNetwork())
            return network->isEnterprise() ? kEnterprise : network->isPasswordProtected() ? kPersonal : kNone;
        // The clamp keeps the cast within the enum: an index of -1 becomes kNone.
        return static_cast<SecurityChoice>(std::clamp(security_->selectedIndex(), long{kNone}, long{kEnterprise}));
    }

    // Each field shows only when the choice needs it.
    void showFieldsForChoice() {
        // With a given network loadWindow made only what is needed, and the pointers used below
        // may be null.
        if (!choice_) return;
        const bool other = !chosenNetwork();
        const SecurityChoice security = chosenSecurity();
        networkName_->hidden.set(!other);
        security_->hidden.set(!other);
        username_->hidden.set(security != kEnterprise);
        trust_->hidden.set(security != kEnterprise);
        password_->hidden.set(security == kNone);
    }

    // Both buttons end here. It collects the request while the fields still hold their text, then
    // clears the password, closes the sheet, and reports last. Cancel reports an empty optional,
    // which is how the receiver tells it from a join.
    void end(bool join) {
        std::optional<JoinRequest> request;
        if (join) {
            request.emplace();
            const SecurityChoice security = chosenSecurity();
            if (auto network = chosenNetwork()) {
                // The network is passed on whole, with its own security, rather than rebuilt from
                // its name.
                request->network = *network;
            } else {
                // A typed network has no scan entry behind it, so its name, the bytes of the name
                // and its security are filled in here. The personal and enterprise choices stand
                // for the WPA2 kinds.
                request->network.ssidString = networkName_->stringValue();
                request->network.ssid = platform::wifi::ssidBytes(request->network.ssidString);
                request->network.security = security == kEnterprise ? platform::wifi::kSecurityWPA2Enterprise
                                            : security == kPersonal ? platform::wifi::kSecurityWPA2Personal
                                                                    : platform::wifi::kSecurityOpen;
            }
            // Goes by the security, not by what the fields contain: a password typed for one
            // network and then hidden by choosing an open one is not sent.
            if (security != kNone) request->password = password_->secret();
            if (security == kEnterprise)
                request->enterprise = platform::wifi::EnterpriseCredentials{
                    // An enterprise join carries the password twice, here and in request->password
                    // above.
                    username_->stringValue(), password_->secret(), trust_->state() == ui::ControlState::On};
        }
        // Must come after the request has taken its copies of the secret.
        password_->clear();
        // Moved to a local first, so the call below does not depend on what endSheet does to this
        // controller.
        auto finish = std::move(finish_);
        endSheet();
        if (finish) finish(std::move(request));
    }

    // When set, choice_, networkName_ and security_ stay null, and username_ and trust_ exist only
    // for an enterprise network.
    std::optional<WiFiNetwork> network_;
    std::vector<WiFiNetwork> nearby_;
    Finish finish_;
    std::shared_ptr<ui::PopUpButton> choice_;
    std::shared_ptr<ui::TextField> networkName_;
    std::shared_ptr<ui::PopUpButton> security_;
    std::shared_ptr<ui::TextField> username_;
    std::shared_ptr<ui::SecureTextField> password_;
    std::shared_ptr<ui::Button> trust_;
    // Does not own the control; one of the shared pointers above keeps it alive.
    ui::View* firstField_ = nullptr;
};

namespace {

// The nearby networks to offer when none was chosen: the networks of the
// Wi-Fi list, which has one row per name, sorted by name already.
std::vector<WiFiNetwork> nearbyNetworks(const platform::Value& list) {
    std::vector<WiFiNetwork> nearby;
    if (!list.arrayValue()) return nearby;
    for (const platform::Value& entry : *list.arrayValue()) {
        // The list mixes networks with rows that serve its display, and those cannot be joined.
        if (entryFlag(entry, kKeyWirelessScanningPlaceholder) || entryFlag(entry, kKeyWirelessIsSeparator) ||
            entryFlag(entry, kKeyWirelessIsClosedNetworkPlaceholder))
            continue;
        const platform::Value* network = entry.find(kKeyWirelessZQNetwork);
        if (!network) continue;
        // An entry that cannot be parsed, or has an empty name, would give the pop-up a row with
        // nothing to show, so it is left out.
        if (auto parsed = WiFiNetwork::fromValue(*network); parsed && !parsed->ssidString.empty())
            nearby.push_back(std::move(*parsed));
    }
    return nearby;
}

}  // namespace

WiFiJoinSheet::WiFiJoinSheet(std::shared_ptr<platform::wifi::WiFiService> service,
                             std::function<platform::ui::Window*()> window)
    : service_(std::move(service)), window_(std::move(window)) {
    // Asked each time a sheet opens, not now, so it finds the window that is key at that moment.
    if (!window_) window_ = [] { return ui::Application::shared().keyWindow(); };
}

// Returns at once; the answer comes later through `done`, from the join's background queue, or
// from the main queue when there is no window or the person cancels.
void WiFiJoinSheet::joinScanResult(const platform::wifi::DisplayedScanResult& result,
                                   std::optional<platform::wifi::WiFiAuthorization>, Completion done) {
    auto once = std::make_shared<OnceCompletion>(std::move(done));
    auto service = service_;
    // Shared by the direct path and the sheet. It holds the service itself, so a join under way
    // does not need this object to live on.
    auto join = [service, once](JoinRequest request) {
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([service, once, request = std::move(request)] {
            // The interfaces are looked up when the join runs, not when the sheet opened, and the
            // last one named is used. An empty list has to be caught first, as back() needs an
            // element.
            const auto names = service->interfaceNames();
            if (names.empty())
                return (*once)(platform::Error(platform::wifi::kWiFiErrorDomain, platform::wifi::kErrorNoInterface, {}));
            (*once)(service->join(names.back(), request));
        });
    };
    // An open network needs nothing from the person.
    if (result.network && !result.network->isPasswordProtected()) {
        JoinRequest request;
        request.network = *result.network;
        return join(std::move(request));
    }
    const auto network = result.network;
    auto windowOf = window_;
    // The window, the list and the sheet are main-thread matters. The model is captured weakly, so
    // a waiting block does not keep it alive.
    platform::DispatchQueue::main()->async([network, model = model_, windowOf, once, join] {
        ui::Window* parent = windowOf ? windowOf() : nullptr;
        if (!parent) return (*once)(cancelled());
        // The list is read only when no network was chosen. If the model was never named or is
        // gone, the list is empty and the sheet offers just the row for another network.
        auto owner = network ? nullptr : model.lock();
        auto nearby = owner ? nearbyNetworks(owner->networkList()) : std::vector<WiFiNetwork>{};
        auto sheet = std::make_shared<Controller>(network, nearby, [once, join](std::optional<JoinRequest> request) {
            // An empty request means Cancel; anything else goes back to the background join, so
            // the main thread does not wait for the service.
            if (!request) return (*once)(cancelled());
            join(std::move(*request));
        });
        sheet->showForWindow(*parent);
    });
}

}  // namespace network
