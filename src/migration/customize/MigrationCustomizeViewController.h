#pragma once
// The customization page: the body of the migration's Customize pane. For
// the source the hub paired with it sets up the framework's customization
// client (the page is its delegate), builds the source's customization tree
// off the main thread, shows it as an outline with the selected size and
// the free space that remains, collects new passwords for incoming
// administrators, gives incoming standard users one generated password that
// the person is reminded to note down, settles name conflicts and this
// computer's disk-encryption passwords in sheets, and submits the request.
//
// Protocol (main thread, from CustomizeDataController):
//   make(...) -> setupForSystem(system, completion) -> [customizationIsReady]
//   -> viewDidAppear -> pressedSelectButton (the chain of sheets; its end
//   calls the completion, and the host's next press answers yes)
//   -> submitRequest (when the licence was pending) -> release.
// The tree build and all sizing run off the main thread; the sizing's
// reports arrive on the framework's queue and recompute Continue there
// (`acceptActionAvailable` may change on any thread).
//
// The generated password of the standard users is a Secret: it is shown only
// in the password view's instructions and in the reminder, never logged.
// Once the reminder has shown it, that value is the one submitted.

#include "migration/customize/MigrationCustomizeActions.h"
#include "migration/customize/MigrationCustomizePasswordCollectWindowController.h"
#include "migration/customize/ConflictResolutionViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/migration/CustomizationClient.h"
#include "platform/migration/ThisComputer.h"
#include "platform/ui/Property.h"
#include "platform/ui/Subscription.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ManagedMigrationConfigurationProtocol;
class MigrationCustomizeEditViewController;
class FDEManagementViewController;
class CustomizeTreeDataSource;
class CustomizeOutlineView;
class TreeViewDelegate;
class MigrationCustomizePasswordCollectTableDelegate;

namespace platform {
class DelayedCall;
}
namespace platform::ui {
class Alert;
class ImageView;
class OutlineView;
class ProgressIndicator;
class TableView;
class TextField;
class View;
class Window;
}  // namespace platform::ui

// What the page needs besides the host's values; every member has a default.
struct MigrationCustomizeServices {
    // The migration framework's bus (empty: the system bus).
    std::string busAddress;
    // This computer as the framework's target (ThisComputer::load).
    std::function<void(std::function<void(std::shared_ptr<platform::migration::ThisComputer>)>)> loadThisComputer;
    // Bytes a deferred mandatory system update needs; nothing without one.
    std::function<std::optional<std::int64_t>()> deferredUpdateRequiredDiskSpace;
    // Whether a deferred mandatory system update is pending (unset: whether
    // it needs any space).
    std::function<bool()> hasDeferredMandatoryUpdate;
    // Hands an incoming administrator's name and new password to the software
    // update, which installs the deferred update with that account.
    std::function<void(const std::string& name, const platform::Secret& password)> setMigrationAdminCredentials;
    // A strong password of 12 characters (the password assistant's first suggestion).
    std::function<std::optional<platform::Secret>()> suggestPassword;
    // A value of the process environment.
    std::function<std::optional<std::string>(const char* name)> environmentValue;
    MigrationCustomizePasswordCollectWindowController::PolicyCheck passwordPolicy;
    ConflictResolutionViewController::ShortNameCheck shortNameCheck;
    // How long a network source may take to connect, and how often it is asked.
    std::chrono::milliseconds connectionWait = std::chrono::minutes(2);
    std::chrono::milliseconds connectionPoll = std::chrono::seconds(1);
};

