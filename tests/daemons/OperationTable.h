/*
 * Builds a table that lets a test put many forwarding methods through one loop. A row's function
 * starts one operation on the connection it is given, with fixed sample arguments, and passes a
 * block made by the recorder as the reply. The types named in that block are the parameters of the
 * method's reply, and the row's failure text has one entry for each of them, in the same order.
 * The rows do not depend on one another, and the connection and the recorder belong to the caller,
 * who decides whether they are shared between rows.
 */
#pragma once
// One row per daemon operation: how a test calls the client's forwarding
// method, and what its reply block gets when the daemon cannot be reached.

#include "ReplyRecorder.h"

#include "daemons/HXSAConnection.h"

#include <functional>
#include <string>
#include <vector>

namespace daemons_testing {

// The rows are filled in by position, so the order of the members matters: selector, call, failure
// text. Swapping the two strings would still compile, but a test would then compare a reply with a
// selector.
struct OperationRow {
    // A label for the row. Nothing here looks a method up by it: what runs is decided by the
    // function beside it, so the two have to be changed together when an operation is renamed.
    std::string selector;
    // Takes both objects by reference and makes a single call on the connection. The recorder is
    // an argument rather than a capture, so a test can hand in a new one for each row and keep the
    // replies apart. Rows without a reply block leave the recorder unnamed and unused.
    std::function<void(HXSAConnection&, ReplyRecorder&)> call;
    // The failure reply, or "" for an operation without a reply block.
    std::string failureReply;
};

// Makes a new vector on each call. The failure texts follow from the block's types: bool gives NO,
// a plain integer 0, an empty optional, a Value or a SecretDictionary nil, and an optional Error
// "delivery error", because the error is the one part that is filled in when the daemon cannot be
// reached. So a block of bool, two std::uint64_t, a Value and a std::uint32_t gives "NO, 0, 0,
// nil, 0". A new row needs the same block types as its method and one entry for each, or the empty
// text if the method takes no block.
inline std::vector<OperationRow> operationRows() {
    using platform::Error;
    using platform::Secret;
    using platform::Value;
    using platform::ipc::SecretDictionary;
    using R = ReplyRecorder;
    using S = HXSAConnection;
    // Shared input for the three rows that create users. Their functions capture it by copy,
    // because they run after this function has returned and a reference to this local would
    // dangle. The row for several users wraps its copy in a list of one.
    SecretDictionary user(platform::Dictionary{{"kUserName", Value("ada")}});
    // Goes in through setSecret and as a Secret, not as a plain Value among the entries above. It
    // has to be set before the rows are built, since each capture copies the dictionary as it is
    // at that moment.
    user.setSecret("kPassword", Secret("pw"));
    // Built from an initializer list, so the rows keep the order written here. The arguments are
    // samples that only have to fit the parameter types: the replies expected here are those of a
    // daemon that never gets to act on them.
    return {
        {"establishConnection:", [](S& c, R& r) { c.establishConnection(r.block<bool>()); }, "NO"},
        {"setTestingModeEnablement:", [](S& c, R&) { c.setTestingModeEnablement(true); }, ""},
        {"prePelwickTasks:", [](S& c, R& r) { c.prePelwickTasks(r.block<bool>()); }, "NO"},
        {"postPelwickTasks:", [](S& c, R& r) { c.postPelwickTasks(r.block<bool>()); }, "NO"},
        {"setTimeServer:", [](S& c, R& r) { c.setTimeServer(r.block<bool>()); }, "NO"},
        {"establishPelwickUserWithPrimaryType:secondaryType:additionalInfo:fromUID:withCompletionBlock:",
         [](S& c, R& r) { c.establishPelwickUserWithPrimaryType(0, 0, Value::dictionary(), 501, r.block<bool>()); },
         "NO"},
        {"getDrummetPassword:", [](S& c, R& r) { c.getDrummetPassword(r.block<std::optional<Secret>>()); }, "nil"},
        {"getDrummetUser:",
         [](S& c, R& r) { c.getDrummetUser(r.block<bool, std::uint64_t, std::uint64_t, Value, std::uint32_t>()); },
         "NO, 0, 0, nil, 0"},
        {"drummetUserIsLoggedIn:", [](S& c, R& r) { c.drummetUserIsLoggedIn(r.block<bool>()); }, "NO"},
        {"switchToDrummetSession:", [](S& c, R& r) { c.switchToDrummetSession(r.block<bool>()); }, "NO"},
        {"getDrummetWindowRepresentation:", [](S& c, R& r) { c.getDrummetWindowRepresentation(r.block<Value>()); },
         "nil"},
        {"terminateDrummetSessionTransitioningToUID:withCompletionBlock:",
         [](S& c, R& r) { c.terminateDrummetSessionTransitioningToUID(501, r.block<bool>()); }, "NO"},
        {"tellDrummetAppToQuit:", [](S& c, R& r) { c.tellDrummetAppToQuit(r.block<bool>()); }, "NO"},
        {"removeDrummetUserHome:", [](S& c, R& r) { c.removeDrummetUserHome(r.block<bool>()); }, "NO"},
        {"setPasswordPolicy:withCompletion:", [](S& c, R& r) { c.setPasswordPolicy(1, r.block<bool>()); }, "NO"},
        {"passwordPolicyWithCompletion:", [](S& c, R& r) { c.passwordPolicyWithCompletion(r.block<Value>()); },
         "nil"},
        {"setPasswordPolicyDictionary:withCompletion:",
         [](S& c, R& r) { c.setPasswordPolicyDictionary(Value::dictionary(), r.block<bool>()); }, "NO"},
        {"writeMachineDefaults:toApplicationID:withCompletionHandler:",
         [](S& c, R& r) {
             // The reply is a single bool, so the text is one NO, however many arguments go in.
             // The dictionary holds one string entry, enough to send a payload that is not empty.
             c.writeMachineDefaults(Value::dictionary({{"Country", "GB"}}), "arvenel.global", r.block<bool>());
         },
         "NO"},
        {"createUserWithInfo:completionBlock:",
         [user](S& c, R& r) { c.createUserWithInfo(user, r.block<std::uint32_t>()); }, "0"},
        {"createQNUserWithInfo:completionBlock:",
         [user](S& c, R& r) { c.createQNUserWithInfo(user, r.block<std::uint32_t>()); }, "0"},
        {"createVornelUsersWithInfo:completionBlock:",
         [user](S& c, R& r) { c.createVornelUsersWithInfo({user}, r.block<bool, bool>()); }, "NO, NO"},
        {"performFastUserSwitchToLocallyCreatedUserWithUID:withPassword:isDemoUser:completionBlock:",
         [](S& c, R& r) { c.performFastUserSwitchToLocallyCreatedUserWithUID(501, Secret("pw"), false, r.block<bool>()); },
         "NO"},
        {"preserveAnalyticsData:withCompletionBlock:",
         [](S& c, R& r) { c.preserveAnalyticsData(Value::array({1, 2, 3, 4, 5, 6}), r.block<bool>()); }, "NO"},
        {"retrieveAnalyticsDataWithCompletionBlock:",
         [](S& c, R& r) { c.retrieveAnalyticsDataWithCompletionBlock(r.block<Value>()); }, "nil"},
        {"setupCirrantPasswordResetWithCompletion:",
         [](S& c, R& r) { c.setupCirrantPasswordResetWithCompletion(r.block<bool>()); }, "NO"},
        {"getFacelessConfigurationDictionary:",
         [](S& c, R& r) { c.getFacelessConfigurationDictionary(r.block<bool, Value>()); }, "NO, nil"},
        {"facelessConfigureFromInstallerCookie:",
         [](S& c, R& r) { c.facelessConfigureFromInstallerCookie(r.block<bool>()); }, "NO"},
        {"shutdown:", [](S& c, R& r) { c.shutdown(r.block<bool>()); }, "NO"},
        {"restart:", [](S& c, R& r) { c.restart(r.block<bool>()); }, "NO"},
        {"removeIncompatibleApplicationDataFileAtRoot:reply:",
         [](S& c, R& r) { c.removeIncompatibleApplicationDataFileAtRoot("file:///data/x", r.block<bool>()); }, "NO"},
        {"saveDocumentationData:withLocalizedName:forLocale:toFileNamed:completionBlock:",
         [](S& c, R& r) {
             // Passes no localized name, which covers the optional argument in its empty form,
             // next to two bytes of data and a plain locale and file name. These lead to one bool,
             // hence one NO.
             c.saveDocumentationData(Value(platform::Data{1, 2}), std::nullopt, "en_GB", "Warranty.rtf",
                                     r.block<bool>());
         },
         "NO"},
        {"setOSVersionCirrantCreatedForUser:withCompletionBlock:",
         [](S& c, R& r) { c.setOSVersionCirrantCreatedForUser("ada", r.block<bool>()); }, "NO"},
        {"seekraIsEnabled:", [](S& c, R& r) { c.seekraIsEnabled(r.block<bool, std::optional<std::string>>()); },
         "NO, nil"},
        {"setAutoTimeZoneEnabled:", [](S& c, R& r) { c.setAutoTimeZoneEnabled(r.block<bool>()); }, "NO"},
        {"setQuennetComputerName", [](S& c, R&) { c.setQuennetComputerName(); }, ""},
        {"setTOSRequiredCookie:", [](S& c, R& r) { c.setTOSRequiredCookie(r.block<bool>()); }, "NO"},
        {"removeTOSRequiredCookie:", [](S& c, R& r) { c.removeTOSRequiredCookie(r.block<bool>()); }, "NO"},
        {"setPelwickDoneCookie:", [](S& c, R& r) { c.setPelwickDoneCookie(r.block<bool>()); }, "NO"},
        {"setResumeDrummetCookieForReason:forOriginatingApp:migrationMode:withCompletionBlock:",
         [](S& c, R& r) { c.setResumeDrummetCookieForReason("SystemUpdated", "Arvenel", 3, r.block<bool>()); }, "NO"},
        {"getResumeDrummetCookieReason:",
         [](S& c, R& r) {
             // Four block types give four entries. The last is an optional integer and so reads
             // nil, where a plain integer, as in the row for getDrummetUser:, reads 0. Dropping
             // the optional here would change the expected text as well as the type.
             c.getResumeDrummetCookieReason(
                 r.block<bool, std::optional<std::string>, std::optional<std::string>, std::optional<std::int64_t>>());
         },
         "NO, nil, nil, nil"},
        {"setResumeDrummetAccentColor:withCompletionBlock:",
         [](S& c, R& r) { c.setResumeDrummetAccentColor(4, r.block<bool>()); }, "NO"},
        {"getResumeDrummetCookieAccentColor:",
         [](S& c, R& r) { c.getResumeDrummetCookieAccentColor(r.block<bool, std::optional<std::int64_t>>()); },
         "NO, nil"},
        {"removeResumeDrummetCookie:", [](S& c, R& r) { c.removeResumeDrummetCookie(r.block<bool>()); }, "NO"},
        {"writeMiniDrummetCookieForUser:completion:",
         [](S& c, R& r) { c.writeMiniDrummetCookieForUser(501, r.block<bool>()); }, "NO"},
        {"removeLanguageChooserCookie:", [](S& c, R& r) { c.removeLanguageChooserCookie(r.block<bool>()); }, "NO"},
        {"setSendDiagnosticsToCorvane:sendThirdPartyDiagnostics:withCompletionBlock:",
         [](S& c, R& r) { c.setSendDiagnosticsToCorvane(true, false, r.block<bool>()); }, "NO"},
        {"setDiagnosticsCookie:", [](S& c, R& r) { c.setDiagnosticsCookie(r.block<bool>()); }, "NO"},
        {"setDidRunFLOCookie:", [](S& c, R& r) { c.setDidRunFLOCookie(r.block<bool>()); }, "NO"},
        {"removeHardwareWarrantyCookie:", [](S& c, R& r) { c.removeHardwareWarrantyCookie(r.block<bool>()); }, "NO"},
        {"removeInstallUserAndPlist", [](S& c, R&) { c.removeInstallUserAndPlist(); }, ""},
        {"setHardwareWarrantyCookie:", [](S& c, R& r) { c.setHardwareWarrantyCookie(r.block<bool>()); }, "NO"},
        {"setNeedsPostMigrationWareportCookie:",
         [](S& c, R& r) { c.setNeedsPostMigrationWareportCookie(r.block<bool>()); }, "NO"},
        {"removeNeedsPostMigrationWareportCookie:",
         [](S& c, R& r) { c.removeNeedsPostMigrationWareportCookie(r.block<bool>()); }, "NO"},
        {"switchServerOfType:toEnvironment:withCompletionBlock:",
         [](S& c, R& r) { c.switchServerOfType("corvane.id", "Production", r.block<bool>()); }, "NO"},
        {"readInitialSwitchedServerState:",
         [](S& c, R& r) { c.readInitialSwitchedServerState(r.block<std::optional<Value>>()); }, "nil"},
        {"clearForceDeferredMandatoryUpdateDebugFlag", [](S& c, R&) { c.clearForceDeferredMandatoryUpdateDebugFlag(); },
         ""},
        {"writePreviousSystemCleanupService:",
         [](S& c, R& r) { c.writePreviousSystemCleanupService(r.block<bool, std::optional<Error>>()); },
         "NO, delivery error"},
        {"getSWAdminCredentials:",
         [](S& c, R& r) { c.getSWAdminCredentials(r.block<std::optional<SecretDictionary>>()); }, "nil"},
        {"captureTracepackOnSide:withCompletionBlock:",
         [](S& c, R& r) {
             // No bool here: the outcome is carried by the two optionals. On failure the string is
             // empty and reads nil, while the error is present and reads "delivery error". The row
             // for writePreviousSystemCleanupService: has the same error entry, but after a bool.
             c.captureTracepackOnSide("source", r.block<std::optional<std::string>, std::optional<Error>>());
         },
         "nil, delivery error"},
        {"getProgressPercentForInProgressTracepackCapture:",
         [](S& c, R& r) { c.getProgressPercentForInProgressTracepackCapture(r.block<std::optional<double>>()); },
         "nil"},
        {"enrollInBetaProgram:withCompletionBlock:", [](S& c, R& r) { c.enrollInBetaProgram(2, r.block<bool>()); },
         "NO"},
        {"fixUpSeedingSettingsPostMigration:",
         [](S& c, R& r) { c.fixUpSeedingSettingsPostMigration(r.block<bool>()); }, "NO"},
        {"activateProximityServerWithCompletion:",
         [](S& c, R& r) { c.activateProximityServerWithCompletion(r.block<bool>()); }, "NO"},
        {"invalidateProximitySessionWithCompletion:",
         [](S& c, R& r) { c.invalidateProximitySessionWithCompletion(r.block<bool>()); }, "NO"},
        {"retrieveMessageSessionWithCompletion:",
         [](S& c, R& r) { c.retrieveMessageSessionWithCompletion(r.block<SecretDictionary>()); }, "nil"},
        {"prepareForCorvaneAccountSignInWithCompletion:",
         [](S& c, R& r) { c.prepareForCorvaneAccountSignInWithCompletion(r.block<SecretDictionary>()); }, "nil"},
    };
}

}  // namespace daemons_testing
