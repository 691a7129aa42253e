#pragma once
// The program's only client of the system-administration daemon
// ("corvane.hxsystemadministration"), one per process through
// sharedConnection(). The connection is made by the first operation and lives
// for the rest of the process.
//
// Every operation forwards its arguments to the daemon operation of the same
// name and calls its reply exactly once: with the daemon's answer, or, when
// the call cannot be delivered or answered, with the failure reply of its
// types (NO, nil, 0; the delivery error itself in an error position). Every
// call has a time-out from the operation table (HXSAOperations()): a daemon
// that is alive but silent gets the same failure reply once it passes. Before
// that failure reply the connection logs "Error launching
// hxsystemadmininstration: <error>" and asks LogSnitch to trace the daemon,
// unless the daemon itself answered with an error (it was reached); five
// operations also log a fault of their own. The client never retries.
//
// Threads: replies, failure replies and the daemon's callbacks run on the
// messaging layer's queue, not on the main thread. The five synchronous
// operations (user creation x3, the fast user switch, setting the computer
// name) block their caller until the reply or the failure reply has run.
// Interruption and invalidation are logged and traced on the main queue.
//
// The daemon's callbacks (HXAppConnectionProtocol) arrive on the connection's
// exported object; the window-picture and exit callbacks go to the hosting
// application, the pairing events to the proximity handler, each only while
// it is set and alive.

#include "daemons/HXAppConnectionProtocol.h"
#include "daemons/HXServiceLink.h"
#include "daemons/HXServiceProxy.h"
#include "flow/neighbours/HXDrummetHostingApp.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/ProximitySetupConnectionHandler.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/Call.h"
#include "platform/ipc/SecretDictionary.h"
#include "platform/ipc/ServiceConnection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct HXSAOperation;

