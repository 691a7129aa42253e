#pragma once
// The view that follows a running migration transfer, embedded by the
// progress pane: this computer (and the source, once the framework names
// it) with an arrow between them, a progress bar, a status line, a
// files-transferred line and a time-remaining line, the link in use, and
// the Connection Details sheet. It listens to the framework's progress
// client and, 5 seconds after the framework reports the request complete,
// hands the outcome to its delegate.
//
// Made with make(); the host sets the delegate and the two handlers,
// installs the view, calls switchToCorrectViewMode (and
// setUpConnectionDetailsSheet) when it appears and tearDown when it leaves.
// The framework calls the listener operations on its own thread; every
// interface change happens on the main queue, holding the view weakly.

#include "migration/progress/ConnectionDisplayable.h"
#include "migration/progress/MigrationProgressEnvironment.h"
#include "platform/migration/MigrationProgressListener.h"
#include "platform/ui/ViewController.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class DelayedCall;
}
namespace platform::ui {
class Alert;
class ImageView;
class ProgressIndicator;
class StackView;
class TextField;
class View;
}  // namespace platform::ui

class ProgressConnectionsSheetViewController;

// Who hears the transfer's end: the three values the framework passed, unchanged.
class MigrationProgressViewDelegate {
public:
    virtual ~MigrationProgressViewDelegate() = default;
    virtual void migrationRequestCompletedState(std::uint64_t state, std::uint64_t advancingTo,
                                                const platform::Value& errorsAndWarnings) = 0;
};

