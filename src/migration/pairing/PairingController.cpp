/*
 * Runs one pairing at a time and shows its code in two halves. Each appearance of the view clears
 * the page, numbers a new pairing and starts a client, whose events come back through a Relay to
 * the main queue and into the pairing methods. Success looks the system up and presses the hub's
 * right button; some failures show an alert whose answer presses the left one. relay_ and pairing_
 * together decide which events still count.
 */
#include "migration/pairing/PairingController.h"

#include "app/panes/HXLogManager.h"
#include "migration/pairing/PairingStrings.h"
#include "migration/progress/PaneAppearanceView.h"
#include "migration/source/MigrationFrameworkScanner.h"
#include "platform/build/BuildInfo.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/migration/MigrationPairingBusNames.h"
#include "platform/ui/Alert.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"

#include <vector>

namespace ui = platform::ui;

namespace {

constexpr const char* kFunction = "-[PairingController]";
constexpr double kCodePointSize = 40;

// The parts of a code split at single spaces ("123  456" has an empty middle part).
std::vector<std::string> parts(const std::string& code) {
    // The result has at least one part: "123 456" gives two, "123456" gives one, and an empty code
    // gives one empty part.
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t space = code.find(' ', from);
        out.push_back(code.substr(from, space == std::string::npos ? std::string::npos : space - from));
        if (space == std::string::npos) return out;
        from = space + 1;
    }
}

}  // namespace

// Hands one client's events to the page on the main queue, while the page
// lives and the client is still the page's: a replaced client's late events go nowhere.
class PairingController::Relay final : public platform::migration::MigrationPairingListener {
public:
    Relay(std::weak_ptr<PairingController> page, std::uint64_t pairing) : page_(std::move(page)), pairing_(pairing) {}

    void pairingStartedWithCode(const std::string& code) override {
        deliver([code](PairingController& page) { page.pairingStartedWithCode(code); });
    }
    void pairingInProgressWithSystem() override {
        deliver([](PairingController& page) { page.pairingInProgressWithSystem(); });
    }
    void pairingCompletedWithSystem(const std::string& identifier) override {
        deliver([identifier](PairingController& page) { page.pairingCompletedWithSystem(identifier); });
    }
    void pairingFailedWithError(const platform::Error& error) override {
        deliver([error](PairingController& page) { page.pairingFailedWithError(error); });
    }

private:
    void deliver(std::function<void(PairingController&)> event) {
        // The block copies the page pointer and the number, so it does not need the relay, which
        // may be gone when the main queue gets to it.
        platform::DispatchQueue::main()->async([page = page_, pairing = pairing_, event = std::move(event)] {
            auto self = page.lock();
            // relay_ is null after tearDown, which drops events already queued; the number drops
            // those of an older client once a new one is set. With pairing_ at 2, an event from
            // relay 1 does nothing.
            if (self && self->relay_ && self->pairing_ == pairing) event(*self);
        });
    }

    std::weak_ptr<PairingController> page_;
    std::uint64_t pairing_;
};

// The page copes with either function being empty: no client or no system then counts as a failed
// pairing.
PairingController::Environment PairingController::Environment::standard() {
    Environment environment;
    environment.makePairingClient = [](std::weak_ptr<platform::migration::MigrationPairingListener> listener) {
        return platform::migration::MigrationPairingClient::make(std::move(listener));
    };
    environment.systemWithIdentifier = [](const std::string& identifier) -> std::optional<platform::Value> {
        auto system = MigrationFrameworkScanner::shared()->systemWithIdentifier(identifier);
        if (!system) return std::nullopt;
        return system->value();
    };
    return environment;
}

std::shared_ptr<PairingController> PairingController::make(const MigrationPaneCreation& creation,
                                                           Environment environment) {
    // awakeFromNib calls weak_from_this, which is empty until a shared_ptr owns the page, so it
    // runs here and not in the constructor.
    auto page = std::make_shared<PairingController>(Token{}, creation.parent, std::move(environment));
    page->awakeFromNib();
    return page;
}

MigrationPaneRegistry::Factory PairingController::factory() {
    return [](const MigrationPaneCreation& creation) -> std::shared_ptr<MigrationPaneController> {
        return make(creation, Environment::standard());
    };
}

PairingController::PairingController(Token, std::shared_ptr<MigrationPaneParent> parent, Environment environment)
    : parentController_(std::move(parent)), environment_(std::move(environment)) {}

PairingController::~PairingController() {
    // The client gets its listener as a weak pointer, so dropping relay_ first cuts off its events
    // before the client is torn down.
    relay_.reset();
    if (pairingClient_) pairingClient_->tearDown();
}

bool PairingController::implements(MigrationPaneOperation operation) const {
    switch (operation) {
        case MigrationPaneOperation::ExitingThisPane:
        case MigrationPaneOperation::PressedLeftButton:
        case MigrationPaneOperation::PressedRightButton:
        case MigrationPaneOperation::PressedAlternateButton:
        case MigrationPaneOperation::PairedSystem:
            return true;
        default:
            return false;
    }
}

