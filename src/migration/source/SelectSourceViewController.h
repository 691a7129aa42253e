#pragma once
// The source picker of the choose-source page: the grid of the sources the
// migration framework's scanner found, the detail lists of a container
// source (shares, backups, volumes), the status line, whether Continue may
// be pressed, what Continue does with each kind of source, the checks and
// alerts before a source is taken, and the final choice, told to the scanner
// and to the delegate. It follows the scanner's notices about the source it
// works on. Main thread only.

#include "migration/source/SourceDetailTransformers.h"
#include "migration/source/SourceScanner.h"
#include "migration/source/SourceSelectionChecks.h"
#include "platform/foundation/Secret.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Alert;
class AnimationGroup;
class Image;
class ImageView;
class LayoutConstraint;
class Button;
class CollectionView;
class StackView;
class TableView;
class TextField;
class View;
class Window;
}  // namespace platform::ui

class AuthenticatedMountWindowController;
class MigrationWiFiController;
class ConnectOtherServerSheet;
class SourceGridDataSource;
class SourceDetailDataSource;
class SourceDetailArea;
class SourceGridItemView;

class SelectSourceDelegate {
public:
    virtual ~SelectSourceDelegate() = default;
    virtual void userMadeFinalMigrationSourceSelection(const SourceSystemPtr& source) = 0;
    virtual void daemonConnectionLost() {}
};

// The detail tab the picker shows.
enum SourceDetailTab : int {
    SourceTabGrid = 0,
    SourceTabWindowsPairing = 1,
    SourceTabShares = 2,
    SourceTabBackups = 3,
    SourceTabVolumes = 4,
    SourceTabPasscode = 5,
    SourceTabSnapshots = 7,
};

class SelectSourceViewController : public platform::ui::ViewController, public SourceScannerListener {
    struct Token {};

public:
    // The interface file of the picker: its grid, lists, status and Wi-Fi line.
    static constexpr const char* kInterfaceName = "Select Source View";
    using SpinnerHandler = std::function<void(std::optional<std::string> message, bool show)>;
    using ChangeObserver = std::function<void(const std::string& key)>;

    // Accessibility identifiers.
    static constexpr const char* kGrid = "Source Grid";
    static constexpr const char* kInstructions = "Select Source Instructions";
    static constexpr const char* kDetailList = "Source Detail List";
    static constexpr const char* kConnectOtherButton = "Connect To Server";
    static constexpr const char* kStatusLabel = "Select Source Status";
    static constexpr const char* kWirelessNetworkLabel = "Select Source Wi-Fi Network";
    static constexpr const char* kEditWifiButton = "Select Source Edit Wi-Fi";

    static std::shared_ptr<SelectSourceViewController> make(std::shared_ptr<SourceScanner> scanner,
                                                            SpinnerHandler spinnerHandler,
                                                            SourceSelectionChecks checks = SourceSelectionChecks::shared());
    SelectSourceViewController(Token, std::shared_ptr<SourceScanner> scanner, SpinnerHandler spinnerHandler,
                               SourceSelectionChecks checks);
    ~SelectSourceViewController() override;

    // The builder registered under kInterfaceName.
    static std::shared_ptr<platform::ui::View> buildView(platform::ui::ViewController& owner);

    // --- Hosting
    std::shared_ptr<platform::ui::View> view() { return sharedView(); }
    void installSelectViewInSuperview(const std::shared_ptr<platform::ui::View>& superview);
    void viewWillAppear();
    void viewWillDisappear();
    void setDelegate(SelectSourceDelegate* delegate) { delegate_ = delegate; }
    // Told the key of each announced change ("selectActionAvailable", "headingText", "otherActionAvailable").
    void setChangeObserver(ChangeObserver observer) { observer_ = std::move(observer); }
    void setEditWifiHandler(std::function<void()> handler) { editWifiHandler_ = std::move(handler); }
    void setBetaEnrollmentHandler(std::function<void(std::int64_t)> handler) { betaEnrollmentHandler_ = std::move(handler); }
    void setUpdateSystemHandler(std::function<void(std::uint64_t)> handler) { updateSystemHandler_ = std::move(handler); }
    // The Wi-Fi network this computer is on, shown while it has a name.
    void bindWirelessNetwork(const std::shared_ptr<MigrationWiFiController>& controller);
    void setMigrateMode(std::uint64_t mode);
    std::uint64_t migrateMode() const { return migrateMode_; }