class MigrationProgressViewController final : public platform::ui::ViewController,
                                              public platform::migration::MigrationProgressListener {
    struct Token {};

public:
    static constexpr const char* kInterfaceName = "MigrationProgressView";
    // The accessibility identifiers of the view's parts.
    static constexpr const char* kProgressBar = "MigrationProgressBar";
    static constexpr const char* kStatus = "MigrationProgressStatus";
    static constexpr const char* kFiles = "MigrationProgressFiles";
    static constexpr const char* kTimeRemaining = "MigrationProgressTimeRemaining";
    static constexpr const char* kSourceIcon = "MigrationProgressSourceIcon";
    static constexpr const char* kTargetIcon = "MigrationProgressTargetIcon";
    static constexpr const char* kArrow = "MigrationProgressArrow";
    static constexpr const char* kSourceName = "MigrationProgressSourceName";
    static constexpr const char* kTargetName = "MigrationProgressTargetName";
    static constexpr const char* kConnection = "MigrationProgressConnection";
    static constexpr const char* kRecommendation = "MigrationProgressRecommendation";
    // How long the full bar shows before the delegate hears the end; the
    // source's fade-in when it arrives.
    static constexpr std::chrono::seconds kCompletionHandOver{5};
    static constexpr std::chrono::milliseconds kDualAnimation{250};
    // Points: the bar spans about the width of the two computers and the arrow.
    static constexpr double kProgressBarWidth = 360;

    static std::shared_ptr<MigrationProgressViewController> initAsToAnotherKivo(
        bool toAnotherKivo, MigrationProgressEnvironment environment = MigrationProgressEnvironment::standard());
    MigrationProgressViewController(Token, bool toAnotherKivo, MigrationProgressEnvironment environment);
    ~MigrationProgressViewController() override;

    // --- For the host
    void setDelegate(std::weak_ptr<MigrationProgressViewDelegate> delegate) { delegate_ = std::move(delegate); }
    void setEditWifiHandler(std::function<void()> handler) { editWifiHandler_ = std::move(handler); }
    void setCancelHandler(std::function<void()> handler) { cancelHandler_ = std::move(handler); }
    // The framework is gone (it died or stopped answering): the host's crash path, on the main thread.
    void setConnectionLostHandler(std::function<void()> handler) { connectionLostHandler_ = std::move(handler); }
    void installProgressViewInSuperview(platform::ui::View& host);
    void switchToCorrectViewMode();
    void viewDidAppear();
    void viewDidDisappear();
    void tearDown();
    std::uint64_t requestState() const;
    std::uint64_t requestType() const;
    std::optional<std::string> sourceName() const;
    // Tells `changed` on the main thread whenever the source's name may have changed.
    void setSourceNameObserver(std::function<void()> changed) { sourceNameObserver_ = std::move(changed); }

    // --- Values the view shows
    bool toAnotherKivo() const { return toAnotherKivo_; }
    std::optional<platform::Value> sourceSystem() const { return sourceSystem_; }
    std::string targetName() const;
    const std::string& progressString() const { return progressString_; }
    const std::string& bytesRemainingString() const { return bytesRemainingString_; }
    const std::string& timeRemainingString() const { return timeRemainingString_; }
    bool progressCompleted() const { return progressCompleted_; }
    bool isTransferArrowAnimated() const { return transferArrowIsAnimated_; }
    bool isDualComputerView() const { return dual_; }
    platform::ui::ProgressIndicator& progressIndicator() const { return *progressIndicator_; }

    // --- Connection status (the link in use)
    bool showNetworkRecommendation() const;
    bool showCurrentConnection() const;
    std::string currentConnectionType();
    platform::ui::Image currentConnectionIcon();
    bool shouldShowWirelessNetworkName() const;
    std::string currentWirelessNetworkNameString() const;
    bool isPeerToPeer() const { return isPeerToPeer_; }

    // --- Alerts
    void showSystemDisappearedAlert();
    void dismissSystemDisappearedAlert();
    void showManualSoftAPAlert(const std::string& network, const platform::Secret& password);
    void dismissManualSoftAPAlert();
    bool currentlyDisconnected() const { return currentlyDisconnected_; }
    const std::shared_ptr<platform::ui::Alert>& systemDisappearanceAlert() const { return systemDisappearanceAlert_; }
    const std::shared_ptr<platform::ui::Alert>& reconnectAlert() const { return reconnectAlert_; }
    const std::shared_ptr<platform::ui::Alert>& manualSoftAPAlert() const { return manualSoftAPAlert_; }

    // --- Connection Details
    // Builds the sheet from the links now; `ready` (main thread) once it exists.
    void setUpConnectionDetailsSheet();
    void setConnectionsSheetReadyHandler(std::function<void()> ready) { connectionsSheetReady_ = std::move(ready); }
    void displayConnectionDetailsSheet();
    void closeConnectionsDetailsSheet();
    void updateConnectionDetailsSheet(const platform::Value& connections);
    const std::shared_ptr<ProgressConnectionsSheetViewController>& connectionsDetailsController() const {
        return connectionsDetailsController_;
    }
    std::vector<std::shared_ptr<ConnectionDisplayable>> createDataStoreForConnectionDetailsSheetFromConnections(
        const platform::Value& connections) const;
    // The recommendation for a connections record (none: the client's current one).
    std::string recommendationForConnections(const platform::Value* connections) const;

    // --- The progress client's listener (any thread)
    void engineStartedWithRequestUUID(const std::string& uuid, std::uint64_t migrationType) override;
    void engineProgressUpdate(const platform::Value& update) override;
    void engineStateChanged(std::uint64_t state) override;
    void migrationRequestCompletedState(std::uint64_t state, std::uint64_t advancingTo,
                                        const platform::Value& errorsAndWarnings) override;
    void reconnecting(bool reconnecting) override;
    void attemptingWirelessNetworkSwitch(bool attempting, bool manual) override;
    void wirelessAccessPointCreated(const std::string& name, const platform::Secret& password) override;
    void sourceKivoInterfaceTypeChanged(const std::string& description, std::uint64_t type,
                                        std::uint64_t iconType) override;
    void allEstablishedConnectionsChanged(const platform::Value& connections) override;
    void fasterInterfaceRecommendationChanged() override;
    void sourceSystemChanged() override;
    void daemonConnectionLost() override;

    // The progress update, on the main thread.
    void handleProgressUpdate(const platform::Value& update);
    // Opens or closes the reconnect alert, on the main thread.
    void showReconnecting(bool reconnecting);

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<MigrationProgressViewController> self();
    void onMain(std::function<void(MigrationProgressViewController&)> work);
    void switchToSingleComputerView();
    void transitionToDualComputerView();
    void startAnimatingTransferArrow();
    void stopAnimatingTransferArrow();
    void setProgressString(std::string text);
    void setBytesRemainingString(std::string text);
    void setTimeRemainingString(std::string text);
    void refreshNames();
    void refreshConnectionStatus();
    void beginSheet(const std::shared_ptr<platform::ui::Alert>& alert, std::function<void(long)> answer);
    void endSheet(std::shared_ptr<platform::ui::Alert>& alert);
    std::uint64_t sourceType() const;
    // The connection type's text, without remembering it.
    std::string connectionTypeText() const;

    const bool toAnotherKivo_;
    MigrationProgressEnvironment environment_;
    std::shared_ptr<platform::migration::MigrationProgressClient> progressClient_;
    std::optional<platform::Value> sourceSystem_;
    std::string currentSystemName_;
    platform::ui::Image currentSystemDisplayIcon_;
    std::string progressString_;
    std::string bytesRemainingString_;
    std::string timeRemainingString_;
    std::string lastKnownSizeRateString_;
    std::atomic<bool> progressCompleted_{false};
    bool transferArrowIsAnimated_ = false;
    bool dual_ = false;
    std::weak_ptr<MigrationProgressViewDelegate> delegate_;
    std::function<void()> editWifiHandler_;
    std::function<void()> cancelHandler_;
    std::function<void()> connectionLostHandler_;
    std::function<void()> sourceNameObserver_;
    std::function<void()> connectionsSheetReady_;
    std::shared_ptr<ProgressConnectionsSheetViewController> connectionsDetailsController_;
    std::shared_ptr<platform::DelayedCall> handOver_;

    // Alerts and the link in use.
    bool currentlyDisplayed_ = false;
    bool currentlyDisconnected_ = false;
    bool reconnectOwed_ = false;
    std::shared_ptr<platform::ui::Alert> reconnectAlert_;
    std::shared_ptr<platform::ui::Alert> systemDisappearanceAlert_;
    std::shared_ptr<platform::ui::Alert> manualSoftAPAlert_;
    bool attemptingWirelessNetworkSwitch_ = false;
    std::atomic<bool> attemptingManualWirelessNetworkSwitch_{false};
    bool haveInterfaceType_ = false;
    std::string sourceInterfaceString_;
    std::uint64_t sourceInterfaceType_ = 0;
    std::uint64_t sourceInterfaceIconType_ = 0;
    std::string currentWirelessNetworkName_;
    std::string previousConnectionType_;
    bool isPeerToPeer_ = false;
    platform::ui::Subscription networkNameWatch_;
    bool tornDown_ = false;

    // Views.
    std::shared_ptr<platform::ui::StackView> root_;
    std::shared_ptr<platform::ui::StackView> computers_;
    std::shared_ptr<platform::ui::ImageView> sourceIconView_;
    std::shared_ptr<platform::ui::ImageView> toArrowIconView_;
    std::shared_ptr<platform::ui::ImageView> targetIconView_;
    std::shared_ptr<platform::ui::TextField> sourceNameField_;
    std::shared_ptr<platform::ui::TextField> targetNameField_;
    std::shared_ptr<platform::ui::ProgressIndicator> progressIndicator_;
    std::shared_ptr<platform::ui::TextField> statusField_;
    std::shared_ptr<platform::ui::TextField> filesField_;
    std::shared_ptr<platform::ui::TextField> timeRemainingField_;
    std::shared_ptr<platform::ui::TextField> connectionField_;
    std::shared_ptr<platform::ui::TextField> recommendationField_;
};
