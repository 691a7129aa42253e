#pragma once
// Migration pane 8: this computer serves as the source of a migration to
// another computer. Before the hub enters the pane it asks whether this
// computer can serve at all (the pre-flight). On the pane the framework's
// source server starts and the page shows instructions with the name this
// computer advertises; when the other computer connects, the passcode both
// screens show appears as six digits and the person trusts it (Continue or
// Trust) or rejects it. Once the framework reports the computers paired the
// hub moves on to the progress pane. A server that cannot start ends in an
// alert whose button goes back; the framework's loss in the hub's crash
// handling.
//
// Faces ("Instructions", "InstructionsRelayon", "Trust"): Continue is
// enabled only on the trust face. The page's paired flag, passcode and
// serving flag follow the source client's between appearing and leaving.
//
// Made by the pane registry; main thread. The client's changes and the Wi-Fi
// service's network-name changes come on other threads and are handled on
// the main queue while the page lives. Passcodes never reach a log line.

#include "flow/neighbours/MigrationPanes.h"
#include "platform/migration/MigrationSourceClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class PaneAppearanceView;

namespace platform::wifi {
class WiFiService;
}
namespace platform::ui {
class Alert;
class Button;
class ProgressIndicator;
class StackView;
class TextField;
}  // namespace platform::ui

class ToAnotherKivoController final : public MigrationPaneController,
                                      public std::enable_shared_from_this<ToAnotherKivoController> {
    struct Token {};

public:
    struct Environment {
        std::function<std::shared_ptr<platform::migration::MigrationSourceClient>()> makeSourceClient;
        // The Wi-Fi service whose network name the page shows; may be absent.
        std::shared_ptr<platform::wifi::WiFiService> wifi;
        // The name under which this computer advertises.
        std::function<std::string()> computerName;
        // Whether the start-up volume is a server volume whose server is configured.
        std::function<bool()> startupVolumeIsConfiguredServer;
        // The framework, the Wi-Fi service and the storage facts of the system.
        static Environment standard();
    };

    static constexpr const char* kFaceInstructions = "Instructions";
    static constexpr const char* kFaceInstructionsRelayon = "InstructionsRelayon";
    static constexpr const char* kFaceTrust = "Trust";

    static constexpr const char* kViewIdentifier = "ToAnotherKivoView";
    static constexpr const char* kDescriptionIdentifier = "ToAnotherKivoDescription";
    static constexpr const char* kPasscodeIdentifier = "ToAnotherKivoPasscode";
    static constexpr const char* kStatusIdentifier = "ToAnotherKivoStatus";
    static constexpr const char* kGearIdentifier = "ToAnotherKivoGear";
    static constexpr const char* kWiFiIdentifier = "ToAnotherKivoWiFiName";
    static constexpr const char* kTrustIdentifier = "ToAnotherKivoTrust";
    static constexpr const char* kRejectIdentifier = "ToAnotherKivoReject";

    static std::shared_ptr<ToAnotherKivoController> make(const MigrationPaneCreation& creation, Environment environment);
    static MigrationPaneRegistry::Factory factory();
    ToAnotherKivoController(Token, std::shared_ptr<MigrationPaneParent> parent, Environment environment);
    ~ToAnotherKivoController() override;

    MigrationPaneID paneID() const override { return MigrationPaneToAnotherKivo; }
    bool implements(MigrationPaneOperation operation) const override;
    std::shared_ptr<platform::ui::View> view() override;
    void pressedRightButton() override;
    void exitingThisPane() override;
    // 0 this computer can serve; 1 a configured server; 2 no valid service
    // record; 3 a busy file provider; 10 the daemon is busy with an update.
    // Called once, on the calling thread or a background queue.
    void getErrorForCanThisKivoBeAValidSource(std::function<void(std::uint64_t code)> callback) override;

    // What the person does on the trust face.
    void pressedAcceptPasscode();
    void pressedRejectPasscode();

    void viewWillAppear();
    void viewDidAppear();
    void showServerAlert();
    void dismissServerAlert();

    // Six digits in the current locale's digits, padded with its zero.
    static std::string localizedPasscode(std::uint32_t passcode);

    const std::string& selectedTabIdentifier() const { return selectedTabIdentifier_; }
    bool pairAccepted() const { return pairAccepted_; }
    bool serving() const { return serving_; }
    std::optional<std::uint32_t> passcode() const { return passcode_; }
    bool showStatus() const { return showStatus_; }
    bool gearShouldAnimate() const { return gearShouldAnimate_; }
    std::string statusText() const;
    bool shouldShowWirelessNetworkName() const;
    const std::string& currentWirelessNetworkName() const { return currentWirelessNetworkName_; }
    bool hasSourceClient() const { return fromClient_ != nullptr; }
    std::shared_ptr<platform::ui::Alert> serverFailureAlert() const { return serverFailureAlert_; }

private:
    void awakeFromNib();
    void switchUI(bool instructions);
    // Shows the selected face and the status line as the fields say.
    void showFace();
    void doBindings();
    void undoBindings();
    void startObserving();
    void stopObserving();
    void sourceClientChanged(const std::string& key);
    void passcodeChanged();
    void pairAcceptedChanged();
    void servingAnswered();
    void updateCurrentWiFiNetworkName();
    void setCurrentWirelessNetworkName(std::string name);
    void refreshStatus();
    void onMain(std::function<void(ToAnotherKivoController&)> work);

    std::shared_ptr<MigrationPaneParent> parentController_;
    Environment environment_;
    std::shared_ptr<platform::migration::MigrationSourceClient> fromClient_;

    bool gearShouldAnimate_ = false;
    bool showStatus_ = false;
    bool pairAccepted_ = false;
    bool serving_ = false;
    std::optional<std::uint32_t> passcode_;
    std::string selectedTabIdentifier_ = kFaceInstructions;
    std::string relayonPeerName_;
    std::string currentWirelessNetworkName_;
    // The page follows the client's values (doBindings to undoBindings).
    bool bound_ = false;
    bool observing_ = false;
    std::shared_ptr<platform::ui::Alert> serverFailureAlert_;

    std::shared_ptr<PaneAppearanceView> view_;
    std::shared_ptr<platform::ui::TextField> descriptionLabel_;
    std::shared_ptr<platform::ui::StackView> instructionsFace_;
    std::shared_ptr<platform::ui::StackView> relayonFace_;
    std::shared_ptr<platform::ui::StackView> trustFace_;
    std::shared_ptr<platform::ui::TextField> passcodeField_;
    std::shared_ptr<platform::ui::StackView> statusRow_;
    std::shared_ptr<platform::ui::TextField> statusLabel_;
    std::shared_ptr<platform::ui::ProgressIndicator> gear_;
    std::shared_ptr<platform::ui::TextField> wifiLabel_;
};
