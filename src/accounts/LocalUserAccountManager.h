#pragma once
// The first account of a first-boot setup: the record the account panes fill,
// and the only component that turns it into a real user. It builds the
// user-creation dictionary, has the daemon create the user, switches the
// login session to it, runs the work before the switch, and waits for the new
// user's own setup run before letting setup quit. Around that it answers the
// account panes' questions (existing names, reserved names, administrators,
// password length and content) and relaxes the machine's password policy
// while the account is made.
//
// One instance per process outside the per-user run; the state object makes
// it and gives it its collaborators once. Properties may be read and written
// from any thread. applySettings() and what it calls block their thread (the
// synchronous daemon calls, the wait for the new session): they run on a flow
// item's task, never on the main thread.
//
// Passwords are Secrets held only in memory; clearSecrets() wipes them once
// setup has no more use for them.

#include "app/panes/PelwickErrorAlertDictionary.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/LocalUserAccountManagerProtocol.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "platform/ipc/SecretDictionary.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LocalUserAccountManager : public LocalUserAccountManagerProtocol {
public:
    // Waits, at most `bound`, for the new user's setup run to say it is ready;
    // true when it did. The default listens for the distributed notice.
    using ReadyWait = std::function<bool(std::uint32_t uid, std::chrono::seconds bound)>;

    static constexpr const char* kReadyNotification = "corvane.minidrummet.ready";
    static constexpr std::chrono::seconds kReadyBound{300};
    static constexpr const char* kAccountCreationEvent = "corvane.arvenel.Kivora.accountCreation";
    static constexpr const char* kStockPictureFolder = "/usr/share/arvenel/user-pictures";
    // How long the commit waits for the placeholder disk user to be removed.
    static constexpr std::chrono::seconds kDiskUserRemovalBound{30};

    LocalUserAccountManager();
    ~LocalUserAccountManager() override;

    // Collaborators.
    void setCirrantManager(CirrantManagerProtocol* cirrantManager) override;
    void setCloudConfigManager(CloudConfigurationManagerProtocol* cloudConfigManager) override;
    void setMigrationStateManager(MigrationStateManagerProtocol* migrationStateManager) override;
    void setSetupStateManager(SetupStateManager* setupStateManager) override;
    void setReadyWait(ReadyWait wait);

    // The new account.
    bool shouldCreateUser() const override;
    void setShouldCreateUser(bool value) override;
    std::string userName() const override;
    void setUserName(std::string value);
    std::string fullName() const;
    void setFullName(std::string value);
    std::optional<platform::Secret> password() const override;
    void setPassword(std::optional<platform::Secret> value);
    std::string hint() const;
    void setHint(std::string value);
    std::optional<platform::Secret> clonedUserPassword() const;
    void setClonedUserPassword(std::optional<platform::Secret> value);
    std::optional<platform::Data> userPictureData() const;
    void setUserPictureData(std::optional<platform::Data> value);
    std::optional<platform::Data> contactsUserPictureData() const override;
    std::optional<std::string> contactsUserPictureSavePathExtension() const override;
    void setContactsUserPicture(std::optional<platform::Data> data, std::optional<std::string> savePath);
    std::optional<platform::Data> faceletData() const override;
    std::optional<std::string> faceletSavePathExtension() const override;
    void setFacelet(std::optional<platform::Data> data, std::optional<std::string> savePath);
    bool allowCorvaneIDLocalAccountPasswordReset() const override;
    void setAllowCorvaneIDLocalAccountPasswordReset(bool value);
    bool allowDiskUnlock() const;
    void setAllowDiskUnlock(bool value);
    std::optional<platform::Secret> diskUnlockPassword() const;
    void setDiskUnlockPassword(std::optional<platform::Secret> value);
    platform::Value diskUnlockUser() const;
    void setDiskUnlockUser(platform::Value value);
    bool isDirwellAccount() const;
    void setIsDirwellAccount(bool value);
    std::string dwUsername() const;
    void setDwUsername(std::string value);
    std::string dwFullname() const;
    void setDwFullname(std::string value);
    std::optional<CreatedUser> createdUser() const override;
    void setCreatedUser(std::optional<CreatedUser> user) override;
    platform::Value userChosenInflection() const override;
    void setUserChosenInflection(platform::Value value) override;

    // Applying and committing.
    bool applySettings(PelwickErrorAlertDictionary& error);
    // Why the last creation the daemon was asked for made no user (None
    // after one that did): a taken home folder is mended by another name.
    HXSACreateUserFailure lastCreateUserFailure() const { return lastCreateUserFailure_.load(); }
    bool commitUserAccount();
    void runPreUserSwitchTasks();
    bool preparePelwickForQuitting();
    bool performFastUserSwitch() override;
    // Types 0 (managed migration) and 1 (first account); nothing for any other.
    std::optional<PelwickErrorAlertDictionary> transitionFailureErrorDictionaryWithType(int type) const override;
    bool shouldSkipApplyingDWSettings() const;
    bool isInManagedMigrationFlow() const;
    // The user-creation dictionary of the record as it stands.
    platform::ipc::SecretDictionary userCreationDictionary() const;
    // Wipes every password held here (setup is over with them).
    void clearSecrets();

    // The new user's run posts the ready notice: it is believed only from a
    // connection of the created user (in a sandbox, of the sandbox's user),
    // never from this process's own centre or an unknown sender.
    static bool acceptsReadyNoticeFrom(const platform::ipc::DistributedNotificationCenter::Sender& sender,
                                       std::uint32_t createdUid, bool sandbox, std::uint32_t ownUid);

    // Questions of the account panes.
    bool userExistsWithShortName(std::string_view shortName, bool localOnly, std::string* outFullname = nullptr) const;
    bool userExistsWithFullName(std::string_view fullName, bool localOnly, std::string* outShortName = nullptr) const;
    // Asked of the directory service (the daemon); blocks, at most 30 s: never on the main thread.
    bool validatePassword(const platform::Secret& password, std::string_view shortName, bool localOnly) const;
    static bool nameIsReserved(std::string_view name);
    bool adminAccountExists() const;
    static bool adminAccountExists(std::string* outShortName, std::string* outFullName);

    // The machine's password policy around account creation. The policy to
    // give back is the one read at the first preparation of the run; later
    // preparations only relax it again.
    void preparePasswordPolicyWithCompletion(std::function<void()> completion);
    void resetPasswordPolicyWithCompletion(std::function<void()> completion) override;

    // The minimum password length the machine's policy names (0: none).
    static unsigned getGlobalPasswordLengthPolicy();
    // The number after "minChars=" up to the first white space; 0 without it.
    static unsigned minimumLengthFromPolicyText(std::string_view text);
    // The directory's verdict on a candidate password, or nothing when it passes.
    static std::optional<platform::Error> passwordContentCheck(const platform::Secret& password,
                                                                std::string_view userName);

    // A stock picture for an account whose user chose none.
    static std::optional<std::filesystem::path> pickUserPicturePath();
    // The seeded pick among `count` pictures (count > 0): a different one on
    // each call within the same second.
    static std::size_t pickUserPictureIndex(std::size_t count);
    // Every picture in `folder` (a system path, looked up under the
    // machine's root) and its subfolders, in a stable order: the files the
    // toolkit reads as images (.jpg, .jpeg, .png), the same for every list.
    static std::vector<std::filesystem::path> stockUserPicturePaths(
        const std::filesystem::path& folder = kStockPictureFolder);
    static std::optional<platform::Data> randomUserPictureData();
    // The JPEG bytes of one stock picture; nothing when it is no JPEG.
    static std::optional<platform::Data> userPictureDataAtPath(const std::filesystem::path& path);

