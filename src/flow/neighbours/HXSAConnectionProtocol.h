#pragma once
// What the program asks of the client of the system-administration daemon
// (daemon-connections subsystem; `HXSAConnection.sharedConnection`, one per
// process). Every operation forwards to the daemon asynchronously and calls
// its reply exactly once: with the daemon's answer, or at once with NO and
// empty values (0, nothing) when the connection fails. Replies may arrive on
// the connection's queue, not on the caller's thread.
//
// The marker files of setup (setup done, resume record, language chooser,
// diagnostics, warranty, terms required, first-login optimisation, store
// after migration) are
// created and removed through these operations, at the paths of
// HXMarkerFiles.h.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/SecretDictionary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HXDrummetHostingApp;
class ProximitySetupConnectionHandler;

// Why the daemon made no user, as far as it says: only a failure the person
// can mend is told apart (its own error from the daemon, never read from a
// text); every other failure, an unreachable daemon included, is Other.
enum class HXSACreateUserFailure {
    None,
    Other,
    // Something is at the home folder of the new user's name that the daemon
    // can neither reclaim nor move aside: another name works.
    HomeFolderTaken,
};

// The entries of a user-creation dictionary that are passwords: they travel
// to the daemon as secrets only.
const std::vector<std::string>& HXUserCreationSecretKeys();

// The daemon's answer to getDrummetUser, kept as one value.
struct HXDrummetUser {
    bool success = false;
    std::uint64_t primaryType = 0;
    std::uint64_t secondaryType = 0;
    platform::Value additionalInfo;
    std::uint32_t targetUID = 0;
};

class HXSAConnectionProtocol {
public:
    using SuccessReply = std::function<void(bool success)>;
    using CreateUserReply = std::function<void(std::uint32_t uid, HXSACreateUserFailure failure)>;
    using DrummetUserReply = std::function<void(bool success, std::uint64_t primaryType, std::uint64_t secondaryType,
                                                platform::Value additionalInfo, std::uint32_t targetUID)>;

    virtual ~HXSAConnectionProtocol() = default;

    // The daemon's setup types for a first-boot or migration run. Failure: NO, 0, 0, nothing, 0.
    virtual void getDrummetUser(DrummetUserReply reply) = 0;
    // The accent colour kept in the resume marker.
    virtual void getResumeDrummetCookieAccentColor(
        std::function<void(bool success, std::optional<std::int64_t> accentColor)> reply) = 0;
    virtual void removeResumeDrummetCookie(SuccessReply reply) = 0;
    // Records that the per-user run was shown to that user.
    virtual void writeMiniDrummetCookieForUser(std::uint32_t uid, SuccessReply reply) = 0;
    virtual void removeLanguageChooserCookie(SuccessReply reply) = 0;
    // Preferences for every user of the machine, in one of the domains the
    // daemon writes machine-wide (the domain of every application, the
    // input-source domain); any other domain answers NO.
    virtual void writeMachineDefaults(const platform::Value& keysAndValues, const std::string& applicationID,
                                      SuccessReply reply) = 0;
    // The analytics state the daemon kept across the switch of users (an array).
    virtual void retrieveAnalyticsDataWithCompletionBlock(std::function<void(platform::Value array)> reply) = 0;
    // Ends the setup session and moves to the given user.
    virtual void terminateDrummetSessionTransitioningToUID(std::uint32_t uid, SuccessReply reply) = 0;
    // From then on the connection forwards the two hosting callbacks to `app`.
    virtual void setHostingApp(std::weak_ptr<HXDrummetHostingApp> app) = 0;
    virtual void setProximityHandler(std::weak_ptr<ProximitySetupConnectionHandler> handler) = 0;

