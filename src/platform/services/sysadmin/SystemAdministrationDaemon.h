#pragma once
// The stand-in system-administration daemon: owns "corvane.hxsystemadministration"
// on the bus and serves the 66 operations of "corvane.HXSAProtocol" at
// "/corvane/hxsystemadministration", doing its work under the root (see
// SysadminFiles.h for what it reads and keeps).
//
// Callers: the uid comes from the bus. Root, the setup user and the
// daemon's own user may call everything. Other local users may call only what a per-user run of setup
// needs after the switch to the new user: reading back the analytics kept
// for them (only the user the console switched to), recording their own
// per-user run, and the two markers of the first-login run. Everyone else
// gets an access-denied error.
//
// Beside it, at the same object, two interfaces of the platform's own whose
// real counterparts are privileged services: "corvane.platform.Directory"
// (DirectoryInterface) and "corvane.platform.DiskEncryption"
// (DiskEncryptionInterface), for root, the setup user and the daemon's own
// user; but any local user may check its own password
// ("verifyPassword_forUserWithShortName_" about its own account, under the
// same back-off of wrong tries), as a login prompt of its session does, and
// an administrator's own per-user run may turn encryption on for its own
// account (the interface checks the account and its password).
//
// The migration application's credentials (MigrationCredentialsFile) are
// taken from their file as the daemon starts and kept in its memory; only
// setup itself (root, the setup user, the daemon's own user) gets them.
//
// Callbacks: the daemon calls back the application connection that most
// recently called it (its "/corvane/pelwick/app" object), for the window
// picture, the request to quit and a sandbox nearby phone's pairing events.
//
// A switch to a new user (performFastUserSwitchToLocallyCreatedUserWithUID:
// withPassword:isDemoUser:) hands the checked password once to the user
// trampoline for that user's agent (LoginSecretHandOver) before it is
// recorded, so the user's own run finds it there.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/ipc/ExportedInterface.h"
#include "platform/log/Log.h"
#include "platform/services/host/ServiceHost.h"
#include "platform/services/sysadmin/ActionRecorder.h"
#include "platform/services/sysadmin/DirectoryInterface.h"
#include "platform/services/sysadmin/DiskEncryptionInterface.h"
#include "platform/services/sysadmin/LoginSecretHandOver.h"
#include "platform/services/sysadmin/MachineSettings.h"
#include "platform/services/sysadmin/MarkerFiles.h"
#include "platform/services/sysadmin/MigrationCredentialsFile.h"
#include "platform/services/sysadmin/NearbyPhone.h"
#include "platform/services/sysadmin/PasswordChecks.h"
#include "platform/services/sysadmin/SetupSession.h"
#include "platform/services/sysadmin/SysadminFiles.h"
#include "platform/services/sysadmin/TracepackCapture.h"
#include "platform/services/sysadmin/UserAccounts.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::services::sysadmin {

class SystemAdministrationDaemon {
public:
    static constexpr const char* kObjectPath = "/corvane/hxsystemadministration";
    static constexpr const char* kInterfaceName = "corvane.HXSAProtocol";
    static constexpr const char* kAppObjectPath = "/corvane/pelwick/app";
    static constexpr const char* kAppInterfaceName = "corvane.HXAppConnectionProtocol";
    // The error name of an operation the answers file scripts to fail.
    static constexpr const char* kScriptedFailure = "corvane.hxsystemadministration.Error.Scripted";
    // The error name a user creation answers with when something is at the
    // new user's home that can be neither reclaimed nor moved aside.
    static constexpr const char* kHomeFolderTaken = "corvane.hxsystemadministration.Error.HomeFolderTaken";

    SystemAdministrationDaemon();
    ~SystemAdministrationDaemon();

