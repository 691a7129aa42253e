#pragma once
// Migration pane 3: pairs with the transfer tool on a personal computer of
// another operating system. When the page appears it starts a pairing
// client of the migration framework; the framework's code shows in two
// halves (always left to right) under instructions that name this system;
// once the PC pairs, the paired source is looked up in the shared scanner
// and the hub moves on by itself. A code that does not split in two, a
// paired source the scanner does not know, and the framework's failures 0,
// 100 and 300 end in an alert whose button takes the hub back.
//
// Showing the page again first stops and tears down the previous client, so
// one pairing runs at a time and the old one's events are dropped.
//
// Made by the pane registry; main thread. The pairing events arrive on the
// client's queue and are handled on the main queue while the page lives.
// Pairing codes never reach a log line.

#include "flow/neighbours/MigrationPanes.h"
#include "platform/foundation/Error.h"
#include "platform/migration/MigrationPairingClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class PaneAppearanceView;

namespace platform::ui {
class Alert;
class ProgressIndicator;
class StackView;
class TextField;
}  // namespace platform::ui

class PairingController final : public MigrationPaneController, public std::enable_shared_from_this<PairingController> {
    struct Token {};

public:
    // What the page uses of the framework and the system.
    struct Environment {
        std::function<std::shared_ptr<platform::migration::MigrationPairingClient>(
            std::weak_ptr<platform::migration::MigrationPairingListener>)>
            makePairingClient;
        // The shared scanner's source with that identifier; nothing when it has none.
        std::function<std::optional<platform::Value>(const std::string& identifier)> systemWithIdentifier;
        // The framework over the system bus and the process's scanner.
        static Environment standard();
    };

    static constexpr const char* kViewIdentifier = "PairingView";
    static constexpr const char* kCodeIdentifier = "PairingCode";
    static constexpr const char* kFirstHalfIdentifier = "PairingCodeFirstHalf";
    static constexpr const char* kSecondHalfIdentifier = "PairingCodeSecondHalf";
    static constexpr const char* kInstructionsIdentifier = "PairingInstructions";
    static constexpr const char* kBusyIdentifier = "PairingBusy";

    static std::shared_ptr<PairingController> make(const MigrationPaneCreation& creation, Environment environment);
    // The registry's factory over the standard environment.
    static MigrationPaneRegistry::Factory factory();
    PairingController(Token, std::shared_ptr<MigrationPaneParent> parent, Environment environment);
    ~PairingController() override;

    MigrationPaneID paneID() const override { return MigrationPanePairing; }
    bool implements(MigrationPaneOperation operation) const override;
    std::shared_ptr<platform::ui::View> view() override;
    void exitingThisPane() override;
    bool pressedLeftButton() override;
    void pressedRightButton() override {}
    void pressedAlternateButton() override;
    std::optional<platform::Value> pairedSystem() const override { return pairedSystem_; }
    // Stops nothing: it lets the client go and forgets the code and the source.
    void tearDown();
    std::string description() const { return "Pairing"; }

    // The pairing events (main thread).
    void pairingStartedWithCode(const std::string& code);
    void pairingInProgressWithSystem();
    void pairingCompletedWithSystem(const std::string& identifier);
    void pairingFailedWithError(const platform::Error& error);

    // Name then version of the running system, in the person's language.
    std::string instructionsText() const;
    bool isBusy() const { return isBusy_; }
    const std::string& pairingCodeFirstHalf() const { return pairingCodeFirstHalf_; }
    const std::string& pairingCodeSecondHalf() const { return pairingCodeSecondHalf_; }
    std::shared_ptr<platform::ui::Alert> shownAlert() const { return shownAlert_; }

private:
    class Relay;

    void awakeFromNib();
    void viewDidAppear();
    void setBusy(bool busy);
    void stopPairing();
    void presentAlertForPairingError();

    std::shared_ptr<MigrationPaneParent> parentController_;
    Environment environment_;
    std::shared_ptr<platform::migration::MigrationPairingClient> pairingClient_;
    std::shared_ptr<Relay> relay_;
    // The pairing whose events count: a new one at each appearance.
    std::uint64_t pairing_ = 0;
    std::optional<platform::Value> pairedSystem_;
    std::string pairingCode_;
    std::string pairingCodeFirstHalf_;
    std::string pairingCodeSecondHalf_;
    bool isBusy_ = false;

    std::shared_ptr<PaneAppearanceView> view_;
    std::shared_ptr<platform::ui::StackView> codeStackView_;
    std::shared_ptr<platform::ui::TextField> firstHalfLabel_;
    std::shared_ptr<platform::ui::TextField> secondHalfLabel_;
    std::shared_ptr<platform::ui::TextField> instructionsLabel_;
    std::shared_ptr<platform::ui::ProgressIndicator> busyIndicator_;
    std::shared_ptr<platform::ui::Alert> shownAlert_;
};