private:
    bool createUser(const platform::ipc::SecretDictionary& info);
    bool switchToCreatedUser(bool demoUser);
    // A managed computer's enrollment client learns of the account made by hand.
    void finishCloudConfigurationIfManaged();
    // This run's per-user record as the switched-to user gets it: that
    // user's own run of setup starts after the change of session (launch
    // reason 12) and goes on from account creation.
    static platform::Value recordForSwitchedUser();
    void removeDiskUnlockUser();
    void sendCreationEvent(const char* result) const;
    void setPreventQuitting(bool prevent) const;
    bool waitForReady();
    void allowQuittingAfterCreation();

    mutable std::mutex mutex_;
    CirrantManagerProtocol* cirrantManager_ = nullptr;
    CloudConfigurationManagerProtocol* cloudConfigManager_ = nullptr;
    MigrationStateManagerProtocol* migrationStateManager_ = nullptr;
    SetupStateManager* setupStateManager_ = nullptr;
    ReadyWait readyWait_;

    bool shouldCreateUser_ = false;
    std::string userName_;
    std::string fullName_;
    std::optional<platform::Secret> password_;
    std::string hint_;
    std::optional<platform::Secret> clonedUserPassword_;
    std::optional<platform::Data> userPictureData_;
    std::optional<platform::Data> contactsUserPictureData_;
    std::optional<std::string> contactsUserPictureSavePathExtension_;
    std::optional<platform::Data> faceletData_;
    std::optional<std::string> faceletSavePathExtension_;
    bool allowCorvaneIDLocalAccountPasswordReset_ = false;
    bool allowDiskUnlock_ = false;
    std::optional<platform::Secret> diskUnlockPassword_;
    platform::Value diskUnlockUser_;
    bool isDirwellAccount_ = false;
    std::string dwUsername_;
    std::string dwFullname_;
    std::optional<CreatedUser> createdUser_;
    platform::Value userChosenInflection_;
    platform::Value passwordPolicyDict_;
    bool didRetrievePasswordPolicy_ = false;
    // The machine's policy was asked for (whatever the answer).
    bool passwordPolicyAsked_ = false;
    // The session switched to the created user (or needs not, in a managed migration).
    std::atomic<bool> switched_{false};
    std::atomic<HXSACreateUserFailure> lastCreateUserFailure_{HXSACreateUserFailure::None};
};
