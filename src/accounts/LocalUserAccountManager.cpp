/*
 * Creates a local user account from the details the setup panes collected, switches to its session
 * and describes the alert to show when a step fails. Setters fill the fields under mutex_;
 * applySettings then drives commitUserAccount, which has the system administration daemon create
 * the user and switch to it, and afterwards waits for the new session's ready notice. Replies on
 * this path are awaited with a bound, so these methods block their thread. createdUser_ and
 * switched_ record how far a run got, which lets a later commit resume. The remaining methods
 * answer questions about existing accounts, password policy and stock pictures.
 */
#include "accounts/LocalUserAccountManager.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "app/system/FrankenDrummetManagerProtocol.h"
#include "flow/engine/HXMiniDrummetLaunchReason.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/PreloginTasksManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/analytics/AnalyticsEventService.h"
#include "platform/build/BuildInfo.h"
#include "platform/directory/PasswordPolicy.h"
#include "platform/directory/DirectoryNode.h"
#include "platform/directory/UserDatabase.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/Sync.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "platform/prefs/Preferences.h"
#include "platform/storage/DiskEncryptionService.h"
#include "platform/ui/Application.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <memory>

#include <unistd.h>

namespace {

constexpr const char* kApplicationDomain = "corvane.Arvenel";
// adminAccountExists passes over every uid below this one, so root (uid 0) never counts as an
// administrator that somebody set up.
constexpr std::uint32_t kFirstRegularUID = 501;
// The enrollment's user-creation type that asks for a standard user.
constexpr int kUserCreationTypeRegularUser = 1;

const char* yesNo(bool value) { return value ? "YES" : "NO"; }

// Works byte by byte, which is enough for the ASCII comparisons made here. The lambda takes
// unsigned char because tolower is undefined for negative values, which a plain char above 127 can
// be.
std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Runs a daemon call and waits, with a bound of the process clock, for its
// reply: a silent daemon ends in the call's failure answer.
template <typename T, typename Call>
T waitForReply(T failure, Call call) {
    // Both the wait and the value live on the heap and are shared with the callback. A reply that
    // comes after the bound has run out then still writes to live memory, not to the stack frame
    // of a call that has returned.
    auto answered = platform::BoundedWait::make(kHXReplyWait);
    auto value = std::make_shared<std::optional<T>>();
    call([answered, value](T reply) {
        // Only a reply that wins the claim stores its value, so a late or second reply cannot
        // change an answer that was already settled. The value is stored before the signal, so the
        // waiter finds it when it wakes.
        if (answered->claim()) *value = std::move(reply);
        answered->signal();
    });
    if (!answered->wait()) return failure;
    return value->value_or(failure);
}

// The default ReadyWait. Blocks until an acceptable ready notice arrives or the bound runs out,
// and tells which of the two happened. A notice from the wrong sender is logged and the wait goes
// on.
bool listenForReady(std::uint32_t uid, std::chrono::seconds bound) {
    auto ready = platform::BoundedWait::make(bound);
    auto& center = platform::ipc::DistributedNotificationCenter::defaultCenter();
    // The handler runs on a global queue because this thread is about to block in wait() and could
    // not run it. It holds ready by shared ownership, so a notice being handled while this
    // function returns still has something valid to signal.
    const auto token = center.addObserverWithSender(
        LocalUserAccountManager::kReadyNotification, platform::DispatchQueue::global(platform::QoS::UserInitiated),
        [ready, uid](const std::string&, std::uint64_t, const platform::ipc::DistributedNotificationCenter::Sender& sender) {
            if (LocalUserAccountManager::acceptsReadyNoticeFrom(sender, uid, platform::fs::isSandbox(), ::getuid())) {
                ready->signal();
                return;
            }
            HXLogFault(fmt::format("Ignoring a ready notice that did not come from user {}", uid));
        });
    HXLog(fmt::format("User Accounts: waiting at most {} seconds for the new session", bound.count()));
    const bool arrived = ready->wait();
    // Taken off on both outcomes; otherwise each attempt would leave one more observer registered
    // for the rest of the process.
    center.removeObserver(token);
    return arrived;
}

}  // namespace

// The wait is a replaceable function: setReadyWait swaps it for another, and an empty one makes
// waitForReady answer false.
LocalUserAccountManager::LocalUserAccountManager()
    : readyWait_([](std::uint32_t uid, std::chrono::seconds bound) { return listenForReady(uid, bound); }) {}

LocalUserAccountManager::~LocalUserAccountManager() { clearSecrets(); }

// MARK: - Collaborators

void LocalUserAccountManager::setCirrantManager(CirrantManagerProtocol* m) {
    // The collaborators are kept as plain pointers that the destructor does not delete, so whoever
    // sets them has to keep them alive while this object may use them. The setup state manager may
    // be null; its users here test for that.
    std::lock_guard lock(mutex_);
    cirrantManager_ = m;
}
void LocalUserAccountManager::setCloudConfigManager(CloudConfigurationManagerProtocol* m) {
    std::lock_guard lock(mutex_);
    cloudConfigManager_ = m;
}
void LocalUserAccountManager::setMigrationStateManager(MigrationStateManagerProtocol* m) {
    std::lock_guard lock(mutex_);
    migrationStateManager_ = m;
}
void LocalUserAccountManager::setSetupStateManager(SetupStateManager* m) {
    std::lock_guard lock(mutex_);
    setupStateManager_ = m;
}
void LocalUserAccountManager::setReadyWait(ReadyWait wait) {
    std::lock_guard lock(mutex_);
    readyWait_ = std::move(wait);
}