    // --- Derived state
    int detailViewTabIndex();
    std::string headingText();
    std::string instructionsText();
    bool otherActionAvailable();
    bool selectActionAvailable();
    bool shouldShowStatus();
    std::optional<std::string> statusText();
    bool atLeastOneSource() const;
    bool shouldShowWirelessNetworkName() const { return !currentWirelessNetworkName_.empty(); }
    const std::string& currentWirelessNetworkName() const { return currentWirelessNetworkName_; }
    const std::string& currentWirelessBSSName() const { return currentWirelessBSSName_; }

    // --- Actions
    void resetForNewSelection(bool full);
    bool pressedSelectButton();
    bool pressedBackButton();
    void pressedEditWifi();
    void pressedConnectOther();

    // --- Selections
    SourceSystemPtr selectedSystem() const;
    SourceSystemPtr selectedShareSystem() const;
    SourceSystemPtr selectedBackupSystem() const;
    SourceSystemPtr selectedVolumeSystem() const;
    // The row chosen in the open detail list: a source or a dated backup record.
    SourceDetailItem selectedDetailItem() const;
    // Selects a source of the grid (as a click or the arrows would; nothing to deselect).
    void selectInGrid(const SourceSystemPtr& source, bool byMouse = false);
    void selectInDetailList(const SourceSystemPtr& source);
    // Selects the row of a dated backup (by its "volume_info").
    void selectDatedBackupInDetailList(const std::string& volumeInfo);
    // The rows of the open detail list.
    const std::vector<SourceDetailItem>& detailListItems() const;

    // What the backups list's selection stands for: a dated backup record
    // (a backed-up system stands for its newest), or an encrypted backup
    // image whose systems are not known yet.
    struct SelectedDatedBackup {
        platform::Value record;
        SourceSystemPtr encryptedSystem;
    };
    std::optional<SelectedDatedBackup> getUserSelectedDatedBackupInfo() const;
    // A record Continue can act on: it has "mount_point", "daDisk_id", "volume_info" and "backup_date".
    static bool isCompleteDatedBackup(const platform::Value& record);

    SourceSystemPtr highlightedSystem() const { return highlightedSystem_.lock(); }
    SourceSystemPtr finalSelectedSystem() const { return finalSelectedSystem_.lock(); }
    SourceSystemPtr selectShareSystem() const { return selectShareSystem_.lock(); }
    SourceSystemPtr selectBackupsSystem() const { return selectBackupsSystem_.lock(); }
    SourceSystemPtr selectVolumeSystem() const { return selectVolumeSystem_.lock(); }
    bool isSettingUpCustomize() const { return settingUpCustomize_; }
    bool isWaitingForNetworkSourceConnection() const { return waitingForNetworkSourceConnection_; }
    bool isWaitingForBenchmarking() const { return waitingForBenchmarking_; }
    bool shouldShowPreparingSource() const { return shouldShowPreparingSource_; }
    // The alert on show, for its tests; the connect-to-server and unlock sheets.
    std::shared_ptr<platform::ui::Alert> shownAlert() const { return shownAlert_; }
    ConnectOtherServerSheet& connectOtherServerSheet();
    AuthenticatedMountWindowController& authMountWindowController() { return *authMountWindowController_; }

    // --- The checks before the final choice
    bool checkSystem(const SourceSystemPtr& source);
    void selectNetworkSystem(const SourceSystemPtr& source);
    void signalSelection(const SourceSystemPtr& source);
    void proceedWithOtherChecksBeforeSignalSelectionForNonNetworkedSystem(const SourceSystemPtr& source);
    void signalSelectionImmediate(const SourceSystemPtr& source);
    void establishNetworkSourceConnectionStateForSystem(const SourceSystemPtr& source);
    void highlightRequest(const SourceSystemPtr& source);

