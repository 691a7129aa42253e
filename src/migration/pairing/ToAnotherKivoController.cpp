/*
 * Runs the page on which this computer offers itself as a migration source: it serves through a
 * source client, shows a passcode to trust or reject, and lets the hub move on once pairing is
 * accepted. Appearing copies the client's state, starts observing and, without a passcode, asks
 * the client to serve. Changes come back by key to sourceClientChanged on the main queue, which
 * updates the copies and the face. Leaving undoes this and gives up the client, which is made
 * once, in the constructor.
 */
#include "migration/pairing/ToAnotherKivoController.h"

#include "app/panes/HXLogManager.h"
#include "migration/pairing/PairingStrings.h"
#include "migration/pairing/PasscodeTransformer.h"
#include "migration/pairing/SystemAttributes.h"
#include "migration/progress/PaneAppearanceView.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/storage/StorageService.h"
#include "platform/ui/Alert.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"
#include "platform/wifi/WiFiService.h"
#include "platform/wifi/WiFiServiceClient.h"

namespace ui = platform::ui;

namespace {

constexpr const char* kFunction = "-[ToAnotherKivoController]";
constexpr double kPasscodePointSize = 40;

std::shared_ptr<ui::StackView> column(double spacing) {
    auto stack = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    stack->spacing.set(spacing);
    stack->alignment.set(ui::StackAlignment::Center);
    return stack;
}

}  // namespace

ToAnotherKivoController::Environment ToAnotherKivoController::Environment::standard() {
    Environment environment;
    environment.makeSourceClient = [] { return platform::migration::MigrationSourceClient::make(); };
    environment.wifi = std::make_shared<platform::wifi::WiFiServiceClient>();
    // The name and the server check are functions, so each use reads the current value, while
    // copies of the environment share the one Wi-Fi client.
    environment.computerName = [] { return SystemAttributes::getDisplayNameForCurrentSystem(); };
    environment.startupVolumeIsConfiguredServer = [] {
        auto volume = platform::storage::StorageService::bootVolume();
        // Without a boot volume the answer is false and the pre-flight goes on to the client.
        return volume && volume->configuredServer;
    };
    return environment;
}

std::shared_ptr<ToAnotherKivoController> ToAnotherKivoController::make(const MigrationPaneCreation& creation,
                                                                       Environment environment) {
    // Building takes two steps because awakeFromNib captures weak_from_this, which is empty until
    // a shared_ptr owns the page; run from the constructor, the buttons and the appeared handler
    // would never reach it.
    auto page = std::make_shared<ToAnotherKivoController>(Token{}, creation.parent, std::move(environment));
    page->awakeFromNib();
    return page;
}

MigrationPaneRegistry::Factory ToAnotherKivoController::factory() {
    return [](const MigrationPaneCreation& creation) -> std::shared_ptr<MigrationPaneController> {
        return make(creation, Environment::standard());
    };
}

ToAnotherKivoController::ToAnotherKivoController(Token, std::shared_ptr<MigrationPaneParent> parent,
                                                 Environment environment)
    : parentController_(std::move(parent)), environment_(std::move(environment)) {
    // Made here so that the pre-flight can use it before the page has appeared. Without a maker it
    // stays null: the pre-flight then answers 2, unless an earlier check answers first, and
    // viewWillAppear only sets the description.
    if (environment_.makeSourceClient) fromClient_ = environment_.makeSourceClient();
}

ToAnotherKivoController::~ToAnotherKivoController() {
    // A pre-flight still running can keep the client alive longer than the page, so the observer
    // is removed explicitly.
    if (fromClient_) fromClient_->setObserver(nullptr);
}

bool ToAnotherKivoController::implements(MigrationPaneOperation operation) const {
    switch (operation) {
        case MigrationPaneOperation::ExitingThisPane:
        case MigrationPaneOperation::PressedRightButton:
        case MigrationPaneOperation::CanThisKivoBeAValidSource:
            return true;
        default:
            return false;
    }
}