// MARK: - Properties

#define LUAM_PROPERTY(Type, getter, setter, member)              \
    Type LocalUserAccountManager::getter() const {               \
        std::lock_guard lock(mutex_);                            \
        return member;                                           \
    }                                                            \
    void LocalUserAccountManager::setter(Type value) {           \
        std::lock_guard lock(mutex_);                            \
        member = std::move(value);                               \
    }

// Each line expands to a getter that returns a copy under mutex_ and a setter that moves its
// argument in under it. Two getters in a row take the lock twice, so their results need not belong
// together. Methods that already hold mutex_ read the members directly instead of calling these.
LUAM_PROPERTY(bool, shouldCreateUser, setShouldCreateUser, shouldCreateUser_)
LUAM_PROPERTY(std::string, userName, setUserName, userName_)
LUAM_PROPERTY(std::string, fullName, setFullName, fullName_)
LUAM_PROPERTY(std::optional<platform::Secret>, password, setPassword, password_)
LUAM_PROPERTY(std::string, hint, setHint, hint_)
LUAM_PROPERTY(std::optional<platform::Secret>, clonedUserPassword, setClonedUserPassword, clonedUserPassword_)
LUAM_PROPERTY(std::optional<platform::Data>, userPictureData, setUserPictureData, userPictureData_)
LUAM_PROPERTY(bool, allowCorvaneIDLocalAccountPasswordReset, setAllowCorvaneIDLocalAccountPasswordReset,
              allowCorvaneIDLocalAccountPasswordReset_)
LUAM_PROPERTY(bool, allowDiskUnlock, setAllowDiskUnlock, allowDiskUnlock_)
LUAM_PROPERTY(std::optional<platform::Secret>, diskUnlockPassword, setDiskUnlockPassword, diskUnlockPassword_)
LUAM_PROPERTY(platform::Value, diskUnlockUser, setDiskUnlockUser, diskUnlockUser_)
LUAM_PROPERTY(bool, isDirwellAccount, setIsDirwellAccount, isDirwellAccount_)
LUAM_PROPERTY(std::string, dwUsername, setDwUsername, dwUsername_)
LUAM_PROPERTY(std::string, dwFullname, setDwFullname, dwFullname_)
LUAM_PROPERTY(std::optional<LocalUserAccountManager::CreatedUser>, createdUser, setCreatedUser, createdUser_)
LUAM_PROPERTY(platform::Value, userChosenInflection, setUserChosenInflection, userChosenInflection_)

#undef LUAM_PROPERTY

std::optional<platform::Data> LocalUserAccountManager::contactsUserPictureData() const {
    std::lock_guard lock(mutex_);
    return contactsUserPictureData_;
}
std::optional<std::string> LocalUserAccountManager::contactsUserPictureSavePathExtension() const {
    std::lock_guard lock(mutex_);
    return contactsUserPictureSavePathExtension_;
}
void LocalUserAccountManager::setContactsUserPicture(std::optional<platform::Data> data,
                                                     std::optional<std::string> savePath) {
    // Picture and path change under one lock, so no reader can see the new picture stored beside
    // the old path within a single locked section.
    std::lock_guard lock(mutex_);
    contactsUserPictureData_ = std::move(data);
    contactsUserPictureSavePathExtension_ = std::move(savePath);
}
std::optional<platform::Data> LocalUserAccountManager::faceletData() const {
    std::lock_guard lock(mutex_);
    return faceletData_;
}
std::optional<std::string> LocalUserAccountManager::faceletSavePathExtension() const {
    std::lock_guard lock(mutex_);
    return faceletSavePathExtension_;
}
void LocalUserAccountManager::setFacelet(std::optional<platform::Data> data, std::optional<std::string> savePath) {
    std::lock_guard lock(mutex_);
    faceletData_ = std::move(data);
    faceletSavePathExtension_ = std::move(savePath);
}

void LocalUserAccountManager::clearSecrets() {
    // Only the three secrets go; names, hint and pictures stay. The destructor calls this too.
    std::lock_guard lock(mutex_);
    // Secret wipes its bytes when it goes away.
    password_.reset();
    clonedUserPassword_.reset();
    diskUnlockPassword_.reset();
}

// MARK: - The user-creation dictionary