class MigrationCustomizeViewController : public MigrationCustomizeActions,
                                         public platform::migration::CustomizationClientDelegate,
                                         public std::enable_shared_from_this<MigrationCustomizeViewController> {
    struct Token {};

public:
    using SpinnerHandler = std::function<void(std::optional<std::string> message, bool show)>;
    using Handler = std::function<void()>;
    using User = std::shared_ptr<platform::migration::IncomingUser>;
    using Node = std::shared_ptr<platform::migration::CustomizationNode>;

    // Source kinds.
    static constexpr std::int64_t kKindNetworkKivo = 10;
    static constexpr std::int64_t kKindWindows = 11;
    // View-mode indexes.
    static constexpr int kViewModeFullList = 1;
    static constexpr int kViewModePreparing = 2;
    static constexpr int kViewModePasswords = 3;

    // Accessibility identifiers of the page's controls.
    static constexpr const char* kPreparingLabel = "Customize Preparing";
    static constexpr const char* kOutline = "Customize Items";
    static constexpr const char* kTransferArrow = "Customize Transfer Arrow";
    static constexpr const char* kSummaryLabel = "Customize Summary";
    static constexpr const char* kSelectedSizeLabel = "Customize Selected Size";
    static constexpr const char* kFreeSpaceLabel = "Customize Free Space";
    static constexpr const char* kAdminInstructions = "Customize Administrator Instructions";
    static constexpr const char* kAdminTable = "Customize Administrators";
    static constexpr const char* kStandardInstructions = "Customize Standard User Instructions";
    static constexpr const char* kStandardTable = "Customize Standard Users";

    static std::shared_ptr<MigrationCustomizeViewController> initWithSpinnerHandler(
        SpinnerHandler spinnerHandler, std::shared_ptr<ManagedMigrationConfigurationProtocol> managedMigrationConfig,
        Handler connectionErrorHandler, MigrationCustomizeServices services = {});
    MigrationCustomizeViewController(Token, SpinnerHandler spinnerHandler,
                                     std::shared_ptr<ManagedMigrationConfigurationProtocol> managedMigrationConfig,
                                     Handler connectionErrorHandler, MigrationCustomizeServices services);
    ~MigrationCustomizeViewController() override;

    // --- For the Customize pane (main thread)
    std::shared_ptr<platform::ui::View> view();
    void setOriginatingApplication(std::uint64_t application) { originatingApplication_ = application; }
    std::uint64_t originatingApplication() const { return originatingApplication_; }
    void setDidApproveLicensingAgreement(bool approved) { didApproveLicensingAgreement_ = approved; }
    bool didApproveLicensingAgreement() const { return didApproveLicensingAgreement_; }
    void setCancelHandler(Handler handler) { cancelHandler_ = std::move(handler); }
    bool hasCancelHandler() const { return static_cast<bool>(cancelHandler_); }
    void setupForSystem(platform::Value system, Handler completionHandler);
    void resetState() { requestReadyToBeSubmitted_ = false; }
    bool pressedSelectButton();
    bool pressedBackButton();
    void submitRequest();
    // The page is shown, or about to be hidden.
    void viewDidAppear();
    void viewWillDisappear();

    // --- State the pane observes (any thread)
    platform::ui::Property<bool> customizationIsReady{false, platform::ui::Affinity::AnyThread};
    platform::ui::Property<bool> acceptActionAvailable{false, platform::ui::Affinity::AnyThread};
    bool collectingPasswords() const { return collectingPasswords_; }
    bool requestReadyToBeSubmitted() const { return requestReadyToBeSubmitted_; }
    int viewModeTabIndex() const;

    // --- The framework's delegate (any thread; moved to the main queue)
    void daemonConnectionLost() override;
    void reconnecting(bool reconnecting) override;

    // --- Space and summary (main thread)
    bool sufficientSpaceToMigrate() const;
    std::string spaceSummaryTextAdvanced();
    // The summary's colour: red when the selection does not fit.
    bool summaryIsShort() const { return !sufficientSpaceToMigrate(); }
    std::string summarySpaceStringWithLocID(const std::string& key) const;
    std::string descriptiveNetSpace() const;
    std::string descriptiveTotalSize() const;
    void updateLowerLeftTextIfNeededWithMessage(std::optional<std::string> message, bool show);

    // --- Passwords and acceptance (main thread)
    bool setupPasswordCollection();
    void updateAcceptActionAvailable();
    std::vector<std::string> getStandardUserNamesWeAreMigrating() const;
    bool hasAtleastOneSecureTokenHoldingAdmin() const;
    void pressedEdit(const Node& sender) override;
    void pressedPasswordButton(const User& sender) override;
    void pressedPromoteToAdminButton(const User& sender) override;
    std::vector<User> adminUserPasswordList() const { return adminUserPasswordList_; }
    std::vector<User> standardUserPasswordList() const { return standardUserPasswordList_; }
    std::string adminUserInstructions() const { return adminUserInstructions_; }
    std::string standardUserInstructions() const { return standardUserInstructions_; }
    bool existingTokenAdmin() const { return existingTokenAdmin_; }
    bool didSetManagedMigrationUserPassword() const { return didSetManagedMigrationUserPassword_; }
    bool windowsUsersNeedLoginToTransfer() const { return windowsUsersNeedLoginToTransfer_; }

    // --- What tests and the pane read
    std::shared_ptr<platform::migration::CustomizationTree> customizeTree() const;
    std::shared_ptr<platform::migration::CustomizationSizing> sizing() const;
    std::shared_ptr<platform::migration::CustomizationClient> customizeClient() const;
    std::shared_ptr<platform::ui::Alert> reconnectAlert() const { return reconnectAlert_; }
    std::shared_ptr<platform::ui::Alert> shownAlert() const { return shownAlert_; }
    // Switches a node of the outline in or out of the transfer (Space on its row).
    void toggleNode(const Node& node);
    // The target the request names when the override applied.
    std::optional<std::string> targetOverride() const;
    // The reminder has shown this password (tests compare it with what was submitted).
    bool reminderShownPassword() const { return reminderShown_; }
    const platform::Secret& generatedStandardUserPassword() const { return generatedStandardUserPassword_; }
    const std::shared_ptr<ConflictResolutionViewController>& conflictSheet() const { return conflictSheet_; }
    const std::shared_ptr<FDEManagementViewController>& fdeSheet() const { return fdeSheet_; }
    const std::shared_ptr<MigrationCustomizePasswordCollectWindowController>& passwordSheet() const {
        return passwordSheet_;
    }
    const std::shared_ptr<MigrationCustomizeEditViewController>& editSheet() const { return editSheet_; }

private:
    // Set-up and build (MigrationCustomizeSetup.cpp)
    void waitForConnection(std::uint64_t generation);
    void connectionWaitExpired(std::uint64_t generation);
    void stopWaitingForConnection();
    void setup(std::uint64_t generation);
    void build(std::uint64_t generation, std::shared_ptr<platform::migration::ThisComputer> computer);
    void setupKivoSystem(const std::shared_ptr<platform::migration::CustomizationTree>& tree,
                         const platform::Value& system,
                         const std::shared_ptr<platform::migration::CustomizationClient>& client);
    void setupWindowsSystem(const std::shared_ptr<platform::migration::CustomizationTree>& tree,
                            const platform::Value& record, const platform::Value& system,
                            const std::shared_ptr<platform::migration::CustomizationClient>& client);
    void setupCommonSystem(const std::shared_ptr<platform::migration::ThisComputer>& computer);
    void handleDeferredMandatoryUpdateProduct();
    void installTree(std::shared_ptr<platform::migration::CustomizationTree> tree,
                     std::shared_ptr<platform::migration::CustomizationSizing> sizing, const platform::Value& system,
                     std::shared_ptr<platform::migration::CustomizationClient> client);
    void observeTree();
    void teardownTree();
    void treeChanged();

    // The chain (MigrationCustomizeSubmission.cpp)
    void remindToNoteDownPasswordForStandardUsers(const std::vector<std::string>& names);
    void proceedToConflictResolution();
    void showDravikManagementIfNeeded();
    void submitAndComplete();
    void submitRequestWithPassword(const platform::Secret& diskPassword);
    std::vector<User> usersMatching(bool (*predicate)(const platform::migration::CustomizationNode&)) const;
    void setStandardUserPasswordInstructionsWithExistingTokenAdmin(bool existingTokenAdmin);
    void generateStandardUserPassword();

    // Alerts (MigrationCustomizeSubmission.cpp)
    void showWindowsUserRelogSheet();
    // Shows the reconnecting alert once the page has a window to show it on.
    void presentReconnectAlert();

    // The view (MigrationCustomizeView.cpp)
    void buildView();
    void refreshView();
    void scheduleRefresh();
    // The list has the keyboard while it shows: the arrows move through its rows.
    void focusList();
    platform::ui::Window* window() const;
    bool isManaged() const;

    SpinnerHandler spinnerHandler_;
    std::shared_ptr<ManagedMigrationConfigurationProtocol> managedMigrationConfig_;
    Handler connectionErrorHandler_;
    Handler completionHandler_;
    Handler cancelHandler_;
    MigrationCustomizeServices services_;

    // Guards the tree's installation and the whole submission.
    mutable std::recursive_mutex lock_;
    platform::Value sourceSystem_;
    platform::Value treeSystem_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<platform::migration::CustomizationClient> customizeClient_;
    std::shared_ptr<platform::migration::CustomizationTree> customizeTree_;
    std::shared_ptr<platform::migration::CustomizationSizing> sizing_;
    std::shared_ptr<platform::migration::ThisComputer> thisComputer_;
    std::optional<std::string> targetOverride_;
    std::vector<platform::ui::Subscription> treeWatches_;
    std::shared_ptr<platform::DelayedCall> connectionPoll_;
    std::shared_ptr<platform::DelayedCall> connectionDeadline_;
    bool connectionWaitExpired_ = false;

    bool collectingPasswords_ = false;
    std::atomic<bool> requestReadyToBeSubmitted_{false};
    bool didApproveLicensingAgreement_ = false;
    std::uint64_t originatingApplication_ = 0;
    std::atomic<bool> didSetManagedMigrationUserPassword_{false};
    std::atomic<bool> existingTokenAdmin_{false};
    std::atomic<bool> windowsUsersNeedLoginToTransfer_{false};
    bool allowLowerLeftTextUpdates_ = false;
    bool visible_ = false;

    std::vector<User> adminUserPasswordList_;
    std::vector<User> standardUserPasswordList_;
    platform::Secret generatedStandardUserPassword_;
    bool reminderShown_ = false;
    std::string adminUserInstructions_;
    std::string standardUserInstructions_;

    std::shared_ptr<platform::ui::Alert> reconnectAlert_;
    bool reconnectAlertPending_ = false;
    std::shared_ptr<platform::ui::Alert> shownAlert_;
    std::shared_ptr<MigrationCustomizeEditViewController> editSheet_;
    std::shared_ptr<ConflictResolutionViewController> conflictSheet_;
    std::shared_ptr<FDEManagementViewController> fdeSheet_;
    std::shared_ptr<MigrationCustomizePasswordCollectWindowController> passwordSheet_;

    // The interface.
    std::shared_ptr<platform::ui::View> view_;
    std::shared_ptr<platform::ui::View> preparingView_;
    std::shared_ptr<platform::ui::View> listView_;
    std::shared_ptr<platform::ui::View> passwordView_;
    std::shared_ptr<platform::ui::TextField> preparingLabel_;
    std::shared_ptr<platform::ui::ImageView> arrow_;
    std::shared_ptr<CustomizeOutlineView> outline_;
    std::shared_ptr<CustomizeTreeDataSource> dataSource_;
    std::shared_ptr<TreeViewDelegate> treeDelegate_;
    std::shared_ptr<platform::ui::TextField> summary_;
    std::shared_ptr<platform::ui::TextField> selectedSize_;
    std::shared_ptr<platform::ui::TextField> freeSpace_;
    std::shared_ptr<platform::ui::TextField> adminInstructionsLabel_;
    std::shared_ptr<platform::ui::TableView> adminTable_;
    std::shared_ptr<platform::ui::TextField> standardInstructionsLabel_;
    std::shared_ptr<platform::ui::TableView> standardTable_;
    std::shared_ptr<MigrationCustomizePasswordCollectTableDelegate> adminRows_;
    std::shared_ptr<MigrationCustomizePasswordCollectTableDelegate> standardRows_;
    std::size_t outlineNodeCount_ = 0;
    std::atomic<bool> refreshQueued_{false};
};