// The "Pairing View": the instructions, the code's two halves in a row and
// a spinner while the page waits.
void PairingController::awakeFromNib() {
    view_ = std::make_shared<PaneAppearanceView>();
    view_->accessibilityIdentifier.set(kViewIdentifier);
    auto column = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    column->spacing.set(16);
    column->alignment.set(ui::StackAlignment::Center);

    instructionsLabel_ = ui::TextField::wrappingLabel(instructionsText());
    instructionsLabel_->accessibilityIdentifier.set(kInstructionsIdentifier);
    column->addArrangedSubview(instructionsLabel_);

    // Each half is read as its digits, within the group named for the code.
    auto half = [](const char* identifier) {
        auto label = ui::TextField::label("");
        label->accessibilityIdentifier.set(identifier);
        label->font.set(ui::Font::system(kCodePointSize).withWeight(ui::FontWeight::Semibold));
        return label;
    };
    firstHalfLabel_ = half(kFirstHalfIdentifier);
    secondHalfLabel_ = half(kSecondHalfIdentifier);
    // A horizontal stack is never mirrored: the first half stays at the
    // left in right-to-left languages too, as the PC shows it.
    codeStackView_ = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    codeStackView_->spacing.set(24);
    codeStackView_->accessibilityIdentifier.set(kCodeIdentifier);
    codeStackView_->accessibilityLabel.set(PairingStrings::localized("PAIRING_CODE"));
    codeStackView_->addArrangedSubview(firstHalfLabel_);
    codeStackView_->addArrangedSubview(secondHalfLabel_);
    column->addArrangedSubview(codeStackView_);

    busyIndicator_ = std::make_shared<ui::ProgressIndicator>(ui::ProgressStyle::Spinning);
    busyIndicator_->accessibilityIdentifier.set(kBusyIdentifier);
    busyIndicator_->accessibilityLabel.set(PairingStrings::localized("PAIRING_WAITING"));
    busyIndicator_->displayedWhenStopped.set(false);
    column->addArrangedSubview(busyIndicator_);

    view_->addSubview(column);
    ui::LayoutConstraint::activate(ui::edgesPinned(column, view_, {0, 0, 0, 0}));

    std::weak_ptr<PairingController> weak = weak_from_this();
    // The view is held by the page and the closure by the view, so a strong pointer here would
    // keep the page alive for good.
    view_->appeared = [weak] {
        if (auto self = weak.lock()) self->viewDidAppear();
    };
}

std::shared_ptr<ui::View> PairingController::view() { return view_; }

void PairingController::setBusy(bool busy) {
    isBusy_ = busy;
    if (busy)
        busyIndicator_->startAnimation();
    else
        busyIndicator_->stopAnimation();
    // The code shows only when the page is idle and has a code. A failure before any code thus
    // stops the spinner and leaves the row hidden; one after it brings the code back.
    codeStackView_->hidden.set(busy || pairingCodeFirstHalf_.empty());
}

void PairingController::viewDidAppear() {
    if (parentController_) parentController_->updateWindowIdentifierWithPaneID(MigrationPanePairing);
    // A pairing of an earlier appearance ends first: one pairing at a time.
    if (pairingClient_) {
        HXLOG_AT(kFunction, "Pairing: Replacing the previous pairing client");
        stopPairing();
        tearDown();
    }
    // Emptied halves keep the old code hidden if this pairing fails before it has one of its own.
    pairingCodeFirstHalf_.clear();
    pairingCodeSecondHalf_.clear();
    firstHalfLabel_->stringValue.set("");
    secondHalfLabel_->stringValue.set("");
    instructionsLabel_->stringValue.set(instructionsText());
    setBusy(true);
    // relay_ has to hold the new relay before the client is made, since the client gets only a
    // weak pointer to it. The raised number shuts out events still queued from the client before.
    relay_ = std::make_shared<Relay>(weak_from_this(), ++pairing_);
    pairingClient_ = environment_.makePairingClient ? environment_.makePairingClient(relay_) : nullptr;
    if (!pairingClient_) {
        // Code 0 is one of those that raise the alert, so a missing client is reported to the
        // person and the spinner stops.
        pairingFailedWithError(platform::Error(platform::migration::kPairingErrorDomain, 0));
        return;
    }
    pairingClient_->startPairing();
}

void PairingController::exitingThisPane() { HXLOGF_AT(kFunction, "{}: Exiting", description()); }

bool PairingController::pressedLeftButton() {
    stopPairing();
    return true;
}

void PairingController::pressedAlternateButton() { stopPairing(); }

// Leaves the client and relay in place, so events can still arrive after a stop; tearDown is what
// ends them.
void PairingController::stopPairing() {
    HXLOG_AT(kFunction, "Calling pairing client to stop pairing");
    if (pairingClient_) pairingClient_->stopPairing();
}