platform::ipc::SecretDictionary LocalUserAccountManager::userCreationDictionary() const {
    // Asked before taking the lock: the first question may wait for the cloud's family service.
    CirrantManagerProtocol* cirrant = nullptr;
    {
        std::lock_guard lock(mutex_);
        cirrant = cirrantManager_;
    }
    // isParentallyControlled is asked only when there is a cloud-account manager and its sign-in
    // was not aborted. Without one, or after an abort, the account counts as not parentally
    // controlled.
    const bool parentallyControlled = cirrant && !cirrant->abortSetup() && cirrant->isParentallyControlled();
    std::lock_guard lock(mutex_);
    platform::ipc::SecretDictionary info;
    // Empty fields are left out altogether, so the receiver sees a missing key and not an empty
    // string. Passwords go in through setSecret and not as ordinary values.
    if (!userName_.empty()) info.setValue("kUserName", platform::Value(userName_));
    if (!fullName_.empty()) info.setValue("kUserFullName", platform::Value(fullName_));
    if (!hint_.empty()) info.setValue("kHint", platform::Value(hint_));
    if (userPictureData_ && !userPictureData_->empty()) info.setValue("kUserPictureData", platform::Value(*userPictureData_));
    if (password_) info.setSecret("kPassword", *password_);
    if (clonedUserPassword_) info.setSecret("kClonedUserPassword", *clonedUserPassword_);

    // Without a cloud-account manager there is no cloud sign-in to carry over.
    const bool aborted = !cirrantManager_ || cirrantManager_->abortSetup();
    // The enrollment's wish comes first: if it asks for a regular user, kAdministrator is false
    // whatever else holds. Otherwise only a live cloud sign-in with parental control makes it
    // false. So an aborted sign-in gives true, a live one without parental control gives true, and
    // a live one with it gives false.
    const bool regularUserRequested =
        HXNeighbourDefaults::userCreationType(cloudConfigManager_) == kUserCreationTypeRegularUser;
    info.setValue("kAdministrator", platform::Value(!regularUserRequested && (aborted || !parentallyControlled)));
    info.setValue("kDW", platform::Value(isDirwellAccount_));
    if (isDirwellAccount_) info.setValue("kDWUsername", platform::Value(dwUsername_));
    // The unlock user's UUID is sent only along with a non-empty disk password, and only if
    // diskUnlockUser_ is a dictionary that holds one. A missing UUID still lets the password
    // through.
    if (diskUnlockPassword_ && !diskUnlockPassword_->empty()) {
        info.setSecret("kDiskPassword", *diskUnlockPassword_);
        if (const auto* entries = diskUnlockUser_.dictionaryValue()) {
            if (auto it = entries->find("UUID"); it != entries->end()) info.setValue("kDiskUserUUID", it->second);
        }
    }
    // When aborted is false, cirrantManager_ is known to be set, which is why it is used here
    // without another null test.
    if (!aborted) {
        info.setValue("kCorvaneIDResetsPassword", platform::Value(allowCorvaneIDLocalAccountPasswordReset_));
        if (auto name = cirrantManager_->username()) info.setValue("kCirrantUsername", platform::Value(*name));
        if (auto secret = cirrantManager_->password()) info.setSecret("kCirrantPassword", *secret);
        info.setValue("kCirrantParentallyControlled", platform::Value(parentallyControlled));
    }
    return info;
}

// MARK: - Applying

bool LocalUserAccountManager::shouldSkipApplyingDWSettings() const {
    // Short name, full name and password are all required. With one of them missing there is no
    // account to make, and applySettings reports success without doing anything, so true from it
    // does not prove that a user exists.
    std::lock_guard lock(mutex_);
    return userName_.empty() || fullName_.empty() || !password_;
}

// Both conditions must hold: the person opted in to migrate and the enrollment calls for a managed
// migration. If only one does, the ordinary path with the fast user switch is taken.
bool LocalUserAccountManager::isInManagedMigrationFlow() const {
    std::lock_guard lock(mutex_);
    return HXNeighbourDefaults::didUserOptInToMigrateFromKivo(migrationStateManager_) &&
           HXNeighbourDefaults::shouldDoManagedMigration(cloudConfigManager_);
}

void LocalUserAccountManager::setPreventQuitting(bool prevent) const {
    SetupStateManager* state = nullptr;
    {
        std::lock_guard lock(mutex_);
        state = setupStateManager_;
    }
    // The delegate's flag is atomic: it is set from this thread, without a
    // hop to the main thread that a quit request may be holding.
    HXNeighbourDefaults::setPreventQuitting(state ? state->appDelegate() : nullptr, prevent);
}

// Returns true when the account was made or nothing was asked for; on false, error holds the alert
// to show. A run that gets past the first check sends one result event: success, failedTransition
// or failedCreation from here, or failedSetupLaunch from preparePelwickForQuitting.
bool LocalUserAccountManager::applySettings(PelwickErrorAlertDictionary& error) {
    HXLog("User Accounts: applying settings");
    if (shouldSkipApplyingDWSettings()) return true;

    // Cleared first, so that the choice of alert below cannot be made from the failure of an
    // earlier attempt.
    lastCreateUserFailure_ = HXSACreateUserFailure::None;
    // No quit request is honoured while the account is made.
    setPreventQuitting(true);
    // Type 1 always yields a dictionary, so the result can be dereferenced without a test. It
    // serves both cases in which the account exists but the new session was not reached.
    auto transitionFailure = *transitionFailureErrorDictionaryWithType(1);
    if (commitUserAccount()) {
        setPreventQuitting(false);
        // A managed migration makes no switch, so no new session would send the ready notice and
        // waiting for it would only use up the bound.
        if (!isInManagedMigrationFlow()) {
            const bool prepared = preparePelwickForQuitting();
            HXLog(fmt::format("User Accounts: prepped pelwick for quitting: {}", yesNo(prepared)));
            if (!prepared) {
                error = std::move(transitionFailure);
                return false;
            }
        }
        sendCreationEvent("success");
        return true;
    }

    // Tells a failed creation from a failed switch by asking the directory for the short name.
    // This has to happen before userName_ is cleared below, because an empty name is always
    // answered with false.
    if (userExistsWithShortName(userName(), false)) {
        // The account exists: the alert's only way out is the login window.
        sendCreationEvent("failedTransition");
        error = std::move(transitionFailure);
        return false;
    }
    const bool directory = isDirwellAccount();
    {
        // With name and password gone, calling applySettings again does nothing until the pane has
        // supplied new ones. The full name is cleared with them, while hint and picture are kept.
        std::lock_guard lock(mutex_);
        password_.reset();
        fullName_.clear();
        userName_.clear();
        // Nothing was made: the account panes must be offered again.
        shouldCreateUser_ = false;
    }
    // Nothing is being made any more, and the person is back on the pane:
    // a quit must work again.
    setPreventQuitting(false);
    sendCreationEvent("failedCreation");
    PelwickErrorAlertDictionary failure;
    // The taken home folder has its own text for local accounts only. A directory account gets the
    // general DW_ACCOUNT texts whatever the daemon gave as the reason.
    if (!directory && lastCreateUserFailure() == HXSACreateUserFailure::HomeFolderTaken) {
        // Trying again cannot help: the person is told to choose another name.
        failure.title = PelwickStrings::localizedOrEmpty("CREATE_USER_ACCOUNT_HOME_FOLDER_TAKEN_TITLE");
        failure.body = PelwickStrings::localizedOrEmpty("CREATE_USER_ACCOUNT_HOME_FOLDER_TAKEN_MESSAGE");
        failure.buttons = std::vector<std::string>{PelwickStrings::localizedOrEmpty("GO_BACK_BUTTON")};
        error = std::move(failure);
        return false;
    }
    failure.title = PelwickStrings::localizedOrEmpty(directory ? "DW_ACCOUNT_FAIL_TITLE" : "CREATE_USER_ACCOUNT_FAIL_TITLE");
    failure.body =
        PelwickStrings::localizedOrEmpty(directory ? "DW_ACCOUNT_FAIL_MESSAGE" : "CREATE_USER_ACCOUNT_FAIL_MESSAGE");
    error = std::move(failure);
    return false;
}