// The "To Another Kivo View": the description, one face per tab (the
// instructions, the continuity instructions, the passcode to trust), the
// status line with its indicator and the Wi-Fi network's name.
void ToAnotherKivoController::awakeFromNib() {
    view_ = std::make_shared<PaneAppearanceView>();
    view_->accessibilityIdentifier.set(kViewIdentifier);
    auto page = column(16);

    descriptionLabel_ = ui::TextField::wrappingLabel("");
    descriptionLabel_->accessibilityIdentifier.set(kDescriptionIdentifier);
    page->addArrangedSubview(descriptionLabel_);

    instructionsFace_ = column(8);
    instructionsFace_->addArrangedSubview(ui::TextField::wrappingLabel(PairingStrings::localized("SOURCE_INSTRUCTIONS")));
    page->addArrangedSubview(instructionsFace_);
    relayonFace_ = column(8);
    relayonFace_->addArrangedSubview(
        ui::TextField::wrappingLabel(PairingStrings::localized("SOURCE_INSTRUCTIONS_RELAYON")));
    page->addArrangedSubview(relayonFace_);

    trustFace_ = column(12);
    passcodeField_ = ui::TextField::label("");
    // Read as its six digits, within the face named for the passcode.
    passcodeField_->accessibilityIdentifier.set(kPasscodeIdentifier);
    trustFace_->accessibilityLabel.set(PairingStrings::localized("SOURCE_PASSCODE"));
    passcodeField_->font.set(ui::Font::system(kPasscodePointSize).withWeight(ui::FontWeight::Semibold));
    trustFace_->addArrangedSubview(passcodeField_);
    trustFace_->addArrangedSubview(
        ui::TextField::wrappingLabel(PairingStrings::localized("SOURCE_PASSCODE_INSTRUCTIONS")));
    // The handlers hold the page weakly: the page owns the view, and the view holds the buttons
    // and the appeared handler, so a strong reference would close a cycle and neither would be
    // freed.
    std::weak_ptr<ToAnotherKivoController> weak = weak_from_this();
    auto reject = std::make_shared<ui::Button>(PairingStrings::localized("SOURCE_PASSCODE_REJECT_BUTTON"), [weak](ui::Control&) {
        if (auto self = weak.lock()) self->pressedRejectPasscode();
    });
    reject->accessibilityIdentifier.set(kRejectIdentifier);
    auto trust = std::make_shared<ui::Button>(PairingStrings::localized("SOURCE_PASSCODE_TRUST_BUTTON"), [weak](ui::Control&) {
        if (auto self = weak.lock()) self->pressedAcceptPasscode();
    });
    trust->accessibilityIdentifier.set(kTrustIdentifier);
    auto buttons = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    buttons->spacing.set(12);
    buttons->addArrangedSubview(reject);
    buttons->addArrangedSubview(trust);
    trustFace_->addArrangedSubview(buttons);
    page->addArrangedSubview(trustFace_);

    statusRow_ = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    statusRow_->spacing.set(8);
    gear_ = std::make_shared<ui::ProgressIndicator>(ui::ProgressStyle::Spinning);
    gear_->accessibilityIdentifier.set(kGearIdentifier);
    gear_->accessibilityLabel.set(PairingStrings::localized("SOURCE_WAITING"));
    gear_->displayedWhenStopped.set(false);
    statusRow_->addArrangedSubview(gear_);
    statusLabel_ = ui::TextField::wrappingLabel("");
    statusLabel_->accessibilityIdentifier.set(kStatusIdentifier);
    statusRow_->addArrangedSubview(statusLabel_);
    page->addArrangedSubview(statusRow_);

    wifiLabel_ = ui::TextField::label("");
    wifiLabel_->accessibilityIdentifier.set(kWiFiIdentifier);
    wifiLabel_->hidden.set(true);
    page->addArrangedSubview(wifiLabel_);

    view_->addSubview(page);
    ui::LayoutConstraint::activate(ui::edgesPinned(page, view_, {0, 0, 0, 0}));
    // Both steps run at each appearance: the first binds and chooses the face, the second tells
    // the hub which pane the window shows.
    view_->appeared = [weak] {
        if (auto self = weak.lock()) {
            self->viewWillAppear();
            self->viewDidAppear();
        }
    };
    // Set before showFace, which can refresh the status text that names this peer. showFace also
    // needs the faces, the gear and the status label to exist, so it ends the building.
    relayonPeerName_ = PairingStrings::localized("SOURCE_RELAYON_PEER");
    showFace();
}

