/*
 * Client side of the system administration daemon. A request method packs its arguments and hands
 * them with a selector to forward, which looks up the operation, derives the reply types from the
 * callback and sends through link_; a failure comes back through the same callback. In the other
 * direction, the daemon's calls arrive at the object exported on the connection and go on to the
 * hosting app, a progress block or the proximity handler, all three guarded by mutex_. The object
 * has to be owned by a shared_ptr, or the export has no receiver.
 */
#include "daemons/HXSAConnection.h"

#include "daemons/HXAppConnectionInterface.h"
#include "daemons/HXSAInterface.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/HXMarkerFiles.h"
#include "platform/ipc/Argument.h"
#include "platform/ipc/IpcError.h"

#include <fmt/format.h>

using platform::Error;
using platform::Secret;
using platform::Value;
using platform::ipc::Argument;
using platform::ipc::Arguments;
using platform::ipc::packArguments;
using platform::ipc::SecretDictionary;

namespace {

Value stringObject(const std::string& text) { return Value(text); }
// An absent text becomes an empty Value, so the argument keeps its place in the list.
Value optionalStringObject(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

// A removal this process asked for: the marker's cached "exists" answer must
// not outlive it.
HXSAConnectionProtocol::SuccessReply forgettingMarkerOnSuccess(std::string_view systemPath,
                                                               HXSAConnectionProtocol::SuccessReply reply) {
    // Only the view is captured, not its characters, so systemPath must refer to storage that
    // outlives the reply, as the path constants passed below do.
    return [systemPath, reply = std::move(reply)](bool success) {
        // The cache is told before the caller is, so a caller that checks the marker inside its
        // reply already finds it gone. After a failed removal the cached answer stands.
        if (success) HXNoteMarkerRemovedByThisProcess(systemPath);
        reply(success);
    };
}

// The failure a user creation's error names: the daemon's own error for a
// taken home folder, anything else (delivery failures too) is Other.
HXSACreateUserFailure createUserFailureOf(const Error& error) {
    // The bus error name is looked up only in errors of the IPC domain. For another domain, or
    // when the key is absent, the pointer stays null and the result is Other.
    const Value* name = error.domain == platform::ipc::IpcError::kDomain
                            ? error.userInfo.find(platform::ipc::IpcError::kBusErrorNameKey)
                            : nullptr;
    const bool taken = name && name->stringValue() && *name->stringValue() == kHXSAHomeFolderTakenErrorName;
    return taken ? HXSACreateUserFailure::HomeFolderTaken : HXSACreateUserFailure::Other;
}

}  // namespace

// ---------------------------------------------------------------------------
// The connection

std::shared_ptr<HXSAConnection> HXSAConnection::sharedConnection() {
    // call_once lets threads race for the first call and still builds one object. The static
    // pointer keeps it alive after callers drop theirs, and make_shared is what gives
    // weak_from_this an owner to find.
    static std::once_flag once;
    static std::shared_ptr<HXSAConnection> shared;
    std::call_once(once, [] { shared = std::make_shared<HXSAConnection>(); });
    return shared;
}

// Passes the largest value a Timeout can hold; the other constructor is there for a shorter limit.
HXSAConnection::HXSAConnection() : HXSAConnection(platform::ipc::Timeout::max()) {}

HXSAConnection::HXSAConnection(platform::ipc::Timeout longestCall)
    : link_(HXServiceLink::Description{
          {kHXSAServiceName, kHXSAObjectPath, kHXSAInterfaceName, "", 0},
          kHXSAProcessName,
          "-[HXSAConnection prepareConnection]",
          // The daemon calls back on the connection that most recently called it.
          [this](platform::ipc::ServiceConnection& connection) {
              // The weak pointer is taken when a connection is set up, not during construction,
              // where no shared_ptr owns the object yet and the result would be empty. Exporting
              // it weakly avoids a cycle in which the connection keeps alive the object that holds
              // the connection.
              connection.setExportedObject(kHXAppConnectionObjectPath,
                                           HXAppConnectionExportedInterface(std::weak_ptr<HXAppConnectionProtocol>(
                                               std::static_pointer_cast<HXAppConnectionProtocol>(
                                                   weak_from_this().lock()))));
          },
          [](const Error& error, bool synchronous) {
              // The flag only picks which of the two proxy methods the log line names; the
              // handling is the same.
              HXLOGF_AT(synchronous ? "-[HXSAConnection synchronousConnectionWithErrorHandler:]_block_invoke"
                                    : "-[HXSAConnection connectionWithErrorHandler:]_block_invoke",
                        "Error launching hxsystemadmininstration: {}", HXSafeErrorString(&error));
          },
          longestCall}) {}

HXSAConnection::~HXSAConnection() = default;

// Starts the link and reports nothing back. establishConnection is the one that sends a request
// and hands on the daemon's answer.
void HXSAConnection::prepareConnection() { link_.start(); }

// Differs from synchronousConnectionWithErrorHandler only in the synchronous flag given to link_.
// Calls made on such a proxy bypass forward, so they get neither the operation's fault text nor
// its timeout from there.
HXSAConnection::Proxy HXSAConnection::connectionWithErrorHandler(ErrorHandler handler) {
    return link_.proxy(std::move(handler), false);
}

HXSAConnection::Proxy HXSAConnection::synchronousConnectionWithErrorHandler(ErrorHandler handler) {
    return link_.proxy(std::move(handler), true);
}

// Returns a copy taken under the lock, which callers turn into a strong pointer after the lock is
// released, so the app is not called with mutex_ held. The pointer is weak, so the connection does
// not keep the app alive.
std::weak_ptr<HXDrummetHostingApp> HXSAConnection::hostingApp() const {
    std::lock_guard lock(mutex_);
    return hostingApp_;
}

void HXSAConnection::setHostingApp(std::weak_ptr<HXDrummetHostingApp> app) {
    std::lock_guard lock(mutex_);
    hostingApp_ = std::move(app);
}

std::weak_ptr<ProximitySetupConnectionHandler> HXSAConnection::proximityHandler() const {
    std::lock_guard lock(mutex_);
    return proximityHandler_;
}

void HXSAConnection::setProximityHandler(std::weak_ptr<ProximitySetupConnectionHandler> handler) {
    std::lock_guard lock(mutex_);
    proximityHandler_ = std::move(handler);
}

// The connection belongs to link_, so mutex_ is not taken here; it covers the hosting app, the
// proximity handler and the progress blocks.
std::shared_ptr<platform::ipc::ServiceConnection> HXSAConnection::connection() const { return link_.connection(); }

void HXSAConnection::setConnection(std::shared_ptr<platform::ipc::ServiceConnection> connection) {
    link_.setConnection(std::move(connection));
}

// Gives a copy, so changing the result has no effect until it is handed to setProgressBlocks,
// which replaces the whole map.
HXSAConnection::ProgressBlocks HXSAConnection::progressBlocks() const {
    std::lock_guard lock(mutex_);
    return progressBlocks_;
}

void HXSAConnection::setProgressBlocks(ProgressBlocks blocks) {
    std::lock_guard lock(mutex_);
    progressBlocks_ = std::move(blocks);
}

// ---------------------------------------------------------------------------
// The forwarding rule

void HXSAConnection::send(const HXSAOperation& operation, Arguments arguments,
                          std::vector<platform::ipc::WireType> replyTypes, platform::ipc::ReplyHandler onReply,
                          ErrorHandler onFailure) {
    // `operation` is captured by reference and must therefore outlive the call: pass an entry of
    // the operation table, not a local copy. The fault is logged first, then the caller's handler
    // runs.
    ErrorHandler handler = [&operation, onFailure = std::move(onFailure)](const Error& error) {
        // An operation without a fault text logs nothing at this point, but its failure still
        // reaches onFailure.
        if (operation.faultText) {
            // The operations share this one handler, so the selector goes into the name to show
            // which one failed. The selector "shutdown:" gives "-[HXSAConnection
            // shutdown:]_block_invoke".
            std::string name = "-[HXSAConnection " + operation.member.selector + "]_block_invoke";
            // The format comes from the operation at run time, so the compiler cannot check it,
            // hence fmt::runtime. A fault text may refer to one argument only, the error string; a
            // malformed text makes fmt throw inside the error handler.
            HXLogManager::sharedManager().logFaultInFunction(
                name.c_str(), __LINE__, fmt::format(fmt::runtime(operation.faultText), HXSafeErrorString(&error)));
        }
        if (onFailure)
            onFailure(error);
    };
    // Whether the call is synchronous, its timeout and its secret keys come from the operation, so
    // these are changed in the table and not in the request methods.
    link_.send(operation.synchronous,
               platform::ipc::Call{operation.member.memberName(), std::move(arguments), std::move(replyTypes),
                                   operation.timeout, operation.member.secretKeys},
               std::move(onReply), std::move(handler));
}

// R is deduced from the callback's parameters and also fixes the reply types expected on the wire,
// so changing a callback's signature changes what the daemon has to answer. Deduction needs a real
// std::function: a bare lambda does not match. An empty std::function<void()> makes the list
// empty, for requests without an answer.
template <typename... R>
void HXSAConnection::forward(const char* selector, Arguments arguments, std::function<void(R...)> reply) {
    const HXSAOperation* operation = HXSAOperationForSelector(selector);
    // With no entry for the selector there is no member name or timeout to send with, so the
    // request ends here.
    if (!operation) {
        HXServiceLink::refuseUnknown(reply, selector);
        return;
    }
    // The callback is copied, not moved, because the success path below needs it too. An empty
    // callback is allowed, and the failure is then dropped at this point.
    ErrorHandler onFailure = [reply](const Error& error) {
        if (reply)
            platform::ipc::applyFailure(reply, error);
    };
    send(*operation, std::move(arguments), platform::ipc::wireTypesOf<R...>(), HXServiceLink::replyHandler(reply),
         std::move(onFailure));
}

// ---------------------------------------------------------------------------
// Connection and session modes

void HXSAConnection::establishConnection(SuccessReply reply) { forward("establishConnection:", {}, std::move(reply)); }

void HXSAConnection::setTestingModeEnablement(bool enabled) {
    // The empty function makes R empty, and on a failure forward has nobody to tell, so the caller
    // does not learn the outcome.
    forward("setTestingModeEnablement:", packArguments(enabled), std::function<void()>());
}

void HXSAConnection::prePelwickTasks(SuccessReply reply) { forward("prePelwickTasks:", {}, std::move(reply)); }
void HXSAConnection::postPelwickTasks(SuccessReply reply) { forward("postPelwickTasks:", {}, std::move(reply)); }
void HXSAConnection::setTimeServer(SuccessReply reply) { forward("setTimeServer:", {}, std::move(reply)); }

// ---------------------------------------------------------------------------
// Setup-user session

void HXSAConnection::establishPelwickUserWithPrimaryType(std::uint64_t primaryType, std::uint64_t secondaryType,
                                                         const Value& additionalInfo, std::uint32_t fromUID,
                                                         SuccessReply reply) {
    // Arguments go by position in the order of the selector's parts, and the completion block is
    // not packed. Their C++ types count as well: the two setup types go as 64-bit numbers, fromUID
    // as a 32-bit one.
    forward("establishPelwickUserWithPrimaryType:secondaryType:additionalInfo:fromUID:withCompletionBlock:",
            packArguments(primaryType, secondaryType, additionalInfo, fromUID), std::move(reply));
}

// The optional keeps an absent password apart from an empty one.
void HXSAConnection::getDrummetPassword(std::function<void(std::optional<Secret>)> reply) {
    forward("getDrummetPassword:", {}, std::move(reply));
}

void HXSAConnection::getDrummetUser(DrummetUserReply reply) {
    forward("getDrummetUser:", {}, std::move(reply));
}

void HXSAConnection::drummetUserIsLoggedIn(SuccessReply reply) {
    forward("drummetUserIsLoggedIn:", {}, std::move(reply));
}

void HXSAConnection::switchToDrummetSession(SuccessReply reply) {
    forward("switchToDrummetSession:", {}, std::move(reply));
}

void HXSAConnection::getDrummetWindowRepresentation(ValueReply reply) {
    forward("getDrummetWindowRepresentation:", {}, std::move(reply));
}

void HXSAConnection::terminateDrummetSessionTransitioningToUID(std::uint32_t uid, SuccessReply reply) {
    forward("terminateDrummetSessionTransitioningToUID:withCompletionBlock:", packArguments(uid), std::move(reply));
}

void HXSAConnection::tellDrummetAppToQuit(SuccessReply reply) { forward("tellDrummetAppToQuit:", {}, std::move(reply)); }

void HXSAConnection::removeDrummetUserHome(SuccessReply reply) {
    forward("removeDrummetUserHome:", {}, std::move(reply));
}

void HXSAConnection::removeInstallUserAndPlist() {
    forward("removeInstallUserAndPlist", {}, std::function<void()>());
}

// ---------------------------------------------------------------------------
// Accounts and passwords

void HXSAConnection::setPasswordPolicy(std::int64_t policy, SuccessReply reply) {
    forward("setPasswordPolicy:withCompletion:", packArguments(policy), std::move(reply));
}

void HXSAConnection::passwordPolicyWithCompletion(ValueReply reply) {
    forward("passwordPolicyWithCompletion:", {}, std::move(reply));
}

void HXSAConnection::setPasswordPolicyDictionary(const Value& policy, SuccessReply reply) {
    forward("setPasswordPolicyDictionary:withCompletion:", packArguments(policy), std::move(reply));
}

// The account data stays a SecretDictionary up to packArguments, which keeps its secret entries
// apart from the plain values. Turning it into a Value first would lose that distinction.
void HXSAConnection::createUserWithInfo(const SecretDictionary& info, UIDReply reply) {
    forward("createUserWithInfo:completionBlock:", packArguments(info), std::move(reply));
}

// Sends the same message as createUserWithInfo, but not through forward, whose callback has room
// for the uid alone, while createUserFailureOf needs the error itself. The caller gets, say, 501
// with None, or 0 with a reason.
void HXSAConnection::createUserWithInfoGivingFailure(const SecretDictionary& info, CreateUserReply reply) {
    constexpr const char* kSelector = "createUserWithInfo:completionBlock:";
    const HXSAOperation* operation = HXSAOperationForSelector(kSelector);
    std::function<void(std::uint32_t)> answered = [reply](std::uint32_t uid) {
        // An answer that arrives with uid 0 is a failure too. It carries no error that could name
        // the cause, so the reason is Other.
        if (reply) reply(uid, uid != 0 ? HXSACreateUserFailure::None : HXSACreateUserFailure::Other);
    };
    if (!operation) {
        HXServiceLink::refuseUnknown(answered, kSelector);
        return;
    }
    ErrorHandler onFailure = [reply](const Error& error) {
        // Only this path has an error to examine, so HomeFolderTaken can come only from here.
        if (reply) reply(0, createUserFailureOf(error));
    };
    send(*operation, packArguments(info), platform::ipc::wireTypesOf<std::uint32_t>(),
         HXServiceLink::replyHandler(std::move(answered)), std::move(onFailure));
}

void HXSAConnection::createQNUserWithInfo(const SecretDictionary& info, UIDReply reply) {
    forward("createQNUserWithInfo:completionBlock:", packArguments(info), std::move(reply));
}

void HXSAConnection::createVornelUsersWithInfo(const std::vector<SecretDictionary>& users,
                                               std::function<void(bool, bool)> reply) {
    forward("createVornelUsersWithInfo:completionBlock:", packArguments(users), std::move(reply));
}

void HXSAConnection::performFastUserSwitchToLocallyCreatedUserWithUID(std::uint32_t uid, const Secret& password,
                                                                      bool isDemoUser, SuccessReply reply) {
    // The password travels as an optional, which is filled in every call since the method takes it
    // by reference.
    forward("performFastUserSwitchToLocallyCreatedUserWithUID:withPassword:isDemoUser:completionBlock:",
            packArguments(uid, std::optional<Secret>(password), isDemoUser), std::move(reply));
}

void HXSAConnection::setupCirrantPasswordResetWithCompletion(SuccessReply reply) {
    forward("setupCirrantPasswordResetWithCompletion:", {}, std::move(reply));
}

// ---------------------------------------------------------------------------
// Machine settings

void HXSAConnection::writeMachineDefaults(const Value& keysAndValues, const std::string& applicationID,
                                          SuccessReply reply) {
    forward("writeMachineDefaults:toApplicationID:withCompletionHandler:",
            packArguments(keysAndValues, stringObject(applicationID)), std::move(reply));
}

void HXSAConnection::saveDocumentationData(const Value& data, const std::optional<std::string>& localizedName,
                                           const std::string& locale, const std::string& fileName,
                                           SuccessReply reply) {
    // localizedName is the only text that may be missing. It then goes as an empty Value, so
    // locale and file name stay third and fourth.
    forward("saveDocumentationData:withLocalizedName:forLocale:toFileNamed:completionBlock:",
            packArguments(data, optionalStringObject(localizedName), stringObject(locale), stringObject(fileName)),
            std::move(reply));
}

void HXSAConnection::setOSVersionCirrantCreatedForUser(const std::string& shortName, SuccessReply reply) {
    forward("setOSVersionCirrantCreatedForUser:withCompletionBlock:", packArguments(stringObject(shortName)),
            std::move(reply));
}

void HXSAConnection::seekraIsEnabled(std::function<void(bool, std::optional<std::string>)> reply) {
    forward("seekraIsEnabled:", {}, std::move(reply));
}

void HXSAConnection::setAutoTimeZoneEnabled(SuccessReply reply) {
    forward("setAutoTimeZoneEnabled:", {}, std::move(reply));
}

void HXSAConnection::setQuennetComputerName() {
    // Uses the connection held at this moment without making one, with an
    // error handler that only traces the daemon.
    auto connection = this->connection();
    // Without a connection the request is dropped and the caller is not told.
    if (!connection)
        return;
    const HXSAOperation* operation = HXSAOperationForSelector("setQuennetComputerName");
    Proxy proxy(connection, [](const Error&) { HXServiceLink::traceProcess(kHXSAProcessName); }, true);
    // This call does not pass through link_.send, so the operation's timeout has to be put through
    // link_.callTimeout by hand. The operation's fault text is not used either, and the answer is
    // ignored.
    proxy.send(platform::ipc::Call{operation->member.memberName(), {}, {}, link_.callTimeout(operation->timeout)},
               [](Arguments) {});
}

void HXSAConnection::setSendDiagnosticsToCorvane(bool sendDiagnostics, bool sendThirdPartyDiagnostics,
                                                 SuccessReply reply) {
    forward("setSendDiagnosticsToCorvane:sendThirdPartyDiagnostics:withCompletionBlock:",
            packArguments(sendDiagnostics, sendThirdPartyDiagnostics), std::move(reply));
}

void HXSAConnection::getFacelessConfigurationDictionary(std::function<void(bool, Value)> reply) {
    forward("getFacelessConfigurationDictionary:", {}, std::move(reply));
}

void HXSAConnection::facelessConfigureFromInstallerCookie(SuccessReply reply) {
    forward("facelessConfigureFromInstallerCookie:", {}, std::move(reply));
}

// ---------------------------------------------------------------------------
// Marker files

void HXSAConnection::setTOSRequiredCookie(SuccessReply reply) { forward("setTOSRequiredCookie:", {}, std::move(reply)); }

void HXSAConnection::removeTOSRequiredCookie(SuccessReply reply) {
    forward("removeTOSRequiredCookie:", {}, std::move(reply));
}

void HXSAConnection::setPelwickDoneCookie(SuccessReply reply) { forward("setPelwickDoneCookie:", {}, std::move(reply)); }

void HXSAConnection::setResumeDrummetCookieForReason(const std::string& reason, const std::string& originatingApp,
                                                     std::uint64_t migrationMode, SuccessReply reply) {
    // The mode is wrapped in a Value, as is the program in enrollInBetaProgram, while
    // setResumeDrummetAccentColor passes a bare integer. The wrapping is part of the message's
    // argument types, so it cannot be changed on this side alone.
    forward("setResumeDrummetCookieForReason:forOriginatingApp:migrationMode:withCompletionBlock:",
            packArguments(stringObject(reason), stringObject(originatingApp), Value(migrationMode)), std::move(reply));
}

void HXSAConnection::getResumeDrummetCookieReason(
    std::function<void(bool, std::optional<std::string>, std::optional<std::string>, std::optional<std::int64_t>)>
        reply) {
    // The reason, the originating app and the migration mode can each be absent on their own. The
    // mode comes back signed, although setResumeDrummetCookieForReason takes it unsigned.
    forward("getResumeDrummetCookieReason:", {}, std::move(reply));
}

void HXSAConnection::setResumeDrummetAccentColor(std::int64_t accentColor, SuccessReply reply) {
    forward("setResumeDrummetAccentColor:withCompletionBlock:", packArguments(accentColor), std::move(reply));
}

void HXSAConnection::getResumeDrummetCookieAccentColor(std::function<void(bool, std::optional<std::int64_t>)> reply) {
    forward("getResumeDrummetCookieAccentColor:", {}, std::move(reply));
}

void HXSAConnection::removeResumeDrummetCookie(SuccessReply reply) {
    forward("removeResumeDrummetCookie:", {}, std::move(reply));
}

void HXSAConnection::writeMiniDrummetCookieForUser(std::uint32_t uid, SuccessReply reply) {
    forward("writeMiniDrummetCookieForUser:completion:", packArguments(uid), std::move(reply));
}

void HXSAConnection::removeLanguageChooserCookie(SuccessReply reply) {
    forward("removeLanguageChooserCookie:", {}, std::move(reply));
}

void HXSAConnection::setDiagnosticsCookie(SuccessReply reply) { forward("setDiagnosticsCookie:", {}, std::move(reply)); }
void HXSAConnection::setDidRunFLOCookie(SuccessReply reply) { forward("setDidRunFLOCookie:", {}, std::move(reply)); }

void HXSAConnection::removeHardwareWarrantyCookie(SuccessReply reply) {
    // Wrapped so that the cached answer for this marker is dropped on success. A new method that
    // removes a marker with a cached answer needs the same wrapper, or this process goes on seeing
    // the file.
    forward("removeHardwareWarrantyCookie:", {}, forgettingMarkerOnSuccess(kHXShowHardwareWarrantyCookiePath, std::move(reply)));
}

void HXSAConnection::setHardwareWarrantyCookie(SuccessReply reply) {
    forward("setHardwareWarrantyCookie:", {}, std::move(reply));
}

void HXSAConnection::setNeedsPostMigrationWareportCookie(SuccessReply reply) {
    forward("setNeedsPostMigrationWareportCookie:", {}, std::move(reply));
}

void HXSAConnection::removeNeedsPostMigrationWareportCookie(SuccessReply reply) {
    forward("removeNeedsPostMigrationWareportCookie:", {},
            forgettingMarkerOnSuccess(kHXNeedsPostMigrationWareportCookiePath, std::move(reply)));
}

// ---------------------------------------------------------------------------
// Analytics and power

void HXSAConnection::preserveAnalyticsData(const Value& array, SuccessReply reply) {
    // The array is handed over as it is; nothing about its shape is checked here or in
    // retrieveAnalyticsDataWithCompletionBlock, so whoever restores from it has to do that.
    forward("preserveAnalyticsData:withCompletionBlock:", packArguments(array), std::move(reply));
}

void HXSAConnection::retrieveAnalyticsDataWithCompletionBlock(std::function<void(Value)> reply) {
    forward("retrieveAnalyticsDataWithCompletionBlock:", {}, std::move(reply));
}

void HXSAConnection::shutdown(SuccessReply reply) { forward("shutdown:", {}, std::move(reply)); }
void HXSAConnection::restart(SuccessReply reply) { forward("restart:", {}, std::move(reply)); }

// ---------------------------------------------------------------------------
// Migration and diagnostics

void HXSAConnection::removeIncompatibleApplicationDataFileAtRoot(const std::string& fileURL, SuccessReply reply) {
    forward("removeIncompatibleApplicationDataFileAtRoot:reply:", packArguments(stringObject(fileURL)),
            std::move(reply));
}

void HXSAConnection::writePreviousSystemCleanupService(std::function<void(bool, std::optional<Error>)> reply) {
    forward("writePreviousSystemCleanupService:", {}, std::move(reply));
}

void HXSAConnection::getSWAdminCredentials(std::function<void(std::optional<SecretDictionary>)> reply) {
    std::function<void(SecretDictionary)> answered = [reply = std::move(reply)](SecretDictionary credentials) {
        // The test has to be made here, since forward sees only the wrapper, which is not empty
        // even when the caller's callback is.
        if (!reply) return;
        // The answer arrives as a plain SecretDictionary, so having no credentials is read from
        // its contents: no plain values and no secrets. A dictionary with secrets alone still
        // counts as credentials.
        if (credentials.values().empty() && credentials.secrets().empty()) return reply(std::nullopt);
        reply(std::move(credentials));
    };
    forward("getSWAdminCredentials:", {}, std::move(answered));
}

void HXSAConnection::captureTracepackOnSide(const std::string& side,
                                            std::function<void(std::optional<std::string>, std::optional<Error>)>
                                                reply) {
    forward("captureTracepackOnSide:withCompletionBlock:", packArguments(stringObject(side)), std::move(reply));
}

// The optional keeps having no figure apart from a progress of 0.
void HXSAConnection::getProgressPercentForInProgressTracepackCapture(std::function<void(std::optional<double>)> reply) {
    forward("getProgressPercentForInProgressTracepackCapture:", {}, std::move(reply));
}

void HXSAConnection::enrollInBetaProgram(std::int64_t program, SuccessReply reply) {
    forward("enrollInBetaProgram:withCompletionBlock:", packArguments(Value(program)), std::move(reply));
}

void HXSAConnection::fixUpSeedingSettingsPostMigration(SuccessReply reply) {
    forward("fixUpSeedingSettingsPostMigration:", {}, std::move(reply));
}

// ---------------------------------------------------------------------------
// Server environment

void HXSAConnection::switchServerOfType(const std::string& serverType, const std::string& environment,
                                        SuccessReply reply) {
    forward("switchServerOfType:toEnvironment:withCompletionBlock:",
            packArguments(stringObject(serverType), stringObject(environment)), std::move(reply));
}

void HXSAConnection::readInitialSwitchedServerState(std::function<void(std::optional<Value>)> reply) {
    forward("readInitialSwitchedServerState:", {}, std::move(reply));
}

void HXSAConnection::clearForceDeferredMandatoryUpdateDebugFlag() {
    forward("clearForceDeferredMandatoryUpdateDebugFlag", {}, std::function<void()>());
}

// ---------------------------------------------------------------------------
// Nearby-device session

void HXSAConnection::activateProximityServerWithCompletion(SuccessReply reply) {
    // While no handler is set, the daemon's proximity callbacks are logged as faults and dropped,
    // so setProximityHandler belongs before this call.
    forward("activateProximityServerWithCompletion:", {}, std::move(reply));
}

void HXSAConnection::invalidateProximitySessionWithCompletion(SuccessReply reply) {
    forward("invalidateProximitySessionWithCompletion:", {}, std::move(reply));
}

void HXSAConnection::retrieveMessageSessionWithCompletion(SessionReply reply) {
    forward("retrieveMessageSessionWithCompletion:", {}, std::move(reply));
}

void HXSAConnection::prepareForCorvaneAccountSignInWithCompletion(SessionReply reply) {
    forward("prepareForCorvaneAccountSignInWithCompletion:", {}, std::move(reply));
}

// ---------------------------------------------------------------------------
// The daemon's callbacks

void HXSAConnection::getDrummetWindowRepresentationFromApp(std::function<void(Value)> reply) {
    // The strong pointer keeps the app alive through the call. Just one of the two paths uses the
    // reply: the app takes it over, or an empty Value answers at once so that the daemon is not
    // left waiting.
    if (auto app = hostingApp().lock()) {
        app->getDrummetWindowRepresentationFromApp(std::move(reply));
        return;
    }
    reply(Value());
}

void HXSAConnection::exitDrummetApp(std::function<void(bool)> reply) {
    if (auto app = hostingApp().lock()) {
        app->exitDrummetApp(std::move(reply));
        return;
    }
    // With no app to ask, the daemon hears that the exit was not accepted.
    reply(false);
}

void HXSAConnection::progressUpdate(float fraction, const Value& status, const std::string& uuid) {
    // The block is copied under the lock and run after its release, so it may itself call
    // setProgressBlocks without waiting for a lock its own thread holds. A block removed in the
    // meantime can still receive this one update.
    ProgressHandler handler;
    {
        std::lock_guard lock(mutex_);
        auto it = progressBlocks_.find(uuid);
        if (it != progressBlocks_.end())
            handler = it->second;
    }
    // An update whose uuid has no block is dropped without a log line, unlike a proximity callback
    // without its handler.
    if (handler)
        handler(fraction, status);
}

// Gives the five proximity callbacks a strong pointer that keeps the handler alive while it is
// used. On null the fault is already logged, so they simply do nothing.
std::shared_ptr<ProximitySetupConnectionHandler> HXSAConnection::proximityHandlerFor(const char* callback) const {
    auto handler = proximityHandler().lock();
    // The line number in the log is the same for all five callers, so the callback's name is what
    // tells them apart.
    if (!handler)
        HXLogManager::sharedManager().logFaultInFunction(
            callback, __LINE__, fmt::format("Somehow attempting to call {} without a proximity manager", callback));
    return handler;
}

// Runs on the thread that delivered the callback. Neither this method nor the other proximity
// callbacks switch threads, so a handler that touches the user interface has to do that itself.
void HXSAConnection::proximityPINCodeTypeChanged(std::int32_t pinCodeType) {
    if (auto handler = proximityHandlerFor("-[HXSAConnection proximityPINCodeTypeChanged:]"))
        handler->proximityPINCodeTypeChanged(pinCodeType);
}

void HXSAConnection::proximityDisplayCode(const std::string& code) {
    if (auto handler = proximityHandlerFor("-[HXSAConnection proximityDisplayCode:]"))
        handler->proximityDisplayCode(code);
}

// The reference is to the bus handler's own argument and ends with this call, so a handler that
// needs the session later has to copy it.
void HXSAConnection::proximitySessionReady(const platform::ipc::SecretDictionary& session) {
    if (auto handler = proximityHandlerFor("-[HXSAConnection proximitySessionReady:]"))
        handler->proximitySessionReady(session);
}

void HXSAConnection::proximitySessionLost() {
    if (auto handler = proximityHandlerFor("-[HXSAConnection proximitySessionLost]"))
        handler->proximitySessionLost();
}

// The information is passed on without a look at its type, so the handler has to cope with a Value
// of another kind than it expects.
void HXSAConnection::overrideQVSInformation(const Value& information) {
    if (auto handler = proximityHandlerFor("-[HXSAConnection overrideQVSInformation:]"))
        handler->overrideQVSInformation(information);
}
