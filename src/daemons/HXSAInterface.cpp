/*
 * Holds the table of daemon operations that the client can send, one row per selector, with the
 * argument and reply types, the choice of blocking or non-blocking call, the time-out, an optional
 * fault text and the names of secret dictionary entries. The rows are built once, on first use,
 * and then shared. Looking up one operation and describing the whole interface to the messaging
 * layer both read this same table, so a changed row changes both. A row's types must match what
 * the daemon expects for that selector.
 */
#include "daemons/HXSAInterface.h"

#include "flow/neighbours/MigrationCredentials.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/Argument.h"
#include "platform/ipc/SecretDictionary.h"
#include "platform/proximity/ProximityMessageSession.h"

#include <chrono>
#include <cstdint>
#include <optional>

using platform::Error;
using platform::Value;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::SecretDictionary;
using std::int32_t;
using std::int64_t;
using std::optional;
using std::uint32_t;
using std::uint64_t;

namespace {

using Object = Value;  // any object argument or reply: string, number, dictionary, array, data, session
using NilError = optional<Error>;
using Password = optional<platform::Secret>;

// Only a row marked Sync makes its caller block until the reply or the failure reply has run.
// Async is the default, so a new row that must block has to say so.
enum class Proxy { Async, Sync };

template <typename... I, typename... O>
HXSAOperation operation(const char* selector, In<I...>, Out<O...>, Proxy proxy = Proxy::Async,
                        platform::ipc::Timeout timeout = kHXDefaultOperationTimeout, const char* fault = nullptr,
                        std::vector<std::string> secretKeys = {}) {
    // The wire types keep the order written in the row, so swapping two entries in In or Out
    // changes the contract even if the code still compiles. The key list was taken by value and
    // can be moved, leaving the caller's own list untouched.
    return HXSAOperation{platform::ipc::MemberDescription{selector, platform::ipc::wireTypesOf<I...>(),
                                                          platform::ipc::wireTypesOf<O...>(), std::move(secretKeys)},
                         proxy == Proxy::Sync, timeout, fault};
}

// Rows follow the selector's colons: one for each In type, plus one for the completion block when
// Out is not empty. So "setPasswordPolicy:withCompletion:" has two colons for one int64_t and a
// reply, while "setTestingModeEnablement:" has one colon, one bool and no reply values. The types
// are those sent on the wire, not always those of the client method: enrollInBetaProgram takes an
// int64_t there but is listed as Object here.
std::vector<HXSAOperation> makeOperations() {
    using namespace std::chrono;
    // Shared by the three user-creation rows, each of which gets its own copy. The fast user
    // switch needs no key list, because its password is an argument of a secret type and not an
    // entry in a dictionary.
    const auto& secrets = HXUserCreationSecretKeys();
    // Default arguments can only be left out from the end, so a row with a fault text or secret
    // keys must also spell out the proxy and time-out before them. This is the same value as the
    // default, so naming it does not alter the row's time-out.
    constexpr platform::ipc::Timeout standard = kHXDefaultOperationTimeout;
    return {
        operation("establishConnection:", In<>{}, Out<bool>{}),
        operation("setTestingModeEnablement:", In<bool>{}, Out<>{}, Proxy::Async, standard, "Error setting testing mode: {}"),
        operation("prePelwickTasks:", In<>{}, Out<bool>{}),
        operation("postPelwickTasks:", In<>{}, Out<bool>{}),
        operation("setTimeServer:", In<>{}, Out<bool>{}),
        operation("establishPelwickUserWithPrimaryType:secondaryType:additionalInfo:fromUID:withCompletionBlock:",
                  In<uint64_t, uint64_t, Object, uint32_t>{}, Out<bool>{}),
        // The caller waits at most 300 seconds for the setup password.
        operation("getDrummetPassword:", In<>{}, Out<Password>{}, Proxy::Async, seconds(300)),
        operation("getDrummetUser:", In<>{}, Out<bool, uint64_t, uint64_t, Object, uint32_t>{}),
        operation("drummetUserIsLoggedIn:", In<>{}, Out<bool>{}),
        operation("switchToDrummetSession:", In<>{}, Out<bool>{}),
        operation("getDrummetWindowRepresentation:", In<>{}, Out<Object>{}),
        operation("terminateDrummetSessionTransitioningToUID:withCompletionBlock:", In<uint32_t>{}, Out<bool>{}),
        operation("tellDrummetAppToQuit:", In<>{}, Out<bool>{}),
        operation("removeDrummetUserHome:", In<>{}, Out<bool>{}),
        operation("setPasswordPolicy:withCompletion:", In<int64_t>{}, Out<bool>{}),
        operation("passwordPolicyWithCompletion:", In<>{}, Out<Object>{}),
        operation("setPasswordPolicyDictionary:withCompletion:", In<Object>{}, Out<bool>{}),
        operation("writeMachineDefaults:toApplicationID:withCompletionHandler:", In<Object, Object>{}, Out<bool>{}),
        operation("createUserWithInfo:completionBlock:", In<SecretDictionary>{}, Out<uint32_t>{}, Proxy::Sync, standard,
                  nullptr, secrets),
        operation("createQNUserWithInfo:completionBlock:", In<SecretDictionary>{}, Out<uint32_t>{}, Proxy::Sync, standard,
                  nullptr, secrets),
        operation("createVornelUsersWithInfo:completionBlock:", In<std::vector<SecretDictionary>>{}, Out<bool, bool>{},
                  Proxy::Sync, standard, nullptr, secrets),
        operation("performFastUserSwitchToLocallyCreatedUserWithUID:withPassword:isDemoUser:completionBlock:",
                  In<uint32_t, Password, bool>{}, Out<bool>{}, Proxy::Sync),
        operation("preserveAnalyticsData:withCompletionBlock:", In<Object>{}, Out<bool>{}),
        operation("retrieveAnalyticsDataWithCompletionBlock:", In<>{}, Out<Object>{}),
        operation("setupCirrantPasswordResetWithCompletion:", In<>{}, Out<bool>{}),
        operation("getFacelessConfigurationDictionary:", In<>{}, Out<bool, Object>{}),
        operation("facelessConfigureFromInstallerCookie:", In<>{}, Out<bool>{}),
        operation("shutdown:", In<>{}, Out<bool>{}),
        operation("restart:", In<>{}, Out<bool>{}),
        operation("removeIncompatibleApplicationDataFileAtRoot:reply:", In<Object>{}, Out<bool>{}),
        operation("saveDocumentationData:withLocalizedName:forLocale:toFileNamed:completionBlock:",
                  In<Object, Object, Object, Object>{}, Out<bool>{}),
        operation("setOSVersionCirrantCreatedForUser:withCompletionBlock:", In<Object>{}, Out<bool>{}),
        operation("seekraIsEnabled:", In<>{}, Out<bool, Object>{}),
        operation("setAutoTimeZoneEnabled:", In<>{}, Out<bool>{}),
        operation("setQuennetComputerName", In<>{}, Out<>{}, Proxy::Sync),
        operation("setTOSRequiredCookie:", In<>{}, Out<bool>{}),
        operation("removeTOSRequiredCookie:", In<>{}, Out<bool>{}),
        operation("setPelwickDoneCookie:", In<>{}, Out<bool>{}),
        operation("setResumeDrummetCookieForReason:forOriginatingApp:migrationMode:withCompletionBlock:",
                  In<Object, Object, Object>{}, Out<bool>{}),
        operation("getResumeDrummetCookieReason:", In<>{}, Out<bool, Object, Object, Object>{}),
        operation("setResumeDrummetAccentColor:withCompletionBlock:", In<int64_t>{}, Out<bool>{}),
        operation("getResumeDrummetCookieAccentColor:", In<>{}, Out<bool, Object>{}),
        operation("removeResumeDrummetCookie:", In<>{}, Out<bool>{}),
        operation("writeMiniDrummetCookieForUser:completion:", In<uint32_t>{}, Out<bool>{}),
        operation("removeLanguageChooserCookie:", In<>{}, Out<bool>{}),
        operation("setSendDiagnosticsToCorvane:sendThirdPartyDiagnostics:withCompletionBlock:", In<bool, bool>{},
                  Out<bool>{}),
        operation("setDiagnosticsCookie:", In<>{}, Out<bool>{}),
        operation("setDidRunFLOCookie:", In<>{}, Out<bool>{}),
        operation("removeHardwareWarrantyCookie:", In<>{}, Out<bool>{}),
        operation("removeInstallUserAndPlist", In<>{}, Out<>{}),
        operation("setHardwareWarrantyCookie:", In<>{}, Out<bool>{}),
        operation("setNeedsPostMigrationWareportCookie:", In<>{}, Out<bool>{}),
        operation("removeNeedsPostMigrationWareportCookie:", In<>{}, Out<bool>{}),
        operation("switchServerOfType:toEnvironment:withCompletionBlock:", In<Object, Object>{}, Out<bool>{}),
        operation("readInitialSwitchedServerState:", In<>{}, Out<Object>{}),
        operation("clearForceDeferredMandatoryUpdateDebugFlag", In<>{}, Out<>{}),
        operation("writePreviousSystemCleanupService:", In<>{}, Out<bool, NilError>{}),
        // The migration pane waits at most 30 seconds for the credentials.
        // The administrator's password crosses the bus as a secret.
        operation("getSWAdminCredentials:", In<>{}, Out<SecretDictionary>{}, Proxy::Async, seconds(30), nullptr,
                  {kSwAuthenticatedAdminPasswordKey}),
        // Long work: capturing the diagnostics archive.
        operation("captureTracepackOnSide:withCompletionBlock:", In<Object>{}, Out<Object, NilError>{}, Proxy::Async,
                  minutes(10)),
        // The progress poll waits at most 600 seconds.
        operation("getProgressPercentForInProgressTracepackCapture:", In<>{}, Out<Object>{}, Proxy::Async,
                  seconds(600)),
        operation("enrollInBetaProgram:withCompletionBlock:", In<Object>{}, Out<bool>{}),
        operation("fixUpSeedingSettingsPostMigration:", In<>{}, Out<bool>{}),
        operation("activateProximityServerWithCompletion:", In<>{}, Out<bool>{}, Proxy::Async, standard,
                  "Error activating proximity: {}"),
        operation("invalidateProximitySessionWithCompletion:", In<>{}, Out<bool>{}, Proxy::Async, standard,
                  "Error invalidating proximity: {}"),
        // The message sessions carry the phone's Wi-Fi passwords and account token as secrets.
        operation("retrieveMessageSessionWithCompletion:", In<>{}, Out<SecretDictionary>{}, Proxy::Async, standard,
                  "Error fetching proximity session: {}", platform::proximity::messageSessionSecretKeys()),
        operation("prepareForCorvaneAccountSignInWithCompletion:", In<>{}, Out<SecretDictionary>{}, Proxy::Async,
                  standard, "Error fetching proximity session: {}", platform::proximity::messageSessionSecretKeys()),
    };
}

}  // namespace