    // Marker files.
    virtual void setDidRunFLOCookie(SuccessReply reply) = 0;
    virtual void setPelwickDoneCookie(SuccessReply reply) = 0;
    virtual void setResumeDrummetCookieForReason(const std::string& reason, const std::string& originatingApp,
                                                 std::uint64_t migrationMode, SuccessReply reply) = 0;
    virtual void removeHardwareWarrantyCookie(SuccessReply reply) = 0;
    virtual void setNeedsPostMigrationWareportCookie(SuccessReply reply) = 0;
    virtual void removeNeedsPostMigrationWareportCookie(SuccessReply reply) = 0;
    virtual void setDiagnosticsCookie(SuccessReply reply) = 0;
    // The terms-required marker: the licence must still be accepted.
    virtual void setTOSRequiredCookie(SuccessReply reply) = 0;
    virtual void removeTOSRequiredCookie(SuccessReply reply) = 0;
    // Saves a document for the person (data: a Data value, or null when there
    // is none) under the documentation folder of `locale`, as `fileName`.
    virtual void saveDocumentationData(const platform::Value& data, const std::optional<std::string>& localizedName,
                                       const std::string& locale, const std::string& fileName, SuccessReply reply) = 0;
    // Deletes a data file a migration left beside the applications it moved
    // aside (a "file://" URL): the system's or a user's home one only.
    virtual void removeIncompatibleApplicationDataFileAtRoot(const std::string& fileURL, SuccessReply reply) = 0;

    // The setup user's password, or nothing.
    virtual void getDrummetPassword(std::function<void(std::optional<platform::Secret> password)> reply) = 0;
    // Device locating is on, and the account it is tied to.
    virtual void seekraIsEnabled(std::function<void(bool enabled, std::optional<std::string> accountName)> reply) = 0;
    virtual void setOSVersionCirrantCreatedForUser(const std::string& shortName, SuccessReply reply) = 0;
    // Sets the machine's time server and turns network time on.
    virtual void setTimeServer(SuccessReply reply) = 0;
    virtual void shutdown(SuccessReply reply) = 0;
    virtual void restart(SuccessReply reply) = 0;
    // Clears the internal-build flag that forces the deferred mandatory
    // update; fire and forget. A connection that cannot has nothing to clear.
    virtual void clearForceDeferredMandatoryUpdateDebugFlag() {}
    virtual void prePelwickTasks(SuccessReply reply) = 0;
    virtual void postPelwickTasks(SuccessReply reply) = 0;
    virtual void setupCirrantPasswordResetWithCompletion(SuccessReply reply) = 0;
    // Keeps the analytics state (HXAnalyticsManagerProtocol::analyticsData) across the switch of users.
    virtual void preserveAnalyticsData(const platform::Value& array, SuccessReply reply) = 0;
    virtual void setSendDiagnosticsToCorvane(bool sendDiagnostics, bool sendThirdPartyDiagnostics,
                                             SuccessReply reply) = 0;
    // Turns the automatic time zone on (the daemon's own setting).
    virtual void setAutoTimeZoneEnabled(SuccessReply reply) = 0;
    // 1 = empty passwords not allowed, 0 = default.
    virtual void setPasswordPolicy(std::int64_t policy, SuccessReply reply) = 0;
    // The machine's password policy (a dictionary), or null.
    virtual void passwordPolicyWithCompletion(std::function<void(platform::Value policy)> reply) = 0;
    virtual void setPasswordPolicyDictionary(const platform::Value& policy, SuccessReply reply) = 0;
    // Creates a user from a user-creation dictionary; the reply carries its uid, 0 when none was made.
    // Blocks the caller until the reply has run.
    virtual void createUserWithInfo(const platform::ipc::SecretDictionary& info,
                                    std::function<void(std::uint32_t uid)> reply) = 0;
    // The same operation, also telling why no user was made (None exactly
    // when the uid is not 0).
    virtual void createUserWithInfoGivingFailure(const platform::ipc::SecretDictionary& info,
                                                 CreateUserReply reply) {
        createUserWithInfo(info, [reply = std::move(reply)](std::uint32_t uid) {
            reply(uid, uid != 0 ? HXSACreateUserFailure::None : HXSACreateUserFailure::Other);
        });
    }
    // Makes the installer's account this computer's administrator from a
    // user-creation dictionary that carries the installer's password
    // ("kClonedUserPassword"), which the daemon checks again; the reply
    // carries that account's uid, 0 when it was not made (the daemon
    // unreachable included). Blocks like createUserWithInfo.
    virtual void createQNUserWithInfo(const platform::ipc::SecretDictionary& info,
                                      std::function<void(std::uint32_t uid)> reply) = 0;
    // Creates every user of device management's list, all or none; the reply
    // tells whether they were made and whether one is an administrator
    // ((false, false) when the daemon cannot be reached). Blocks like createUserWithInfo.
    virtual void createVornelUsersWithInfo(const std::vector<platform::ipc::SecretDictionary>& users,
                                           std::function<void(bool success, bool administratorCreated)> reply) = 0;
    // Names the computer from the daemon's own record (retail demonstration units).
    virtual void setQuennetComputerName() = 0;
    // Checks the password and switches the login session to the user; blocks like createUserWithInfo.
    virtual void performFastUserSwitchToLocallyCreatedUserWithUID(std::uint32_t uid, const platform::Secret& password,
                                                                  bool isDemoUser, SuccessReply reply) = 0;
    // The server redirections in force (service identifier -> environment identifier), or nothing.
    virtual void readInitialSwitchedServerState(std::function<void(std::optional<platform::Value> state)> reply) = 0;
    virtual void switchServerOfType(const std::string& service, const std::string& environment,
                                    SuccessReply reply) = 0;