// Can be called again after a failure. With no created user it creates one and goes on; with a
// user but no switch it skips creation and retries the switch; with both done it returns true at
// once. For example, if creation gives uid 502 and the switch fails, the next call goes straight
// to switching to 502.
bool LocalUserAccountManager::commitUserAccount() {
    HXLog("User Accounts: Commiting account");
    if (!createdUser()) {
        const auto info = userCreationDictionary();
        HXLog("User Accounts: Will create user account");
        const bool created = createUser(info);
        HXLog(fmt::format("User Accounts: User creation was {}", created ? "successful" : "unsuccessful"));
        if (!created) return false;
    } else if (switched_.load()) {
        // A second commit never creates a second user.
        return true;
    }

    const bool managedMigration = isInManagedMigrationFlow();
    if (managedMigration) {
        HXLog("User Accounts: Skipping fast user switch as we are in a managed migration flow");
    } else if (!switchToCreatedUser(false)) {
        // The user exists; a later commit retries only the switch.
        return false;
    }
    // Also set in a managed migration, where no switch took place, so here it means that the
    // commit has passed this stage. It keeps the steps below from running a second time.
    switched_ = true;
    finishCloudConfigurationIfManaged();

    // The placeholder is removed only after the new account exists, and only when disk unlock was
    // allowed and an unlock user was recorded.
    if (allowDiskUnlock() && !diskUnlockUser().isNull()) removeDiskUnlockUser();
    if (!managedMigration) runPreUserSwitchTasks();
    return createdUser().has_value();
}

// Blocks until the daemon answers or the bound runs out. On success createdUser_ is set; on
// failure lastCreateUserFailure_ holds the reason that applySettings turns into an alert.
bool LocalUserAccountManager::createUser(const platform::ipc::SecretDictionary& info) {
    SetupStateManager* state = nullptr;
    {
        std::lock_guard lock(mutex_);
        state = setupStateManager_;
    }
    auto daemon = state ? state->systemAdministration() : nullptr;
    // Stands until the daemon has answered, so a missing daemon reads as a general failure.
    lastCreateUserFailure_ = HXSACreateUserFailure::Other;
    if (!daemon) return false;
    using Answer = std::pair<std::uint32_t, HXSACreateUserFailure>;
    // The daemon reports two values, while waitForReply carries one, so they travel as a pair. The
    // inner callback copies reply, because it may run after this call has given up waiting.
    const auto [uid, failure] = waitForReply<Answer>({0, HXSACreateUserFailure::Other}, [&](auto reply) {
        daemon->createUserWithInfoGivingFailure(
            info, [reply](std::uint32_t value, HXSACreateUserFailure why) { reply(Answer{value, why}); });
    });
    lastCreateUserFailure_ = uid == 0 ? failure : HXSACreateUserFailure::None;
    // Uid 0 is the failure mark, since a newly created account is never root. In that case the
    // daemon's reason is kept; with any other uid the reason is reset to None.
    if (uid == 0) return false;
    // The record is read back so that the created user is one the directory knows.
    if (!platform::directory::UserDatabase::userWithUID(uid)) return false;
    setCreatedUser(CreatedUser{uid});
    return true;
}

// Needs a created user and a daemon; without either it returns false before anything is sent. No
// answer within the bound counts as a switch that did not happen.
bool LocalUserAccountManager::switchToCreatedUser(bool demoUser) {
    const auto user = createdUser();
    const auto secret = password();
    SetupStateManager* state = nullptr;
    {
        std::lock_guard lock(mutex_);
        state = setupStateManager_;
    }
    auto daemon = state ? state->systemAdministration() : nullptr;
    if (!user || !daemon) return false;
    HXLog(fmt::format("User Accounts: Will fast user switch to user: {} [demo: {}]", user->userID, yesNo(demoUser)));
    // A missing password is sent as an empty Secret. performFastUserSwitch refuses that case
    // beforehand, while commitUserAccount leaves the decision to the daemon.
    const platform::Secret passwordToSend = secret ? *secret : platform::Secret();
    const bool switched = waitForReply<bool>(false, [&](auto reply) {
        daemon->performFastUserSwitchToLocallyCreatedUserWithUID(user->userID, passwordToSend, demoUser,
                                                                 [reply](bool value) { reply(value); });
    });
    HXLog(fmt::format("User Accounts: fast user switch returned {}", yesNo(switched)));
    return switched;
}