const std::vector<HXSAOperation>& HXSAOperations() {
    // A function-local static is initialised on the first call, and the language makes that safe
    // when several threads arrive together. The vector is const and never resized, so pointers to
    // its rows stay valid until the program's statics are destroyed.
    static const std::vector<HXSAOperation> operations = makeOperations();
    return operations;
}

// Returns a pointer into the shared table, which the caller must not delete.
const HXSAOperation* HXSAOperationForSelector(const std::string& selector) {
    for (const HXSAOperation& op : HXSAOperations()) {
        // The whole selector must match, colons included: "shutdown:" finds its row but "shutdown"
        // does not. The first match wins, so a second row with the same selector would never be
        // found here.
        if (op.member.selector == selector)
            return &op;
    }
    // An unknown selector gives null, so callers must check before using the result.
    return nullptr;
}

// Builds a new description on each call and returns it by value.
platform::ipc::InterfaceDescription HXSAInterface() {
    platform::ipc::InterfaceDescription description(kHXSAInterfaceName);
    // Only the member part is passed on: selector, wire types and secret keys. The proxy choice,
    // time-out and fault text stay in the table, so changing those leaves the described interface
    // as it was.
    for (const HXSAOperation& op : HXSAOperations())
        description.add(op.member);
    return description;
}