    // The nearby-device session: the daemon advertises and pairs, then calls
    // the proximity handler back. An unreachable daemon answers NO or null.
    virtual void activateProximityServerWithCompletion(SuccessReply reply) { reply(false); }
    virtual void invalidateProximitySessionWithCompletion(SuccessReply reply) { reply(false); }
    // The message session of a pairing made by an earlier process, or an
    // empty one; its passwords and token are secrets (ProximityMessageSession.h).
    virtual void retrieveMessageSessionWithCompletion(std::function<void(platform::ipc::SecretDictionary session)> reply) {
        reply({});
    }
    // The message session for the nearby-device account sign-in, or an empty one.
    virtual void prepareForCorvaneAccountSignInWithCompletion(
        std::function<void(platform::ipc::SecretDictionary session)> reply) {
        reply({});
    }

    // The migration pane's requests.
    // Removes the installer's administrator account made for a migration and
    // its record (".CorvaneSetupAdmin.plist"); fire and forget.
    virtual void removeInstallUserAndPlist() = 0;
    // The credentials the migration application left for this run
    // (MigrationCredentials.h: the administrator's uid, and its password as a
    // secret), or nothing: none were left, or the daemon could not be reached
    // within the operation's 30 seconds. The daemon hands them to setup only.
    virtual void getSWAdminCredentials(
        std::function<void(std::optional<platform::ipc::SecretDictionary> credentials)> reply) = 0;
    // Adds the accent colour (the platform's accent-colour index) to the
    // resume record, and to the one written after it.
    virtual void setResumeDrummetAccentColor(std::int64_t accentColor, SuccessReply reply) = 0;
    // Captures a diagnostics archive of this side of a migration ("Source"
    // or "Target"): its path, or the error (the delivery error itself when
    // the daemon cannot be reached or the capture overran its 10 minutes).
    virtual void captureTracepackOnSide(
        const std::string& side,
        std::function<void(std::optional<std::string> path, std::optional<platform::Error> error)> reply) = 0;
    // How far the capture in progress is, in percent; nothing when none runs
    // (or the daemon could not be reached).
    virtual void getProgressPercentForInProgressTracepackCapture(
        std::function<void(std::optional<double> percent)> reply) = 0;
    // Enrols this computer in the seed programme of that number.
    virtual void enrollInBetaProgram(std::int64_t program, SuccessReply reply) = 0;
    // Corrects the seed-programme settings a migration brought over.
    virtual void fixUpSeedingSettingsPostMigration(SuccessReply reply) = 0;
};

// Hands an answer to a getDrummetUser reply block.
inline void HXDeliverDrummetUser(const HXSAConnectionProtocol::DrummetUserReply& reply, HXDrummetUser answer) {
    reply(answer.success, answer.primaryType, answer.secondaryType, std::move(answer.additionalInfo),
          answer.targetUID);
}

// A getDrummetUser reply block that passes its answer on as one value.
inline HXSAConnectionProtocol::DrummetUserReply HXDrummetUserReplyTo(std::function<void(HXDrummetUser)> take) {
    return [take = std::move(take)](bool success, std::uint64_t primaryType, std::uint64_t secondaryType,
                                    platform::Value additionalInfo, std::uint32_t targetUID) {
        take({success, primaryType, secondaryType, std::move(additionalInfo), targetUID});
    };
}