std::shared_ptr<ui::View> ToAnotherKivoController::view() { return view_; }

void ToAnotherKivoController::onMain(std::function<void(ToAnotherKivoController&)> work) {
    // The page is looked up again on the main queue, so work queued for a page that has gone is
    // dropped.
    std::weak_ptr<ToAnotherKivoController> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

// --- Pre-flight

void ToAnotherKivoController::getErrorForCanThisKivoBeAValidSource(std::function<void(std::uint64_t)> callback) {
    // These first checks answer before the method returns, while the client's check answers later
    // through its reply, so a caller must cope with both. The hub's 10 outranks the rest: on a
    // configured server with 10 set, the answer is 10, not 1.
    if (parentController_ && parentController_->cannotStartMigrationError() == 10) {
        callback(10);
        return;
    }
    if (environment_.startupVolumeIsConfiguredServer && environment_.startupVolumeIsConfiguredServer()) {
        callback(1);
        return;
    }
    auto client = fromClient_;
    if (!client) {
        callback(2);
        return;
    }
    // The client is captured by itself, without the page, so leaving the page meanwhile, which
    // resets fromClient_, does not take the client away from the check.
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([client, callback] {
        client->canGenerateValidServiceRecord([client, callback](bool valid) {
            if (valid) {
                callback(0);
                return;
            }
            // Reason 3 is passed on as it is; the others are logged and become 2. A client reason
            // of 1 thus reaches the caller as 2 and cannot be confused with the configured-server
            // answer 1.
            const std::uint64_t reason = client->unableToStartReason();
            if (reason == 3) {
                callback(3);
                return;
            }
            HXLOGF_AT(kFunction, "Received unhandled unable to start reason: {}", reason);
            callback(2);
        });
    });
}

// --- Appearing and leaving

void ToAnotherKivoController::viewWillAppear() {
    HXLOG_AT(kFunction, "ToAnotherKivo: View appearing");
    descriptionLabel_->stringValue.set(PairingStrings::localized("SOURCE_AWAITING_SELECTION_DESCRIPTION"));
    if (!fromClient_) return;
    // The bindings load passcode_, which decides the branch below, so they come first. The
    // observer is set before serving starts, so that a passcode announced soon after is not
    // missed.
    doBindings();
    startObserving();
    if (passcode_) {
        HXLOG_AT(kFunction, "ToAnotherKivo: Passcode [Y]");
        passcodeField_->stringValue.set(localizedPasscode(*passcode_));
    } else {
        HXLOG_AT(kFunction, "ToAnotherKivo: Passcode [N]");
        std::weak_ptr<ToAnotherKivoController> weak = weak_from_this();
        fromClient_->startServingOtherKivos([weak] {
            // The answer is moved to the main queue, where the page's state and views are touched.
            platform::DispatchQueue::main()->async([weak] {
                if (auto self = weak.lock()) self->servingAnswered();
            });
        });
    }
    // With a passcode at hand the page opens on the trust face, otherwise on the instructions.
    switchUI(!passcode_);
}

void ToAnotherKivoController::servingAnswered() {
    // The page may have been left between the request to serve and its answer; leaving clears the
    // client and bound_, so both are tested before the client is read.
    if (!fromClient_ || !bound_) return;
    serving_ = fromClient_->serving();
    refreshStatus();
    // A framework that is gone is the hub's crash handling, not this alert.
    if (serving_ || fromClient_->daemonCrashed()) return;
    HXLOGF_AT(kFunction, "Alert: Cannot start source server: error [{}]", fromClient_->unableToStartReason());
    showServerAlert();
}

void ToAnotherKivoController::viewDidAppear() {
    if (parentController_) parentController_->updateWindowIdentifierWithPaneID(MigrationPaneToAnotherKivo);
}

void ToAnotherKivoController::exitingThisPane() {
    if (selectedTabIdentifier_ == kFaceTrust) {
        HXLOG_AT(kFunction, "ToAnotherKivo: Aurorejecting and exiting");
        pressedRejectPasscode();
    } else {
        HXLOG_AT(kFunction, "ToAnotherKivo: Exiting");
    }
    // Observing stops first, so that changes already queued are ignored when they arrive. The
    // client is told to stop serving before the reference to it is let go.
    stopObserving();
    undoBindings();
    passcode_.reset();
    gearShouldAnimate_ = false;
    gear_->stopAnimation();
    if (fromClient_) fromClient_->stopServing();
    fromClient_.reset();
}

// --- Faces

void ToAnotherKivoController::switchUI(bool instructions) {
    if (instructions) {
        HXLOG_AT(kFunction, "ToAnotherKivo: Now mode [Instructions]");
        // A client that uses a shared secret gets the continuity instructions instead of the plain
        // ones.
        selectedTabIdentifier_ =
            fromClient_ && fromClient_->usesSharedSecret() ? kFaceInstructionsRelayon : kFaceInstructions;
    } else {
        HXLOG_AT(kFunction, "ToAnotherKivo: Now mode [Passcode]");
        selectedTabIdentifier_ = kFaceTrust;
    }
    // The status line and the gear belong to the instructions, the right button to the passcode:
    // switchUI(false) hides the row, stops the gear and enables the button. The flags are set
    // before showFace, which draws from them.
    showStatus_ = instructions;
    gearShouldAnimate_ = instructions;
    showFace();
    if (parentController_) parentController_->enableRightButton(!instructions);
}

void ToAnotherKivoController::showFace() {
    // The faces are drawn from the stored identifier alone, so at most one shows at a time.
    instructionsFace_->hidden.set(selectedTabIdentifier_ != kFaceInstructions);
    relayonFace_->hidden.set(selectedTabIdentifier_ != kFaceInstructionsRelayon);
    trustFace_->hidden.set(selectedTabIdentifier_ != kFaceTrust);
    statusRow_->hidden.set(!showStatus_);
    if (gearShouldAnimate_)
        gear_->startAnimation();
    else
        gear_->stopAnimation();
    refreshStatus();
}

// --- Bindings and observation

void ToAnotherKivoController::doBindings() {
    // Needs a client, which viewWillAppear has checked. The values are copies; later ones come
    // through sourceClientChanged and, for serving_, servingAnswered, and both require bound_.
    bound_ = true;
    pairAccepted_ = fromClient_->paired();
    passcode_ = fromClient_->passcode();
    serving_ = fromClient_->serving();
}

void ToAnotherKivoController::undoBindings() { bound_ = false; }

void ToAnotherKivoController::startObserving() {
    observing_ = true;
    std::weak_ptr<ToAnotherKivoController> weak = weak_from_this();
    // Only the key travels to the main queue. The value is read there, so it is the current one
    // and not the one at the time of the notice.
    fromClient_->setObserver([weak](const std::string& key) {
        platform::DispatchQueue::main()->async([weak, key] {
            if (auto self = weak.lock()) self->sourceClientChanged(key);
        });
    });
    if (!environment_.wifi) return;
    // A change only triggers a fresh lookup; the name passed to the handler is not used.
    auto error = environment_.wifi->monitorSSIDChanges([weak](const std::string&) {
        platform::DispatchQueue::main()->async([weak] {
            auto self = weak.lock();
            if (self && self->observing_) self->updateCurrentWiFiNetworkName();
        });
    });
    // A failure here is only logged, since pairing does not depend on the network name.
    if (error)
        HXLOGF_AT(kFunction, "Unable to monitor for Wi-Fi SSID changes: {}",
                  HXLogManager::sharedManager().safeErrorFromError(&*error));
}

void ToAnotherKivoController::stopObserving() {
    // The Wi-Fi service keeps its handler; it does nothing once the page stopped observing.
    observing_ = false;
    if (fromClient_) fromClient_->setObserver(nullptr);
}

void ToAnotherKivoController::sourceClientChanged(const std::string& key) {
    // Notices queued before the page stopped observing can still arrive and are dropped here.
    if (!observing_ || !fromClient_) return;
    // A crash goes straight to the hub, ahead of the bound_ test, and leaves the page's copies as
    // they are.
    if (key == "daemonCrashed") {
        if (parentController_) parentController_->reportMigrationCrashed(MigrationPaneToAnotherKivo);
        return;
    }
    if (!bound_) return;
    if (key == "passcode") {
        passcode_ = fromClient_->passcode();
        passcodeChanged();
    } else if (key == "paired") {
        pairAccepted_ = fromClient_->paired();
        pairAcceptedChanged();
    } else if (key == "serving") {
        serving_ = fromClient_->serving();
        refreshStatus();
    }
}

void ToAnotherKivoController::passcodeChanged() {
    // A passcode that disappears leaves the face alone; the way back to the instructions is
    // pressedRejectPasscode.
    if (!passcode_) return;
    passcodeField_->stringValue.set(localizedPasscode(*passcode_));
    HXLOG_AT(kFunction, "ToAnotherKivo: Passcode");
    switchUI(false);
}

void ToAnotherKivoController::pairAcceptedChanged() {
    if (!pairAccepted_) return;
    HXLOG_AT(kFunction, "ToAnotherKivo: Accepted");
    // pairAccepted_ is already true here, so a press that reaches pressedRightButton proceeds
    // instead of accepting the passcode again.
    if (parentController_) parentController_->autoPressedRightButton();
}

// --- Buttons

void ToAnotherKivoController::pressedRightButton() {
    // On the trust face a press before pairing means trust: it accepts and stays on the page,
    // which moves on when the client reports "paired".
    if (selectedTabIdentifier_ == kFaceTrust && !pairAccepted_) {
        pressedAcceptPasscode();
        return;
    }
    if (parentController_) parentController_->proceedToNextPane();
}

void ToAnotherKivoController::pressedAcceptPasscode() {
    HXLOG_AT(kFunction, "ToAnotherKivo: The user accepted the passcode");
    if (fromClient_) fromClient_->acceptTrustedPasscode();
}

void ToAnotherKivoController::pressedRejectPasscode() {
    HXLOG_AT(kFunction, "The user rejected the passcode");
    // The client is told first, then the copy and the field are cleared so that the rejected
    // digits do not linger. Serving is not stopped, so another passcode can bring the trust face
    // back.
    if (fromClient_) fromClient_->rejectTrustedPasscode();
    passcode_.reset();
    passcodeField_->stringValue.set("");
    switchUI(true);
}

// --- Texts

std::string ToAnotherKivoController::localizedPasscode(std::uint32_t passcode) {
    // No preferred languages: the current locale's digits and zero.
    const platform::Value text =
        PasscodeTransformer(std::nullopt).transformedValue(platform::Value(static_cast<std::int64_t>(passcode)));
    // In a locale with Western digits, passcode 42 gives "000042".
    return text.stringValue() ? *text.stringValue() : std::string();
}

std::string ToAnotherKivoController::statusText() const {
    // With a shared secret the text names the awaited peer; otherwise it names this computer,
    // looked up again at each refresh.
    if (fromClient_ && fromClient_->usesSharedSecret())
        return PairingStrings::formatted("MIGRATION_PAIR_RELAYONWAIT", {relayonPeerName_});
    const std::string name = environment_.computerName ? environment_.computerName() : std::string();
    return PairingStrings::formatted("MIGRATION_PAIR_ADVERTISING", {name});
}

void ToAnotherKivoController::refreshStatus() {
    // Nothing is rebuilt while the row is hidden; switchUI sets showStatus_ before showFace calls
    // this, so the row is current when it shows again.
    if (showStatus_) statusLabel_->stringValue.set(statusText());
}

bool ToAnotherKivoController::shouldShowWirelessNetworkName() const {
    const bool show = !currentWirelessNetworkName_.empty();
    HXLOGF_AT(kFunction, "ToAnotherKivo: WiFi [{}]", show ? 1 : 0);
    return show;
}

// --- Wi-Fi

void ToAnotherKivoController::updateCurrentWiFiNetworkName() {
    auto wifi = environment_.wifi;
    if (!wifi) return;
    std::weak_ptr<ToAnotherKivoController> weak = weak_from_this();
    // The service's calls wait for its process: never on the window's thread.
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([wifi, weak] {
        // The last interface listed is the one asked. With no interface or no network the name
        // stays empty, which hides the label.
        const auto interfaces = wifi->interfaceNames();
        std::string name;
        if (!interfaces.empty())
            if (auto network = wifi->currentNetwork(interfaces.back())) name = network->ssidString;
        platform::DispatchQueue::main()->async([weak, name] {
            auto self = weak.lock();
            // Tested again because the page may have been left while the service was answering.
            if (self && self->observing_) self->setCurrentWirelessNetworkName(name);
        });
    });
}

void ToAnotherKivoController::setCurrentWirelessNetworkName(std::string name) {
    currentWirelessNetworkName_ = std::move(name);
    // An empty name both clears and hides the label, so the name of a network no longer joined
    // does not stay behind.
    const bool show = shouldShowWirelessNetworkName();
    wifiLabel_->stringValue.set(show ? PairingStrings::formatted("SOURCE_WIFI_NETWORK", {currentWirelessNetworkName_})
                                     : std::string());
    wifiLabel_->hidden.set(!show);
}

// --- The server's failure

void ToAnotherKivoController::showServerAlert() {
    // An earlier alert is ended first, so the page tracks one at a time.
    dismissServerAlert();
    const std::uint64_t reason = fromClient_ ? fromClient_->unableToStartReason() : 0;
    // Reasons 1 and 2 have their own texts; others, such as 3, or the 0 used without a client, get
    // the generic one.
    const char* description = reason == 1   ? "MIGRATION_STARTUP_FAIL_DESC_ENGINE_STATE_NOT_IDLE"
                              : reason == 2 ? "MIGRATION_STARTUP_FAIL_DESC_AUTOLOADER_SERVER_NOT_NIL"
                                            : "MIGRATION_STARTUP_FAIL_DESC_GENERIC";
    auto alert = std::make_shared<ui::Alert>();
    alert->addButton(PairingStrings::localized("GO_BACK_BUTTON"));
    alert->setMessageText(PairingStrings::localized("MIGRATION_STARTUP_FAIL_TITLE"));
    alert->setInformativeText(PairingStrings::localized(description));
    alert->setAlertStyle(ui::AlertStyle::Critical);
    alert->window().canBecomeVisibleWithoutLogin.set(true);
    serverFailureAlert_ = alert;
    ui::Window* window = parentController_ ? parentController_->paneWindow() : nullptr;
    // Without a window the alert is kept but not shown, which is why dismissServerAlert asks
    // isShown before ending a sheet.
    if (!window) {
        HXLOG_AT(kFunction, "ToAnotherKivo: no window to show the alert on");
        return;
    }
    // Held weakly, so an open sheet does not keep the hub alive.
    std::weak_ptr<MigrationPaneParent> hub = parentController_;
    alert->beginSheetModal(*window, [hub](long response) {
        if (response != ui::ModalResponse::AlertFirstButton) return;
        HXLOG_AT(kFunction, "ToAnotherKivo: Left Button pressed [Auto]");
        if (auto parent = hub.lock()) parent->autoPressedLeftButton();
    });
}

void ToAnotherKivoController::dismissServerAlert() {
    if (!serverFailureAlert_) return;
    HXLOG_AT(kFunction, "ToAnotherKivo: Alert dismissed [Server]");
    // Moving it out empties the member before the sheet ends. Abort is not the first button's
    // response, so ending the sheet here does not take the hub back.
    auto alert = std::move(serverFailureAlert_);
    ui::Window* window = parentController_ ? parentController_->paneWindow() : nullptr;
    if (window && alert->isShown()) window->endSheet(alert->window(), ui::ModalResponse::Abort);
}