    // Undoes what an interrupted user creation left, takes the migration
    // application's credentials from their file, takes the name on the
    // bus at `busAddress` (empty: the system bus) and starts serving. False, with `error`, when it cannot.
    bool start(const std::string& busAddress, Error* error);
    void stop();
    // Called when the bus drops the daemon's connection.
    void setDisconnectedHandler(std::function<void()> handler);
    // The system's notice that a user was added ("corvane.UserWasAddedNotification"),
    // given once after each user the daemon creates, with the address of the
    // bus the daemon serves on (empty: the system bus); the program posts it
    // there. None by default.
    static constexpr const char* kUserWasAddedNotification = "corvane.UserWasAddedNotification";
    using UserAddedNotice = std::function<void(const std::string& busAddress)>;
    void setUserAddedNotice(UserAddedNotice notice);

    // The interface as it is served (for introspection and tests).
    const platform::ipc::ExportedInterface& interface() const { return *interface_; }
    // Every interface the daemon serves at its object: its protocol, the
    // directory's and the disk-encryption service's.
    std::vector<std::shared_ptr<const platform::ipc::ExportedInterface>> interfaces() const;

    // Whether a caller of `uid` may call `member` at all.
    bool mayCall(uid_t uid, const std::string& member) const;
    // The same for a member of `interfaceName` (this protocol or a platform one).
    bool mayCall(uid_t uid, const std::string& interfaceName, const std::string& member) const;
    // Whether a caller of `uid` may have what is kept for the user setup
    // switched to (its analytics, the nearby phone's session): setup itself,
    // or that user.
    bool isSwitchTargetOrPrivileged(uid_t uid) const;

private:
    template <typename... I, typename... O, typename F>
    void serve(const char* selector, platform::ipc::In<I...> in, platform::ipc::Out<O...> out, F handler,
               std::vector<std::string> secretKeys = {});
    void registerSessionOperations();
    void registerAccountOperations();
    void registerSettingsOperations();
    void registerMarkerOperations();
    void registerOtherOperations();
    // Passes the user-added notice on, when one is set.
    void noteUserAdded();
    // Creates the user of `info`, or takes the installer's account over when
    // `info` names it with its password; adds the new user as a disk unlock
    // user when the dictionary carries the disk password; answers its uid.
    void createOrAdoptUser(platform::ipc::SecretDictionary info, bool forceAdministrator, const char* failure,
                           platform::ipc::Reply<std::uint32_t> reply);
    void addDiskUnlockUser(const platform::ipc::SecretDictionary& info, std::uint32_t uid, std::function<void()> done);
    // Calls the application connection that most recently called.
    void callApp(const char* member, std::vector<platform::ipc::WireType> replyTypes,
                 platform::ipc::ReplyHandler onReply, platform::ipc::ErrorHandler onError);
    // Calls the app's callback `member` with `arguments`; a failure is only logged.
    void callApp(const char* member, platform::ipc::Arguments arguments);
    bool isPrivileged(uid_t uid) const;
    std::string lastCaller() const;

    platform::log::Logger log_{kServiceName, "daemon"};
    std::shared_ptr<platform::ipc::ExportedInterface> interface_;
    ServiceHost host_;
    uid_t setupUID_;
    mutable std::mutex mutex_;
    std::string lastCaller_;

    SysadminState state_;
    SetupSession session_{state_};
    MarkerFiles markers_{state_};
    UserAccounts accounts_;
    PasswordChecks checks_;
    DirectoryInterface directory_{checks_, [this](uid_t uid) { return isPrivileged(uid); }};
    DiskEncryptionInterface diskEncryption_{checks_, [this](uid_t uid) { return isPrivileged(uid); }};
    MachineSettings settings_;
    ActionRecorder actions_;
    LoginSecretHandOver loginSecret_{[this] { return host_.listener(); }};
    // Read once at start, before the first call is served; never written.
    std::optional<platform::ipc::SecretDictionary> migrationCredentials_;
    TracepackCapture tracepack_;
    std::mutex userAddedMutex_;
    UserAddedNotice userAddedNotice_;
    std::string busAddress_;
    // Plays a sandbox's nearby phone; declared last, so its timers end first.
    NearbyPhone nearbyPhone_{[this](const char* member, platform::ipc::Arguments arguments) {
        callApp(member, std::move(arguments));
    }};
};

}  // namespace platform::services::sysadmin