    // --- Alerts
    static bool shouldShowServerDeprecationAlertForSystem(const MigrationSourceSystem& source);
    void presentServerDeprecationAlertForSystem(const SourceSystemPtr& source);
    void presentNeedsUpdateAlertForSystem(const SourceSystemPtr& source, std::uint64_t updateType);
    void presentAlertForShouldEnrollIntoBetaProgram(const SourceSystemPtr& source, std::uint64_t updateType,
                                                     bool compulsory);
    void presentFileProviderIsBusyAlertForSystem(const SourceSystemPtr& source);
    void presentBadSystemAlertAndClear(bool clear);
    void presentConnectionFailureAlertForMissingSystemWithName(std::optional<std::string> name);
    static std::string oneDecimalVersion(const std::string& version);

    // --- Detail lists
    // The width of a detail table: 286 points widened by every row narrower than 600.
    static double detailTableWidth(const std::vector<double>& rowWidths, double interCellSpacing, double scrollerWidth);
    // Recalculates the shares (2) or volumes (4) table's width; false (logged) for another tab.
    bool recalculateDetailTableViewForTab(int tab);
    double detailTableWidthConstant() const { return detailTableWidthConstant_; }
    // The width of a row of a detail list: its text at the list's font.
    static double detailRowWidth(const SourceDetailItem& item);
    // The width the open detail list is drawn at (0 while none is open).
    double detailTableWidthShown() const;

    // --- The highlight: the source worked on is lifted out of the grid
    platform::ui::ImageView* highlightingView() const { return highlightingView_.get(); }
    const std::shared_ptr<platform::ui::LayoutConstraint>& highlightingViewXPosConstraint() const {
        return highlightingViewXPosConstraint_;
    }
    bool isGridLifted() const { return gridLifted_; }

    // --- The scanner's notices
    void systemAdded(const SourceSystemPtr& system) override;
    void systemRemoved(const SourceSystemPtr& system) override;
    void systemChanged(const std::string& keyPath, const SourceSystemPtr& system) override;
    void displaySystemsChanged() override;
    void scannerDaemonConnectionLost() override;
    // A network source answered the nearby-device advertisement: it is chosen and connected with the passcode.
    void nearbyDeviceResponded(const SourceSystemPtr& system) override;

private:
    friend class ConnectOtherServerSheet;
    friend class SourceGridDataSource;
    friend class SourceDetailDataSource;
    std::shared_ptr<platform::ui::View> loadView() override { return buildInterface(); }
    std::shared_ptr<platform::ui::View> buildInterface();
    std::weak_ptr<SelectSourceViewController> weakSelf();
    void buildHighlightingView();
    // Runs the highlight or un-highlight once the highlighted source changed.
    void followHighlight();
    void highlight();
    void unhighlight();
    void fadeGrid(platform::ui::AnimationGroup& group, double to);
    SourceGridItemView* selectedGridItem() const;
    // The window's pixels under the item.
    platform::ui::Image itemPicture(const platform::ui::Rect& inWindow) const;
    void reloadGrid();
    void reloadDetailList();
    std::vector<SourceDetailItem> detailItems();
    void setHighlighted(const SourceSystemPtr& source);
    // Re-reads the derived state; announces what changed.
    void stateChanged();
    void announceSelectActionAvailable();
    void announce(const std::string& key);
    void pushStatus();
    // A legacy scroller's width, 0 when the system prefers overlay scrollers.
    double scrollerWidth() const;
    void updateLowerLeftTextIfNeeded(std::optional<std::string> message, bool show);
    void proceedWithSource(const SourceSystemPtr& source);
    // Continue on a dated backup: its source is found or made, then checked.
    void checkDatedBackup(const platform::Value& record);
    void passBetaTestThen(const SourceSystemPtr& source, std::function<void()> otherwise);
    void presentAlert(std::shared_ptr<platform::ui::Alert> alert, std::function<void(long)> handler);
    void gridSelectionChanged(bool byMouse);
    void onNextTurn(std::function<void(SelectSourceViewController&)> work);
    platform::ui::Window* window() const;