class HXSAConnection final : public HXSAConnectionProtocol,
                             public HXAppConnectionProtocol,
                             public std::enable_shared_from_this<HXSAConnection> {
public:
    using ErrorHandler = std::function<void(const platform::Error& error)>;
    using ProgressHandler = std::function<void(float fraction, const platform::Value& status)>;
    using ProgressBlocks = std::map<std::string, ProgressHandler>;

    // The connection with an error handler installed, sending asynchronously
    // or synchronously.
    using Proxy = HXServiceProxy;

    static std::shared_ptr<HXSAConnection> sharedConnection();

    // Creates the empty progressBlocks; nothing else. Tests make their own
    // instances, and may shorten every call's time-out to `longestCall`; the
    // program uses sharedConnection().
    HXSAConnection();
    explicit HXSAConnection(platform::ipc::Timeout longestCall);
    ~HXSAConnection() override;

    // Makes the connection, once.
    void prepareConnection();
    Proxy connectionWithErrorHandler(ErrorHandler handler);
    Proxy synchronousConnectionWithErrorHandler(ErrorHandler handler);

    std::weak_ptr<HXDrummetHostingApp> hostingApp() const;
    void setHostingApp(std::weak_ptr<HXDrummetHostingApp> app) override;
    std::weak_ptr<ProximitySetupConnectionHandler> proximityHandler() const;
    void setProximityHandler(std::weak_ptr<ProximitySetupConnectionHandler> handler) override;
    std::shared_ptr<platform::ipc::ServiceConnection> connection() const;
    void setConnection(std::shared_ptr<platform::ipc::ServiceConnection> connection);
    ProgressBlocks progressBlocks() const;
    void setProgressBlocks(ProgressBlocks blocks);

    using SuccessReply = HXSAConnectionProtocol::SuccessReply;
    using ValueReply = std::function<void(platform::Value value)>;
    using SessionReply = std::function<void(platform::ipc::SecretDictionary session)>;
    using UIDReply = std::function<void(std::uint32_t uid)>;

    // Connection and session modes.
    void establishConnection(SuccessReply reply);
    void setTestingModeEnablement(bool enabled);
    void prePelwickTasks(SuccessReply reply) override;
    void postPelwickTasks(SuccessReply reply) override;
    void setTimeServer(SuccessReply reply) override;

    // Setup-user session.
    void establishPelwickUserWithPrimaryType(std::uint64_t primaryType, std::uint64_t secondaryType,
                                             const platform::Value& additionalInfo, std::uint32_t fromUID,
                                             SuccessReply reply);
    void getDrummetPassword(std::function<void(std::optional<platform::Secret> password)> reply) override;
    void getDrummetUser(DrummetUserReply reply) override;
    void drummetUserIsLoggedIn(SuccessReply reply);
    void switchToDrummetSession(SuccessReply reply);
    void getDrummetWindowRepresentation(ValueReply reply);
    void terminateDrummetSessionTransitioningToUID(std::uint32_t uid, SuccessReply reply) override;
    void tellDrummetAppToQuit(SuccessReply reply);
    void removeDrummetUserHome(SuccessReply reply);
    void removeInstallUserAndPlist() override;

    // Accounts and passwords. The user-creation dictionary's passwords are
    // secrets (HXUserCreationSecretKeys()).
    void setPasswordPolicy(std::int64_t policy, SuccessReply reply) override;
    void passwordPolicyWithCompletion(ValueReply reply) override;
    void setPasswordPolicyDictionary(const platform::Value& policy, SuccessReply reply) override;
    void createUserWithInfo(const platform::ipc::SecretDictionary& info, UIDReply reply) override;
    void createUserWithInfoGivingFailure(const platform::ipc::SecretDictionary& info, CreateUserReply reply) override;
    void createQNUserWithInfo(const platform::ipc::SecretDictionary& info, UIDReply reply) override;
    void createVornelUsersWithInfo(const std::vector<platform::ipc::SecretDictionary>& users,
                                   std::function<void(bool success, bool administratorCreated)> reply) override;
    void performFastUserSwitchToLocallyCreatedUserWithUID(std::uint32_t uid, const platform::Secret& password,
                                                          bool isDemoUser, SuccessReply reply) override;
    void setupCirrantPasswordResetWithCompletion(SuccessReply reply) override;

    // Machine settings.
    void writeMachineDefaults(const platform::Value& keysAndValues, const std::string& applicationID,
                              SuccessReply reply) override;
    void saveDocumentationData(const platform::Value& data, const std::optional<std::string>& localizedName,
                               const std::string& locale, const std::string& fileName, SuccessReply reply) override;
    void setOSVersionCirrantCreatedForUser(const std::string& shortName, SuccessReply reply) override;
    void seekraIsEnabled(std::function<void(bool enabled, std::optional<std::string> accountName)> reply) override;
    void setAutoTimeZoneEnabled(SuccessReply reply) override;
    void setQuennetComputerName() override;
    void setSendDiagnosticsToCorvane(bool sendDiagnostics, bool sendThirdPartyDiagnostics,
                                     SuccessReply reply) override;
    void getFacelessConfigurationDictionary(std::function<void(bool success, platform::Value configuration)> reply);
    void facelessConfigureFromInstallerCookie(SuccessReply reply);

    // Marker files.
    void setTOSRequiredCookie(SuccessReply reply) override;
    void removeTOSRequiredCookie(SuccessReply reply) override;
    void setPelwickDoneCookie(SuccessReply reply) override;
    void setResumeDrummetCookieForReason(const std::string& reason, const std::string& originatingApp,
                                         std::uint64_t migrationMode, SuccessReply reply) override;
    void getResumeDrummetCookieReason(std::function<void(bool success, std::optional<std::string> reason,
                                                         std::optional<std::string> originatingApp,
                                                         std::optional<std::int64_t> migrationMode)>
                                          reply);
    void setResumeDrummetAccentColor(std::int64_t accentColor, SuccessReply reply) override;
    void getResumeDrummetCookieAccentColor(
        std::function<void(bool success, std::optional<std::int64_t> accentColor)> reply) override;
    void removeResumeDrummetCookie(SuccessReply reply) override;
    void writeMiniDrummetCookieForUser(std::uint32_t uid, SuccessReply reply) override;
    void removeLanguageChooserCookie(SuccessReply reply) override;
    void setDiagnosticsCookie(SuccessReply reply) override;
    void setDidRunFLOCookie(SuccessReply reply) override;
    void removeHardwareWarrantyCookie(SuccessReply reply) override;
    void setHardwareWarrantyCookie(SuccessReply reply);
    void setNeedsPostMigrationWareportCookie(SuccessReply reply) override;
    void removeNeedsPostMigrationWareportCookie(SuccessReply reply) override;

    // Analytics.
    void preserveAnalyticsData(const platform::Value& array, SuccessReply reply) override;
    void retrieveAnalyticsDataWithCompletionBlock(std::function<void(platform::Value array)> reply) override;

    // Power.
    void shutdown(SuccessReply reply) override;
    void restart(SuccessReply reply) override;

    // Migration and diagnostics. `fileURL` is a "file://" URL.
    void removeIncompatibleApplicationDataFileAtRoot(const std::string& fileURL, SuccessReply reply) override;
    void writePreviousSystemCleanupService(std::function<void(bool success, std::optional<platform::Error>)> reply);
    // The credentials travel with the password as a secret; an empty
    // dictionary from the daemon is none.
    void getSWAdminCredentials(
        std::function<void(std::optional<platform::ipc::SecretDictionary> credentials)> reply) override;
    void captureTracepackOnSide(const std::string& side,
                                std::function<void(std::optional<std::string> path, std::optional<platform::Error>)>
                                    reply) override;
    void getProgressPercentForInProgressTracepackCapture(
        std::function<void(std::optional<double> percent)> reply) override;
    void enrollInBetaProgram(std::int64_t program, SuccessReply reply) override;
    void fixUpSeedingSettingsPostMigration(SuccessReply reply) override;

    // Server environment.
    void switchServerOfType(const std::string& serverType, const std::string& environment,
                            SuccessReply reply) override;
    void readInitialSwitchedServerState(std::function<void(std::optional<platform::Value> state)> reply) override;
    void clearForceDeferredMandatoryUpdateDebugFlag() override;

    // Nearby-device session.
    void activateProximityServerWithCompletion(SuccessReply reply) override;
    void invalidateProximitySessionWithCompletion(SuccessReply reply) override;
    void retrieveMessageSessionWithCompletion(SessionReply reply) override;
    void prepareForCorvaneAccountSignInWithCompletion(SessionReply reply) override;

    // HXAppConnectionProtocol: the daemon's callbacks.
    void getDrummetWindowRepresentationFromApp(std::function<void(platform::Value dictionary)> reply) override;
    void exitDrummetApp(std::function<void(bool)> reply) override;
    void progressUpdate(float fraction, const platform::Value& status, const std::string& uuid) override;
    void proximityPINCodeTypeChanged(std::int32_t pinCodeType) override;
    void proximityDisplayCode(const std::string& code) override;
    void proximitySessionReady(const platform::ipc::SecretDictionary& session) override;
    void proximitySessionLost() override;
    void overrideQVSInformation(const platform::Value& information) override;

private:
    // The forwarding rule: a per-operation error handler that logs the
    // operation's fault (if it has one) and gives `reply` its failure values,
    // then the operation sent to the asynchronous or synchronous proxy.
    template <typename... R>
    void forward(const char* selector, platform::ipc::Arguments arguments, std::function<void(R...)> reply);
    void send(const HXSAOperation& operation, platform::ipc::Arguments arguments,
              std::vector<platform::ipc::WireType> replyTypes, platform::ipc::ReplyHandler onReply,
              ErrorHandler onFailure);
    std::shared_ptr<ProximitySetupConnectionHandler> proximityHandlerFor(const char* callback) const;

    HXServiceLink link_;
    mutable std::mutex mutex_;
    std::weak_ptr<HXDrummetHostingApp> hostingApp_;
    std::weak_ptr<ProximitySetupConnectionHandler> proximityHandler_;
    ProgressBlocks progressBlocks_;
};
