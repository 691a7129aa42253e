#pragma once
// The Wi-Fi pane: the nearby networks of the Wi-Fi model in a table (name,
// a lock for a protected network, the signal as bars that a screen reader
// reads as words). Polls only while visible. Continue hands the selected
// entry to the model; the flow item joins it. The Alternate button offers
// the other network options (not on a side trip).
//
// It also offers three operations that the flow does not call: a nag when
// nothing is selected, a sheet saying the pane cannot go on without the
// internet, and a mandatory-update check on first boot that runs off the
// main thread and may move the pane on when it ends.
//
// Main thread, except the properties the flow item reads.

#include "app/panes/PelwickErrorAlertDictionary.h"
#include "app/panes/PelwickViewController.h"
#include "flow/engine/HXPrimaryType.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Subscription.h"

#include <atomic>
#include <functional>
#include <memory>

namespace platform::ui {
class ScrollView;
class TableView;
}  // namespace platform::ui

class SoftwareUpdateManagerProtocol;

namespace network {

class NetworkingManagerInterface;
class WiFiManagerInterface;

class SelectWiFiController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "SelectWiFiNetwork";
    static constexpr const char* kInterfaceName = "SelectWirelessNetworkView";
    static constexpr const char* kNetworkTable = "SelectWiFi.NetworkTable";

    SelectWiFiController(std::shared_ptr<WiFiManagerInterface> wifiManager,
                         std::shared_ptr<NetworkingManagerInterface> networkManager);
    ~SelectWiFiController() override;
    static std::shared_ptr<SelectWiFiController> make(std::shared_ptr<WiFiManagerInterface> wifiManager,
                                                      std::shared_ptr<NetworkingManagerInterface> networkManager);

    bool lockTableViewSelection() const { return lockTableViewSelection_.load(); }
    void setLockTableViewSelection(bool locked) { lockTableViewSelection_ = locked; }

    // The selected entry; null when none.
    platform::Value selectedNetwork() const;
    bool isSeparatorRowAtIndex(long index) const;
    bool isScanningRowAtIndex(long index) const;
    bool selectedNetworkRequiresPassword() const;
    bool selectedNetworkIsEnterprise() const;
    long numberOfNetworksShown() const;
    std::shared_ptr<platform::ui::TableView> networkListTableView() const { return table_; }

    // Titles the pane again (the machine's country may have changed its
    // wording since it was made); called as the pane is about to show.
    void viewWillAppear();
    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void willBecomeInvisible() override;
    void didBecomeInvisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    bool shouldReturnFromSidetrip() const override { return true; }
    std::optional<std::string> windowLevelApplicationUIString() const override;
    std::optional<bool> allowsApplySettingsErrorAlertToSkipPane() const override;
    void displayApplySettingsErrorWithDictionary(PelwickErrorAlertDictionary dictionary);

    // What the mandatory-update check asks, set by the flow item.
    struct UpdateCheck {
        HXPrimaryType primaryType = HXPrimaryType::Pelwick;
        std::shared_ptr<SoftwareUpdateManagerProtocol> softwareUpdateManager;  // null: no update required
    };
    void setUpdateCheck(UpdateCheck check);

    // A warning sheet asking whether to go on without a network: Continue
    // answers YES, Go Back NO (NO too when the pane has no window).
    void showEmptySelectionNagWithCompletion(std::function<void(bool)> completion);
    // A warning sheet with the networking manager's no-internet texts and
    // buttons (or one Try Again); closing it does nothing more.
    void showUnableToContinue();
    // On first boot, asks on a background queue whether a mandatory update is
    // required (waiting at most 30 seconds), then marks the check completed
    // on the main thread and moves on when that was asked for meanwhile.
    // Other runs mark it completed at once.
    void startMandatoryUpdateCheck();
    bool completedMandatoryUpdateCheck() const { return completedMandatoryUpdateCheck_.load(); }
    bool shouldGoToNextPaneAfterMandatoryUpdateCheck() const {
        return shouldGoToNextPaneAfterMandatoryUpdateCheck_.load();
    }
    void setShouldGoToNextPaneAfterMandatoryUpdateCheck(bool go) { shouldGoToNextPaneAfterMandatoryUpdateCheck_ = go; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    class Rows;
    void reloadRows();
    void setUpAlternateButton();
    void finishMandatoryUpdateCheck();

    std::shared_ptr<WiFiManagerInterface> wifiManager_;
    std::shared_ptr<NetworkingManagerInterface> networkManager_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<platform::ui::TableView> table_;
    std::shared_ptr<platform::ui::ScrollView> scroll_;
    platform::ui::Subscription listChanges_;
    std::atomic<bool> lockTableViewSelection_{false};
    std::atomic<bool> hasSelection_{false};
    bool onSideTrip_ = false;
    UpdateCheck updateCheck_;
    std::atomic<bool> completedMandatoryUpdateCheck_{false};
    std::atomic<bool> shouldGoToNextPaneAfterMandatoryUpdateCheck_{false};
};

}  // namespace network