void LocalUserAccountManager::removeDiskUnlockUser() {
    // The daemon made the new account an unlock user when it created it; the
    // placeholder user goes now. A failure, or no answer within the bound, is
    // only logged: the account exists either way, and the daemon never takes
    // the disk's last unlock user off.
    const platform::Value user = diskUnlockUser();
    const platform::Value* uuid = user.find("UUID");
    const auto password = diskUnlockPassword();
    // Both the UUID, as a string, and the password are needed for the removal. Giving up here does
    // not fail the commit, because this method reports nothing to its caller.
    if (!uuid || !uuid->stringValue() || !password) {
        HXLog("User Accounts: the fde disk user has no UUID or password, not removed");
        return;
    }
    HXLog(fmt::format("User Accounts: removing fde disk user: {}", *uuid->stringValue()));
    // This wait has its own bound, separate from the one for daemon replies. The result is shared
    // and atomic because the callback may still run after this function has returned.
    auto answered = platform::BoundedWait::make(kDiskUserRemovalBound);
    auto removed = std::make_shared<std::atomic<bool>>(false);
    platform::storage::DiskEncryptionService::shared().removeDiskUser(
        *uuid->stringValue(), *password, [answered, removed](bool done) {
            if (answered->claim()) *removed = done;
            answered->signal();
        });
    // A timeout is logged apart from a refusal: without an answer it is unknown whether the user
    // was removed.
    if (!answered->wait()) {
        HXLog("User Accounts: removing fde disk user did not finish in time");
        return;
    }
    HXLog(removed->load() ? "User Accounts: removing fde disk user succeeded"
                          : "User Accounts: removing fde disk user failed");
}

// Both callers get here after switchToCreatedUser has returned true. The prelogin tasks are
// started first, then the per-user record is handed to the agent. Whether it was written is only
// logged, so a failure here does not undo the switch or fail the commit.
void LocalUserAccountManager::runPreUserSwitchTasks() {
    HXLog("User Accounts: Running PreUserSwitchTasks");
    SetupStateManager* state = nullptr;
    {
        std::lock_guard lock(mutex_);
        state = setupStateManager_;
    }
    auto agent = state ? state->hxuseragent() : nullptr;
    // Without the agent nobody can take the record, and the prelogin tasks are skipped as well.
    // Past this point state cannot be null, because the agent was obtained from it.
    if (!agent) {
        HXLogFault("ERROR: no hxuseragent!");
        return;
    }
    if (auto tasks = state->preloginTasksManager()) tasks->runPreUserSwitchTasks();
    const auto record = recordForSwitchedUser();
    const bool wrote = waitForReply<bool>(
        false, [&](auto reply) { agent->writeHXPerUserState(record, [reply](bool value) { reply(value); }); });
    HXLog(fmt::format("Wrote per user state with success: {}", wrote ? 1 : 0));
}

// Builds a second HXPerUserState from the current one's dictionary and sets the launch reason on
// that, so the new session learns why it was started while this process keeps its own state
// object.
platform::Value LocalUserAccountManager::recordForSwitchedUser() {
    HXPerUserState handed(HXPerUserState::currentPerUserState().dictionaryRepresentation());
    handed.setMiniDrummetLaunchReason(static_cast<std::uint64_t>(HXMiniDrummetLaunchReason::PostUserSessionChange));
    return handed.dictionaryRepresentation();
}

bool LocalUserAccountManager::acceptsReadyNoticeFrom(const platform::ipc::DistributedNotificationCenter::Sender& sender,
                                                     std::uint32_t createdUid, bool sandbox, std::uint32_t ownUid) {
    // Takes a notice only from a known uid and never from this process itself, not even in a
    // sandbox. With created uid 502, a sender with uid 502 is accepted. A sender with uid 501 is
    // refused, unless this is a sandbox that itself runs as 501.
    if (!sender.uid || sender.isSelf) return false;
    if (*sender.uid == createdUid) return true;
    // A sandbox runs every process as the one user who started it.
    return sandbox && *sender.uid == ownUid;
}

bool LocalUserAccountManager::waitForReady() {
    ReadyWait wait;
    {
        // The function is copied out and called without the lock. It may block for as long as
        // kReadyBound, and holding mutex_ meanwhile would stall every getter and setter.
        std::lock_guard lock(mutex_);
        wait = readyWait_;
    }
    const auto user = createdUser();
    return wait && user && wait(user->userID, kReadyBound);
}

void LocalUserAccountManager::allowQuittingAfterCreation() {
    SetupStateManager* state = nullptr;
    {
        std::lock_guard lock(mutex_);
        state = setupStateManager_;
    }
    // The kind of quit is recorded before quitting is permitted, so that whoever sees the
    // permission can already see what sort of quit it is. The failure alert's handler sets the two
    // in the same order.
    if (auto lifecycle = state ? state->drummetManager() : nullptr) {
        lifecycle->setIsQuittingPostUserAccountCreation(true);
        lifecycle->setOkToQuit(true);
    }
}

