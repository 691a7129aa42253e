#pragma once
// The client of the system-administration daemon. Every operation is
// recorded by name, some with their argument ("writeMiniDrummetCookieForUser
// 501", "terminateDrummetSessionTransitioningToUID 501",
// "setResumeDrummetCookieForReason <reason>", "setPasswordPolicy 1",
// "switchServerOfType <service> <environment>").
//
// Answers: every operation with a success flag answers the table's entry for
// its name, else `answer`; the other answers are the members below. With
// holdReplies(true) the success replies are kept until released.

#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "support/fakes/Fake.h"

#include <atomic>
#include <memory>

namespace fakes {

class FakeSystemAdministration : public HXSAConnectionProtocol, public Fake {
public:
    using DrummetUser = HXDrummetUser;
    // --- answers (set before use)
    DrummetUser drummetUser;
    // getDrummetUser answers from another thread, as the bus connection does.
    bool replyFromAnotherThread = false;
    // The accent colour of the resume marker (nothing: the reply carries none).
    std::optional<std::int64_t> accentColor;
    // The answer of every operation with a success flag that the table does not name.
    std::atomic<bool> answer{true};
    // What retrieveAnalyticsDataWithCompletionBlock answers.
    platform::Value analyticsArray;
    // What readInitialSwitchedServerState answers.
    std::optional<platform::Value> switchedServerState;
    // What passwordPolicyWithCompletion answers, and the uid createUserWithInfo answers (0: none made).
    platform::Value passwordPolicy;
    std::atomic<std::uint32_t> createdUID{0};
    // When set, answers createUserWithInfo in place of createdUID (a test that
    // writes the user's record). Either way a name already taken is refused
    // (0), as the daemon does, unless the dictionary takes the installer's
    // account over with the installer's password (refusesName).
    std::function<std::uint32_t(const platform::ipc::SecretDictionary&)> createUser;
    // What createVornelUsersWithInfo answers: (success, administrator created);
    // holdVornelUsers keeps the reply back, as a daemon that never answers.
    std::atomic<bool> vornelUsersCreated{true};
    std::atomic<bool> vornelAdministratorCreated{false};
    std::atomic<bool> holdVornelUsers{false};
    // The dictionaries of the last createVornelUsersWithInfo.
    std::vector<platform::ipc::SecretDictionary> lastVornelUsers() const;
    // The last user-creation dictionary, and the password of the last fast user switch.
    platform::ipc::SecretDictionary lastCreationInfo() const;
    std::optional<platform::Secret> lastSwitchPassword() const;
    // The policy dictionary last given back (setPasswordPolicyDictionary).
    platform::Value lastPolicyDictionary() const;

    // Waits (real time, bounded: the caller runs on another thread) until `line` was recorded.
    bool waitForCall(const std::string& line) const { return calls.waitFor(line, std::chrono::seconds(10)); }
    std::weak_ptr<HXDrummetHostingApp> hostingApp() const;
    std::weak_ptr<ProximitySetupConnectionHandler> proximityHandler() const;