    std::shared_ptr<SourceScanner> scanner_;
    SpinnerHandler spinnerHandler_;
    SourceSelectionChecks checks_;
    SelectSourceDelegate* delegate_ = nullptr;
    ChangeObserver observer_;
    std::function<void()> editWifiHandler_;
    std::function<void(std::int64_t)> betaEnrollmentHandler_;
    std::function<void(std::uint64_t)> updateSystemHandler_;

    std::weak_ptr<MigrationSourceSystem> highlightedSystem_;
    std::weak_ptr<MigrationSourceSystem> selectShareSystem_;
    std::weak_ptr<MigrationSourceSystem> selectBackupsSystem_;
    std::weak_ptr<MigrationSourceSystem> selectVolumeSystem_;
    std::weak_ptr<MigrationSourceSystem> selectSnapshotSystem_;
    std::weak_ptr<MigrationSourceSystem> finalSelectedSystem_;
    std::weak_ptr<MigrationSourceSystem> foundRelayonResponse_;
    std::weak_ptr<MigrationSourceSystem> otherServerSystem_;
    bool otherServerMounted_ = false;
    std::uint64_t migrateMode_ = 0;
    bool shouldShowPreparingSource_ = false;
    bool settingUpCustomize_ = false;
    bool waitingForNetworkSourceConnection_ = false;
    bool waitingForBenchmarking_ = false;
    bool allowLowerLeftTextUpdates_ = false;
    std::optional<bool> lastSelectActionAvailable_;
    std::string lastHeading_;
    std::optional<bool> lastOtherActionAvailable_;
    double detailTableWidthConstant_ = 0;
    std::string currentWirelessNetworkName_;
    std::string currentWirelessBSSName_;
    std::shared_ptr<void> wirelessNetworkBinding_;

    std::vector<SourceSystemPtr> gridSystems_;
    std::shared_ptr<platform::ui::View> view_;
    std::shared_ptr<platform::ui::StackView> column_;
    std::shared_ptr<platform::ui::ImageView> highlightingView_;
    std::shared_ptr<platform::ui::LayoutConstraint> highlightingViewXPosConstraint_;
    std::shared_ptr<platform::ui::LayoutConstraint> highlightingViewYPosConstraint_;
    std::shared_ptr<platform::ui::LayoutConstraint> highlightingViewWidthConstraint_;
    std::shared_ptr<platform::ui::LayoutConstraint> highlightingViewHeightConstraint_;
    std::weak_ptr<MigrationSourceSystem> shownHighlight_;
    bool gridLifted_ = false;
    // Where the lifted item stood in the grid, in the picker's view.
    platform::ui::Rect liftedFrame_{};
    std::shared_ptr<platform::ui::TextField> instructions_;
    std::shared_ptr<platform::ui::CollectionView> grid_;
    std::shared_ptr<SourceGridDataSource> gridSource_;
    std::shared_ptr<platform::ui::TableView> detailTable_;
    std::shared_ptr<SourceDetailArea> detailArea_;
    std::shared_ptr<SourceDetailDataSource> detailSource_;
    std::shared_ptr<platform::ui::Button> connectOtherButton_;
    std::shared_ptr<platform::ui::StackView> connectOtherRow_;
    std::shared_ptr<platform::ui::TextField> statusLabel_;
    std::shared_ptr<platform::ui::StackView> wirelessRow_;
    std::shared_ptr<platform::ui::TextField> wirelessLabel_;
    std::shared_ptr<platform::ui::Alert> shownAlert_;
    std::shared_ptr<ConnectOtherServerSheet> connectOtherServerSheet_;
    std::shared_ptr<AuthenticatedMountWindowController> authMountWindowController_;
    bool updatingSelection_ = false;
};