// Quitting is permitted only once the new session has reported that it is ready. On false the
// failedSetupLaunch event has already been sent, so the caller must not send a result of its own.
bool LocalUserAccountManager::preparePelwickForQuitting() {
    HXLog("User Accounts: Preparing pelwick for quitting");
    const bool ready = waitForReady();
    if (!ready) {
        HXLogFault("Setup failed to launch after user creation");
        sendCreationEvent("failedSetupLaunch");
        HXLogFault("User Accounts: Failed to prepare pelwick for quitting");
        return false;
    }
    allowQuittingAfterCreation();
    return true;
}

void LocalUserAccountManager::finishCloudConfigurationIfManaged() {
    CloudConfigurationManagerProtocol* configuration = nullptr;
    {
        std::lock_guard lock(mutex_);
        configuration = cloudConfigManager_;
    }
    // Does nothing unless there is a created user and a managed configuration. The enrollment
    // client wants the directory's UUID, not the uid, so the record is looked up first. The
    // callback keeps copies of name and UUID because the record is gone by the time it runs.
    const auto user = createdUser();
    if (!configuration || !user || !configuration->isManaged()) return;
    const auto record = platform::directory::UserDatabase::userWithUID(user->userID);
    if (!record || record->uuid.empty()) {
        HXLog(fmt::format("User Accounts: failed to fetch UUID for user '{}'", record ? record->shortName : std::to_string(user->userID)));
        return;
    }
    // Not awaited: the enrollment client records the account on its own time.
    configuration->finishCloudConfigurationForUserWithUUID(
        record->uuid, [name = record->shortName, uuid = record->uuid](std::optional<platform::Error> error) {
            if (error)
                HXLog(fmt::format("User Accounts: finishCloudConfiguration failed for user '{}' ({}): {}", name,
                                  HXSafeErrorString(error), uuid));
        });
}

// Switches to a user that an earlier commit created, as after a managed migration that left the
// switch out. It needs both createdUser_ and the password to be still held. True means that the
// switch was made; a missing ready notice shows only in the log and the event.
bool LocalUserAccountManager::performFastUserSwitch() {
    HXLog("User Accounts: Performing fast user switch");
    if (!createdUser()) {
        HXLogFault("User Accounts: fast user switch failed as we have no locally created user");
        return false;
    }
    if (!password()) {
        HXLogFault("User Accounts: fast user switch failed as we have no password for locally created user");
        return false;
    }
    if (!switchToCreatedUser(false)) return false;
    switched_ = true;
    runPreUserSwitchTasks();
    preparePelwickForQuitting();
    return true;
}

std::optional<PelwickErrorAlertDictionary> LocalUserAccountManager::transitionFailureErrorDictionaryWithType(
    int type) const {
    // Type 1 describes a failed transition after creation and type 0 a failed switch in the
    // managed migration flow. Other types have no text and give nullopt.
    if (type != 0 && type != 1) return std::nullopt;
    const bool directory = isDirwellAccount();
    PelwickErrorAlertDictionary dictionary;
    if (type == 1) {
        dictionary.title = PelwickStrings::localizedOrEmpty(directory ? "DW_ACCOUNT_FAIL_TITLE"
                                                                      : "CREATE_USER_ACCOUNT_TRANSITION_FAIL_TITLE");
        dictionary.body = PelwickStrings::localizedOrEmpty(directory ? "DW_ACCOUNT_FAIL_MESSAGE"
                                                                     : "CREATE_USER_ACCOUNT_TRANSITION_FAIL_MESSAGE");
    } else {
        dictionary.title = PelwickStrings::localizedOrEmpty("FAST_USER_SWITCH_FAILED_IN_MANAGED_MIGRATION_FLOW_ALERT_TITLE");
        dictionary.body = PelwickStrings::localizedOrEmpty("FAST_USER_SWITCH_FAILED_IN_MANAGED_MIGRATION_FLOW_ALERT_MESSAGE");
    }
    dictionary.buttons = std::vector<std::string>{PelwickStrings::localizedOrEmpty("LOG_IN_BUTTON")};
    SetupStateManager* state = nullptr;
    {
        std::lock_guard lock(mutex_);
        state = setupStateManager_;
    }
    // Captures the state manager and not this object, so the alert may outlive the account manager
    // but not the state manager. The quit is permitted before terminate is called, since a
    // termination asked for earlier could still be turned down.
    dictionary.completionHandler = [state](long, std::function<void()>) {
        HXLog("User creation succeeded but transition failed, exiting to login window");
        if (auto lifecycle = state ? state->drummetManager() : nullptr) {
            lifecycle->setIsQuittingPostUserAccountCreation(true);
            lifecycle->setOkToQuit(true);
        }
        // The alert's handler may be called on another thread, while terminating the application
        // is main-thread work.
        platform::onMainThread([] {
            if (auto* app = platform::ui::Application::current()) app->terminate();
        });
    };
    return dictionary;
}

void LocalUserAccountManager::sendCreationEvent(const char* result) const {
    platform::Dictionary payload{{"creationResult", platform::Value(result)},
                                 {"accountType", platform::Value(isDirwellAccount() ? "dirwell" : "localAdmin")}};
    platform::analytics::AnalyticsEventService::send(kAccountCreationEvent, platform::Value(std::move(payload)));
}

// MARK: - Questions of the panes

bool LocalUserAccountManager::userExistsWithShortName(std::string_view shortName, bool, std::string* outFullname) const {
    // An empty name never matches, so a blank field is not reported as taken. outFullname is
    // optional and is written only when a user was found. The unnamed bool has no effect.
    if (shortName.empty()) return false;
    // The stand-in directory has only the local node.
    auto user = platform::directory::UserDatabase::userWithShortName(shortName);
    if (!user) return false;
    if (outFullname) *outFullname = user->fullName;
    return true;
}