    void getDrummetUser(DrummetUserReply reply) override;
    void getResumeDrummetCookieAccentColor(std::function<void(bool, std::optional<std::int64_t>)> reply) override;
    void removeResumeDrummetCookie(SuccessReply reply) override;
    // Recorded as "removeIncompatibleApplicationDataFileAtRoot <url>".
    void removeIncompatibleApplicationDataFileAtRoot(const std::string& fileURL, SuccessReply reply) override;
    void writeMiniDrummetCookieForUser(std::uint32_t uid, SuccessReply reply) override;
    void removeLanguageChooserCookie(SuccessReply reply) override;
    void retrieveAnalyticsDataWithCompletionBlock(std::function<void(platform::Value)> reply) override;
    void terminateDrummetSessionTransitioningToUID(std::uint32_t uid, SuccessReply reply) override;
    void setHostingApp(std::weak_ptr<HXDrummetHostingApp> app) override;
    void setProximityHandler(std::weak_ptr<ProximitySetupConnectionHandler> handler) override;
    void setDidRunFLOCookie(SuccessReply reply) override;
    void setPelwickDoneCookie(SuccessReply reply) override;
    void setResumeDrummetCookieForReason(const std::string& reason, const std::string& originatingApp,
                                         std::uint64_t migrationMode, SuccessReply reply) override;
    void removeHardwareWarrantyCookie(SuccessReply reply) override;
    void setNeedsPostMigrationWareportCookie(SuccessReply reply) override;
    void removeNeedsPostMigrationWareportCookie(SuccessReply reply) override;
    void setDiagnosticsCookie(SuccessReply reply) override;
    void setTOSRequiredCookie(SuccessReply reply) override;
    void removeTOSRequiredCookie(SuccessReply reply) override;
    // Recorded as "saveDocumentationData <fileName> <locale> <bytes>".
    void saveDocumentationData(const platform::Value& data, const std::optional<std::string>& localizedName,
                               const std::string& locale, const std::string& fileName, SuccessReply reply) override;
    void getDrummetPassword(std::function<void(std::optional<platform::Secret>)> reply) override;
    void seekraIsEnabled(std::function<void(bool, std::optional<std::string>)> reply) override;
    void setOSVersionCirrantCreatedForUser(const std::string& shortName, SuccessReply reply) override;
    void setTimeServer(SuccessReply reply) override;
    void shutdown(SuccessReply reply) override;
    void clearForceDeferredMandatoryUpdateDebugFlag() override { record("clearForceDeferredMandatoryUpdateDebugFlag"); }
    void restart(SuccessReply reply) override;
    void prePelwickTasks(SuccessReply reply) override;
    void postPelwickTasks(SuccessReply reply) override;
    void setupCirrantPasswordResetWithCompletion(SuccessReply reply) override;
    void preserveAnalyticsData(const platform::Value& array, SuccessReply reply) override;
    void setSendDiagnosticsToCorvane(bool sendDiagnostics, bool sendThirdPartyDiagnostics, SuccessReply reply) override;
    void setAutoTimeZoneEnabled(SuccessReply reply) override;
    void setPasswordPolicy(std::int64_t policy, SuccessReply reply) override;
    // "writeMachineDefaults <domain> <key>=<value>,..." (string values as they stand).
    void writeMachineDefaults(const platform::Value& keysAndValues, const std::string& applicationID,
                              SuccessReply reply) override;
    void passwordPolicyWithCompletion(std::function<void(platform::Value)> reply) override;
    void setPasswordPolicyDictionary(const platform::Value& policy, SuccessReply reply) override;
    void createUserWithInfo(const platform::ipc::SecretDictionary& info, std::function<void(std::uint32_t)> reply) override;
    // Records "createQNUserWithInfo" and the keys, as createUserWithInfo; answers as it does, without the name rule.
    void createQNUserWithInfo(const platform::ipc::SecretDictionary& info, std::function<void(std::uint32_t)> reply) override;
    // Records "createVornelUsersWithInfo <count>".
    void createVornelUsersWithInfo(const std::vector<platform::ipc::SecretDictionary>& users,
                                   std::function<void(bool, bool)> reply) override;
    // Records "setQuennetComputerName".
    void setQuennetComputerName() override;
    void performFastUserSwitchToLocallyCreatedUserWithUID(std::uint32_t uid, const platform::Secret& password,
                                                          bool isDemoUser, SuccessReply reply) override;
    void readInitialSwitchedServerState(std::function<void(std::optional<platform::Value>)> reply) override;
    void switchServerOfType(const std::string& service, const std::string& environment, SuccessReply reply) override;
    // The nearby-device session: activation and invalidation answer like
    // every success operation; the two message sessions answer the members
    // below (null: the daemon has none).
    void activateProximityServerWithCompletion(SuccessReply reply) override;
    void invalidateProximitySessionWithCompletion(SuccessReply reply) override;
    void retrieveMessageSessionWithCompletion(std::function<void(platform::ipc::SecretDictionary)> reply) override;
    void prepareForCorvaneAccountSignInWithCompletion(std::function<void(platform::ipc::SecretDictionary)> reply) override;
    platform::Value storedMessageSession;
    platform::Value signInMessageSession;

    // The migration pane's requests. Recorded as "removeInstallUserAndPlist",
    // "getSWAdminCredentials", "setResumeDrummetAccentColor <colour>",
    // "captureTracepackOnSide <side>",
    // "getProgressPercentForInProgressTracepackCapture",
    // "enrollInBetaProgram <programme>" and
    // "fixUpSeedingSettingsPostMigration". The capture and its poll answer
    // the members below (replies held with holdReplies, as the others: a
    // capture that never ends); the credentials answer swAdminCredentials.
    void removeInstallUserAndPlist() override;
    void getSWAdminCredentials(std::function<void(std::optional<platform::ipc::SecretDictionary>)> reply) override;
    void setResumeDrummetAccentColor(std::int64_t accentColor, SuccessReply reply) override;
    void captureTracepackOnSide(const std::string& side,
                                std::function<void(std::optional<std::string>, std::optional<platform::Error>)> reply)
        override;
    void getProgressPercentForInProgressTracepackCapture(std::function<void(std::optional<double>)> reply) override;
    void enrollInBetaProgram(std::int64_t program, SuccessReply reply) override;
    void fixUpSeedingSettingsPostMigration(SuccessReply reply) override;
    // Nothing: none were left for this run.
    std::optional<platform::ipc::SecretDictionary> swAdminCredentials;
    // The capture's answer: a path, or an error (by default the failure of a
    // daemon that cannot be reached).
    std::optional<std::string> tracepackPath;
    std::optional<platform::Error> tracepackError;
    // The answer of every progress poll (nothing: no capture runs).
    std::optional<double> tracepackPercent;

    // The daemon's rule for a name in the machine root's user database.
    static bool refusesName(const platform::ipc::SecretDictionary& info);

private:
    // Records `line` and answers the operation's success, now or when released.
    void succeed(const char* operation, std::string line, SuccessReply reply);
    void succeed(const char* operation, SuccessReply reply) { succeed(operation, operation, std::move(reply)); }
    // Keeps `info` as the last creation dictionary and records the operation with its keys.
    void recordCreation(const std::string& operation, const platform::ipc::SecretDictionary& info);

    mutable std::mutex mutex_;
    std::weak_ptr<HXDrummetHostingApp> hostingApp_;
    std::weak_ptr<ProximitySetupConnectionHandler> proximityHandler_;
    platform::ipc::SecretDictionary lastCreationInfo_;
    std::vector<platform::ipc::SecretDictionary> lastVornelUsers_;
    platform::Value lastPolicyDictionary_;
    std::optional<platform::Secret> lastSwitchPassword_;
};

}  // namespace fakes