// Does not stop a running pairing itself, so viewDidAppear calls stopPairing first. It also
// forgets the code and the paired system, so the system has to be read before this call; the
// halves and labels stay as they are.
void PairingController::tearDown() {
    relay_.reset();
    if (pairingClient_) pairingClient_->tearDown();
    pairingClient_.reset();
    pairingCode_.clear();
    pairedSystem_.reset();
}

void PairingController::pairingStartedWithCode(const std::string& code) {
    HXLOG_AT(kFunction, "Pairing: Started");
    pairingCode_ = code;
    const auto split = parts(code);
    // Exactly one space is accepted: "123 456" passes, while "123456" gives one part and "12 34
    // 56" three. Both of those fail with code 0, which raises the alert, and neither reaches the
    // labels.
    if (split.size() != 2) {
        HXLOGF_AT(kFunction, "Pairing: Error [Code parts: {} != 2]", split.size());
        pairingFailedWithError(platform::Error(
            platform::migration::kPairingErrorDomain, 0,
            platform::Value::dictionary({{platform::kErrorLocalizedDescriptionKey, "Code parts != 2"}})));
        return;
    }
    pairingCodeFirstHalf_ = split[0];
    pairingCodeSecondHalf_ = split[1];
    firstHalfLabel_->stringValue.set(pairingCodeFirstHalf_);
    secondHalfLabel_->stringValue.set(pairingCodeSecondHalf_);
    HXLOG_AT(kFunction, "Pairing: Code displayed");
    // Comes after the halves are set, because setBusy reads the first half to decide whether the
    // row shows.
    setBusy(false);
}

void PairingController::pairingInProgressWithSystem() { setBusy(true); }

void PairingController::pairingCompletedWithSystem(const std::string& identifier) {
    HXLOGF_AT(kFunction, "Pairing completed with system {}", identifier);
    // Looked up before the hub is told, so the page already holds the system when the hub moves
    // on.
    pairedSystem_ = environment_.systemWithIdentifier ? environment_.systemWithIdentifier(identifier) : std::nullopt;
    if (!pairedSystem_) {
        // The hub would move on to a pane without a source: a failure the person can act on.
        pairingFailedWithError(platform::Error(
            platform::migration::kPairingErrorDomain, 0,
            platform::Value::dictionary({{platform::kErrorLocalizedDescriptionKey, "Paired system unknown"}})));
        return;
    }
    if (parentController_) parentController_->autoPressedRightButton();
}

void PairingController::pairingFailedWithError(const platform::Error& error) {
    HXLOGF_AT(kFunction, "Pairing failed: {}", HXLogManager::sharedManager().safeErrorFromError(&error));
    setBusy(false);
    // Other codes only stop the spinner and are logged, with no alert and no step back. The
    // failures this page makes itself use code 0 and so are shown.
    if (error.code == 0 || error.code == 100 || error.code == 300) presentAlertForPairingError();
}

void PairingController::presentAlertForPairingError() {
    auto alert = std::make_shared<ui::Alert>();
    alert->setAlertStyle(ui::AlertStyle::Critical);
    alert->setMessageText(PairingStrings::localized("PAIRING_ERROR_ALERT_TITLE"));
    alert->setInformativeText(PairingStrings::localized("PAIRING_ERROR_ALERT_DESCRIPTION"));
    alert->addButton(PairingStrings::localized("OK_BUTTON"));
    alert->window().canBecomeVisibleWithoutLogin.set(true);
    shownAlert_ = alert;
    ui::Window* window = parentController_ ? parentController_->paneWindow() : nullptr;
    if (!window) {
        HXLOG_AT(kFunction, "Pairing: no window to show the alert on");
        return;
    }
    // Held weakly so that the alert's callback does not keep the hub alive.
    std::weak_ptr<MigrationPaneParent> hub = parentController_;
    alert->beginSheetModal(*window, [hub](long response) {
        // Abort leaves the page where it is; every other response presses the left button if the
        // hub still lives.
        if (response == ui::ModalResponse::Abort) return;
        if (auto parent = hub.lock()) parent->autoPressedLeftButton();
    });
}

std::string PairingController::instructionsText() const {
    const auto version = platform::BuildInfo::systemVersion();
    std::string name = version ? version->productName : std::string();
    // Covers both a missing version record and one without a product name. A record with no name
    // but version 2.1 gives the default name with 2.1; without a record the text carries the
    // default name alone.
    if (name.empty()) name = PairingStrings::localized("DEFAULT_PRODUCT_VERSION_DESCRIPTION");
    if (version && !version->productVersion.empty())
        return PairingStrings::formatted("PAIRING_INSTRUCTIONS_WITH_VERSION", {name, version->productVersion});
    return PairingStrings::formatted("PAIRING_INSTRUCTIONS_NO_VERSION", {name});
}