bool LocalUserAccountManager::userExistsWithFullName(std::string_view fullName, bool, std::string* outShortName) const {
    if (fullName.empty()) return false;
    auto user = platform::directory::UserDatabase::userWithFullName(fullName);
    if (!user) return false;
    if (outShortName) *outShortName = user->shortName;
    return true;
}

bool LocalUserAccountManager::validatePassword(const platform::Secret& password, std::string_view shortName,
                                               bool) const {
    // The verifiers are root's: the directory (the daemon) checks, with its
    // back-off of wrong tries. The stand-in directory has only the local node.
    if (shortName.empty()) return false;
    // A node that cannot be opened counts as a password that did not match, so false does not
    // always mean a wrong password.
    auto node = platform::directory::DirectoryNode::open(platform::directory::DirectoryNode::kLocalNodeName);
    return node && node->verifyPassword(std::string(shortName), password);
}

// Compares without regard to case, so Guest and GUEST are reserved too, while guest1 is not.
bool LocalUserAccountManager::nameIsReserved(std::string_view name) { return lowercased(name) == "guest"; }

bool LocalUserAccountManager::adminAccountExists() const { return adminAccountExists(nullptr, nullptr); }

// Reports the first administrator in the order the directory lists its users, and fills the two
// optional outputs from it. On false they are left as they were. False is also the answer when the
// user list could not be read.
bool LocalUserAccountManager::adminAccountExists(std::string* outShortName, std::string* outFullName) {
    const auto users = platform::directory::UserDatabase::users();
    if (!users) return false;
    std::vector<std::string> ignored;
    // Hiding administrators is a debugging aid: on a customer build a
    // preference must never let setup create a second administrator.
    const bool internalBuild = platform::BuildInfo::hasInternalContent(kApplicationDomain);
    if (auto list = internalBuild ? platform::Preferences(kApplicationDomain).arrayValue("DebugIgnoreUsers")
                                  : std::nullopt) {
        for (const auto& entry : *list)
            if (auto name = entry.stringValue()) ignored.push_back(*name);
    }
    // The uid test comes first, so system accounts are passed over before the ignore list or the
    // administrator flag is looked at.
    for (const auto& user : *users) {
        if (user.uid < kFirstRegularUID) continue;
        if (std::find(ignored.begin(), ignored.end(), user.shortName) != ignored.end()) {
            HXLog(fmt::format("Debug: Ignoring user {} per DebugIgnoreUsers", user.shortName));
            continue;
        }
        if (!user.administrator) continue;
        if (outShortName) *outShortName = user.shortName;
        if (outFullName) *outFullName = user.fullName;
        return true;
    }
    return false;
}

// MARK: - Password policy

void LocalUserAccountManager::preparePasswordPolicyWithCompletion(std::function<void()> completion) {
    // Saves the machine's policy and then relaxes it, so that resetPasswordPolicyWithCompletion
    // can give it back later. The first call reads, saves and relaxes; later calls only relax. The
    // completion is also called when there is no daemon or when relaxing failed, so it is no proof
    // that the policy changed.
    SetupStateManager* state = nullptr;
    {
        std::lock_guard lock(mutex_);
        state = setupStateManager_;
    }
    auto daemon = state ? state->systemAdministration() : nullptr;
    if (!daemon) {
        if (completion) completion();
        return;
    }
    // Takes the connection as an argument and does not capture it, because the callback below must
    // not hold a strong reference.
    auto relax = [completion](HXSAConnectionProtocol& daemon) {
        daemon.setPasswordPolicy(1, [completion](bool success) {
            HXLog(fmt::format("Create User: {} set no empty password policy.", success ? "Successfully" : "Failed to"));
            if (completion) completion();
        });
    };
    {
        // The machine's own policy is read once per run: once relaxed, a
        // second read would save the relaxed policy as the one to give back.
        std::lock_guard lock(mutex_);
        if (passwordPolicyAsked_) {
            relax(*daemon);
            return;
        }
        // Set under the lock before the read is sent, not when it is answered. Two calls close
        // together therefore cannot both ask, and the second cannot save a policy that the first
        // has already relaxed.
        passwordPolicyAsked_ = true;
    }
    // The connection may keep this callback until the reply comes. A strong reference inside it
    // would then keep the connection alive through itself. The callback also uses this, so the
    // manager has to live until the reply has arrived.
    std::weak_ptr<HXSAConnectionProtocol> weakDaemon = daemon;
    daemon->passwordPolicyWithCompletion([this, weakDaemon, completion, relax](platform::Value policy) {
        {
            std::lock_guard lock(mutex_);
            // An answer that is not a dictionary leaves passwordPolicyDict_ untouched, and the
            // later reset then falls back to the default policy.
            didRetrievePasswordPolicy_ = policy.dictionaryValue() != nullptr;
            if (didRetrievePasswordPolicy_) passwordPolicyDict_ = policy;
        }
        auto daemon = weakDaemon.lock();
        // The connection is gone, so nothing can be relaxed, but the caller is still told that it
        // may go on.
        if (!daemon) {
            if (completion) completion();
            return;
        }
        relax(*daemon);
    });
}

void LocalUserAccountManager::resetPasswordPolicyWithCompletion(std::function<void()> completion) {
    SetupStateManager* state = nullptr;
    platform::Value held;
    bool retrieved = false;
    {
        // The saved policy and its flag are copied under one lock, so they belong together, and
        // the daemon is called after the lock is released.
        std::lock_guard lock(mutex_);
        state = setupStateManager_;
        held = passwordPolicyDict_;
        retrieved = didRetrievePasswordPolicy_;
    }
    auto daemon = state ? state->systemAdministration() : nullptr;
    if (!daemon || (held.isNull() && retrieved)) {
        if (completion) completion();
        return;
    }
    // Gives the saved dictionary back if there is one; otherwise the daemon is asked for its
    // default. The completion is called in both cases, whether or not the daemon succeeded.
    if (!held.isNull()) {
        daemon->setPasswordPolicyDictionary(held, [completion](bool success) {
            HXLog(fmt::format("Create User: {} reset password policy to previous value.",
                              success ? "Successfully" : "Failed to"));
            if (completion) completion();
        });
        return;
    }
    daemon->setPasswordPolicy(0, [completion](bool success) {
        HXLog(fmt::format("Create User: {} reset password policy to default.", success ? "Successfully" : "Failed to"));
        if (completion) completion();
    });
}

// A minimum of 0 means that the global policy text names no usable length, not that the policy
// could not be read.
unsigned LocalUserAccountManager::getGlobalPasswordLengthPolicy() {
    return minimumLengthFromPolicyText(platform::directory::PasswordPolicy::globalPolicyText());
}

// Reads the number after the first minChars= up to the next white space. From "minChars=8 other=1"
// the rest is "8 other=1", which is cut to "8" and gives 8. Without the key the result is 0.
unsigned LocalUserAccountManager::minimumLengthFromPolicyText(std::string_view text) {
    constexpr std::string_view kKey = "minChars=";
    const auto at = text.find(kKey);
    if (at == std::string_view::npos) return 0;
    auto rest = text.substr(at + kKey.size());
    const auto end = std::find_if(rest.begin(), rest.end(), [](unsigned char c) { return std::isspace(c); });
    rest = rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // The whole word must be a number that fits. "8x" stops before the x, an empty word has no
    // digits, "-4" is not accepted for an unsigned, and a number too large for it gives a range
    // error; all of them end as 0.
    if (ec != std::errc() || ptr != rest.data() + rest.size()) return 0;
    return value;
}

std::optional<platform::Error> LocalUserAccountManager::passwordContentCheck(const platform::Secret& password,
                                                                             std::string_view userName) {
    return platform::directory::PasswordPolicy::contentCheck(password, userName);
}

// MARK: - Stock pictures

namespace {

// Goes by file type and extension alone, without regard to case, so .JPG passes. An entry whose
// type cannot be read is passed over without throwing.
bool isReadableImage(const std::filesystem::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec)) return false;
    const std::string extension = lowercased(entry.path().extension().string());
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png";
}

// Grows by 10 on every pick, so two picks in the same second differ.
std::atomic<long long> pictureCounter{0};

}  // namespace

std::vector<std::filesystem::path> LocalUserAccountManager::stockUserPicturePaths(const std::filesystem::path& folder) {
    // The error code keeps the walk from throwing. A missing folder sets it at the start and gives
    // an empty list; an error further on ends the walk and keeps the pictures found so far.
    std::error_code ec;
    std::vector<std::filesystem::path> images;
    for (auto it = std::filesystem::recursive_directory_iterator(platform::fs::underRoot(folder.string()), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (isReadableImage(*it)) images.push_back(it->path());
    }
    // File-system order differs between machines; sorting keeps a pick reproducible for a seed.
    std::sort(images.begin(), images.end());
    return images;
}

// Gives an index below count, or 0 when count is 0, so callers must rule out an empty list before
// using it. With 7 pictures, a clock at 1000 and a counter at 0, the seed is 1000 and the index 6;
// a second pick in that second has seed 1010 and index 2.
std::size_t LocalUserAccountManager::pickUserPictureIndex(std::size_t count) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    // fetch_add returns the value before the addition, so the first pick uses the plain time.
    // Being atomic, it gives picks on different threads different counter values.
    const long long seed = seconds + pictureCounter.fetch_add(10);
    return count == 0 ? 0 : static_cast<std::size_t>(seed < 0 ? -seed : seed) % count;
}

std::optional<std::filesystem::path> LocalUserAccountManager::pickUserPicturePath() {
    const auto images = stockUserPicturePaths();
    // Needed before the indexing below: for an empty list pickUserPictureIndex returns 0, which
    // would be out of range.
    if (images.empty()) return std::nullopt;
    return images[pickUserPictureIndex(images.size())];
}

// Empty when there are no stock pictures, and also when the one picked does not yield JPEG data;
// no second pick is tried.
std::optional<platform::Data> LocalUserAccountManager::randomUserPictureData() {
    const auto path = pickUserPicturePath();
    if (!path) return std::nullopt;
    return userPictureDataAtPath(*path);
}

std::optional<platform::Data> LocalUserAccountManager::userPictureDataAtPath(const std::filesystem::path& picture) {
    const auto* path = &picture;
    const auto bytes = platform::fs::readFile(*path);
    // A JPEG file starts with the bytes FF D8. The size is tested before the bytes are read, so a
    // missing or very short file is refused without reading past its end. The casts matter where
    // char is signed: there the byte FF would be -1 and never equal 0xFF.
    const bool jpeg = bytes && bytes->size() > 3 && static_cast<unsigned char>((*bytes)[0]) == 0xFF &&
                      static_cast<unsigned char>((*bytes)[1]) == 0xD8;
    if (!jpeg) {
        HXLog(fmt::format("could not create JPEGRepresentationOfFile:{}", path->string()));
        return std::nullopt;
    }
    return platform::Data(bytes->begin(), bytes->end());
}
