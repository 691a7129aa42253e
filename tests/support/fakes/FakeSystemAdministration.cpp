/*
 * Plays the system-administration daemon inside the test process: each request leaves a line in
 * the record and its reply is called with an answer the test prepared. Most requests with a
 * success flag go through succeed, which picks the flag and hands the reply to respond, where it
 * can be held back; a few requests call the reply directly, inside the call. What callers pass in
 * and tests want to inspect, such as creation dictionaries, the switch password and the two weak
 * pointers, is kept under mutex_ and read back as copies. The public answer members are read
 * without that mutex, so the plain ones have to be set before other threads make requests.
 */
#include "support/fakes/FakeSystemAdministration.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/ipc/IpcError.h"
#include "platform/proximity/ProximityMessageSession.h"
#include "platform/services/sysadmin/UserAccounts.h"

#include <fmt/format.h>

#include <thread>

namespace fakes {

// The pointer is copied under the lock because setHostingApp may replace it from another thread.
// It stays weak, so the fake never keeps the app alive and the caller must handle one that has
// gone.
std::weak_ptr<HXDrummetHostingApp> FakeSystemAdministration::hostingApp() const {
    std::lock_guard lock(mutex_);
    return hostingApp_;
}

std::weak_ptr<ProximitySetupConnectionHandler> FakeSystemAdministration::proximityHandler() const {
    std::lock_guard lock(mutex_);
    return proximityHandler_;
}

// `operation` is the key into the table and `line` is what gets recorded, and the two may differ:
// "setPasswordPolicy 1" is recorded while the answer is looked up under "setPasswordPolicy". One
// entry therefore answers for every argument.
void FakeSystemAdministration::succeed(const char* operation, std::string line, SuccessReply reply) {
    // The flag is fixed when the request arrives. A reply that is held and released later still
    // delivers this value, even if the test has changed `answer` since.
    const bool success = answerOf(operation, answer.load());
    respond(std::move(line), [reply = std::move(reply), success] { reply(success); });
}

void FakeSystemAdministration::getDrummetUser(DrummetUserReply reply) {
    record("getDrummetUser");
    // Copied so that the thread below carries its own user and never reaches back into the fake,
    // which may be destroyed before the detached thread has finished.
    const DrummetUser u = drummetUser;
    if (!replyFromAnotherThread) return HXDeliverDrummetUser(reply, u);
    // The caller may block on its semaphore until this thread answers.
    std::thread([reply = std::move(reply), u] { HXDeliverDrummetUser(reply, u); }).detach();
}

void FakeSystemAdministration::getResumeDrummetCookieAccentColor(
    std::function<void(bool, std::optional<std::int64_t>)> reply) {
    record("getResumeDrummetCookieAccentColor");
    // The first argument is derived from the second: with no colour set the reply gets false and
    // nothing, with colour 3 it gets true and 3. The reply is called directly, so holding replies
    // does not delay it.
    reply(accentColor.has_value(), accentColor);
}

void FakeSystemAdministration::removeResumeDrummetCookie(SuccessReply reply) {
    succeed("removeResumeDrummetCookie", std::move(reply));
}

void FakeSystemAdministration::removeIncompatibleApplicationDataFileAtRoot(const std::string& fileURL,
                                                                           SuccessReply reply) {
    succeed("removeIncompatibleApplicationDataFileAtRoot", "removeIncompatibleApplicationDataFileAtRoot " + fileURL,
            std::move(reply));
}

void FakeSystemAdministration::writeMiniDrummetCookieForUser(std::uint32_t uid, SuccessReply reply) {
    succeed("writeMiniDrummetCookieForUser", "writeMiniDrummetCookieForUser " + std::to_string(uid), std::move(reply));
}

void FakeSystemAdministration::removeLanguageChooserCookie(SuccessReply reply) {
    succeed("removeLanguageChooserCookie", std::move(reply));
}

void FakeSystemAdministration::retrieveAnalyticsDataWithCompletionBlock(std::function<void(platform::Value)> reply) {
    record("retrieveAnalyticsDataWithCompletionBlock");
    reply(analyticsArray);
}

void FakeSystemAdministration::terminateDrummetSessionTransitioningToUID(std::uint32_t uid, SuccessReply reply) {
    succeed("terminateDrummetSessionTransitioningToUID",
            "terminateDrummetSessionTransitioningToUID " + std::to_string(uid), std::move(reply));
}

void FakeSystemAdministration::setHostingApp(std::weak_ptr<HXDrummetHostingApp> app) {
    record("setHostingApp");
    // Taken after the record call, so the mutex covers the assignment alone.
    std::lock_guard lock(mutex_);
    hostingApp_ = std::move(app);
}

void FakeSystemAdministration::setProximityHandler(std::weak_ptr<ProximitySetupConnectionHandler> handler) {
    record("setProximityHandler");
    std::lock_guard lock(mutex_);
    proximityHandler_ = std::move(handler);
}

void FakeSystemAdministration::setDidRunFLOCookie(SuccessReply reply) { succeed("setDidRunFLOCookie", std::move(reply)); }

void FakeSystemAdministration::setPelwickDoneCookie(SuccessReply reply) {
    succeed("setPelwickDoneCookie", std::move(reply));
}

// The originating app and the migration mode are dropped; a test can check the reason only.
void FakeSystemAdministration::setResumeDrummetCookieForReason(const std::string& reason, const std::string&,
                                                               std::uint64_t, SuccessReply reply) {
    succeed("setResumeDrummetCookieForReason", "setResumeDrummetCookieForReason " + reason, std::move(reply));
}

void FakeSystemAdministration::removeHardwareWarrantyCookie(SuccessReply reply) {
    succeed("removeHardwareWarrantyCookie", std::move(reply));
}

void FakeSystemAdministration::setNeedsPostMigrationWareportCookie(SuccessReply reply) {
    succeed("setNeedsPostMigrationWareportCookie", std::move(reply));
}

void FakeSystemAdministration::removeNeedsPostMigrationWareportCookie(SuccessReply reply) {
    succeed("removeNeedsPostMigrationWareportCookie", std::move(reply));
}

void FakeSystemAdministration::setDiagnosticsCookie(SuccessReply reply) {
    succeed("setDiagnosticsCookie", std::move(reply));
}

void FakeSystemAdministration::setTOSRequiredCookie(SuccessReply reply) {
    succeed("setTOSRequiredCookie", std::move(reply));
}

void FakeSystemAdministration::removeTOSRequiredCookie(SuccessReply reply) {
    succeed("removeTOSRequiredCookie", std::move(reply));
}

void FakeSystemAdministration::saveDocumentationData(const platform::Value& data, const std::optional<std::string>&,
                                                     const std::string& locale, const std::string& fileName,
                                                     SuccessReply reply) {
    // A value that carries no data counts as 0 bytes, so the line then ends in " 0". Only the size
    // is recorded, not the content or the localized name.
    const std::size_t bytes = data.dataValue() ? data.dataValue()->size() : 0;
    succeed("saveDocumentationData", "saveDocumentationData " + fileName + " " + locale + " " + std::to_string(bytes),
            std::move(reply));
}

void FakeSystemAdministration::getDrummetPassword(std::function<void(std::optional<platform::Secret>)> reply) {
    // Looked up at the time of the request and captured, so a held reply delivers the password
    // that was set then. Without an entry the reply gets nothing.
    auto password = answerOf("getDrummetPassword", std::optional<platform::Secret>());
    respond("getDrummetPassword", [reply = std::move(reply), password] { reply(password); });
}

void FakeSystemAdministration::seekraIsEnabled(std::function<void(bool, std::optional<std::string>)> reply) {
    record("seekraIsEnabled");
    // Two separate table entries, so a test can answer enabled with no account, or name an account
    // while the flag stays false.
    reply(answerOf("seekraIsEnabled", false), answerOf("seekraIsEnabled account", std::optional<std::string>()));
}

void FakeSystemAdministration::setOSVersionCirrantCreatedForUser(const std::string& shortName, SuccessReply reply) {
    succeed("setOSVersionCirrantCreatedForUser", "setOSVersionCirrantCreatedForUser " + shortName, std::move(reply));
}

void FakeSystemAdministration::setTimeServer(SuccessReply reply) { succeed("setTimeServer", std::move(reply)); }
// Shutdown and restart leave a line and answer like the other operations; the machine running the
// test is not touched.
void FakeSystemAdministration::shutdown(SuccessReply reply) { succeed("shutdown", std::move(reply)); }
void FakeSystemAdministration::restart(SuccessReply reply) { succeed("restart", std::move(reply)); }
void FakeSystemAdministration::prePelwickTasks(SuccessReply reply) { succeed("prePelwickTasks", std::move(reply)); }
void FakeSystemAdministration::postPelwickTasks(SuccessReply reply) { succeed("postPelwickTasks", std::move(reply)); }

void FakeSystemAdministration::setupCirrantPasswordResetWithCompletion(SuccessReply reply) {
    succeed("setupCirrantPasswordResetWithCompletion", std::move(reply));
}

void FakeSystemAdministration::preserveAnalyticsData(const platform::Value&, SuccessReply reply) {
    succeed("preserveAnalyticsData", std::move(reply));
}

// Neither flag reaches the record, so the line shows that the setting was sent but not which
// choice was made.
void FakeSystemAdministration::setSendDiagnosticsToCorvane(bool, bool, SuccessReply reply) {
    succeed("setSendDiagnosticsToCorvane", std::move(reply));
}

void FakeSystemAdministration::setAutoTimeZoneEnabled(SuccessReply reply) {
    succeed("setAutoTimeZoneEnabled", std::move(reply));
}

void FakeSystemAdministration::writeMachineDefaults(const platform::Value& keysAndValues,
                                                    const std::string& applicationID, SuccessReply reply) {
    std::string line = "writeMachineDefaults " + applicationID;
    // A space precedes the first pair and a comma each later one. With domain d, a string "1"
    // under a and a number under b, visited in that order, the line is "writeMachineDefaults d
    // a=1,b=<value>". An empty dictionary, or a value that is not a dictionary, leaves just the
    // domain.
    const char* separator = " ";
    if (const auto* values = keysAndValues.dictionaryValue()) {
        for (const auto& [key, value] : *values) {
            line += separator + key + "=" + (value.stringValue() ? *value.stringValue() : std::string("<value>"));
            separator = ",";
        }
    }
    succeed("writeMachineDefaults", std::move(line), std::move(reply));
}

void FakeSystemAdministration::setPasswordPolicy(std::int64_t policy, SuccessReply reply) {
    succeed("setPasswordPolicy", "setPasswordPolicy " + std::to_string(policy), std::move(reply));
}

void FakeSystemAdministration::passwordPolicyWithCompletion(std::function<void(platform::Value)> reply) {
    record("passwordPolicyWithCompletion");
    // Answers the prepared policy; a dictionary given to setPasswordPolicyDictionary is kept apart
    // and does not change it.
    reply(passwordPolicy);
}

void FakeSystemAdministration::setPasswordPolicyDictionary(const platform::Value& policy, SuccessReply reply) {
    {
        // The inner block releases the mutex before succeed runs. The reply may be called inside
        // succeed, and one that reads lastPolicyDictionary would deadlock if the lock were still
        // held. Storing first also means the reply already sees the new dictionary.
        std::lock_guard lock(mutex_);
        lastPolicyDictionary_ = policy;
    }
    succeed("setPasswordPolicyDictionary", std::move(reply));
}

platform::Value FakeSystemAdministration::lastPolicyDictionary() const {
    std::lock_guard lock(mutex_);
    return lastPolicyDictionary_;
}

void FakeSystemAdministration::recordCreation(const std::string& operation,
                                              const platform::ipc::SecretDictionary& info) {
    {
        // Stored before the line is recorded, so a test that waits for the line with waitForCall
        // finds the dictionary already in place.
        std::lock_guard lock(mutex_);
        lastCreationInfo_ = info;
    }
    // The keys only, plain and secret, so no password reaches the record.
    std::string keys;
    // Plain keys come first, then the secret ones, each after a space: kUserName in the values and
    // kClonedUserPassword in the secrets give "createUserWithInfo kUserName kClonedUserPassword".
    for (const auto& entry : info.values()) keys += " " + entry.first;
    for (const auto& entry : info.secrets()) keys += " " + entry.first;
    record(operation + keys);
}

void FakeSystemAdministration::createUserWithInfo(const platform::ipc::SecretDictionary& info,
                                                  std::function<void(std::uint32_t)> reply) {
    recordCreation("createUserWithInfo", info);
    // The name is checked before the test's own createUser function, which therefore does not run
    // for a refused name and cannot write a second record for it. The attempt is in the record all
    // the same.
    if (refusesName(info)) return reply(0);
    // No lock is held here, so the test's function may call lastCreationInfo() itself.
    reply(createUser ? createUser(info) : createdUID.load());
}

void FakeSystemAdministration::createQNUserWithInfo(const platform::ipc::SecretDictionary& info,
                                                    std::function<void(std::uint32_t)> reply) {
    recordCreation("createQNUserWithInfo", info);
    reply(createUser ? createUser(info) : createdUID.load());
}

void FakeSystemAdministration::createVornelUsersWithInfo(const std::vector<platform::ipc::SecretDictionary>& users,
                                                         std::function<void(bool, bool)> reply) {
    {
        // The list is stored before the count is recorded, so whoever waits for the line can read
        // lastVornelUsers() at once.
        std::lock_guard lock(mutex_);
        lastVornelUsers_ = users;
    }
    record("createVornelUsersWithInfo " + std::to_string(users.size()));
    // The reply is dropped here and not queued. Clearing holdVornelUsers later affects the next
    // request only; this one never gets an answer.
    if (holdVornelUsers) return;
    reply(vornelUsersCreated.load(), vornelAdministratorCreated.load());
}

std::vector<platform::ipc::SecretDictionary> FakeSystemAdministration::lastVornelUsers() const {
    std::lock_guard lock(mutex_);
    return lastVornelUsers_;
}

void FakeSystemAdministration::setQuennetComputerName() { record("setQuennetComputerName"); }

// True means the creation must be turned down. It is static and works from the user database and
// the dictionary alone, so a test can ask it without a fake.
bool FakeSystemAdministration::refusesName(const platform::ipc::SecretDictionary& info) {
    const auto* name = info.value("kUserName");
    // A missing name, a name that is not a string and a name no user has all pass, since there is
    // no existing account to clash with.
    if (!name || !name->stringValue() || !platform::directory::UserDatabase::userWithShortName(*name->stringValue()))
        return false;
    // Only the installer's account, with the installer's password, is taken over.
    auto installer = platform::services::sysadmin::UserAccounts().installerToAdopt(info);
    // Reached only for a name that is taken. If there is no installer account to adopt, the name
    // is refused at once, and the order of the two tests keeps the empty result from being
    // dereferenced. If there is one, a matching password gives false and the creation goes on,
    // while a wrong one gives true and createUserWithInfo replies 0.
    return !installer ||
           !platform::directory::PasswordVerifier::verify(*info.secret("kClonedUserPassword"), installer->passwordVerifier);
}

void FakeSystemAdministration::performFastUserSwitchToLocallyCreatedUserWithUID(std::uint32_t uid,
                                                                                 const platform::Secret& password,
                                                                                 bool isDemoUser, SuccessReply reply) {
    {
        std::lock_guard lock(mutex_);
        lastSwitchPassword_ = password;
    }
    // The table key is the short "performFastUserSwitch", not the method's full name; an entry
    // under the full name is not consulted here.
    const bool success = answerOf("performFastUserSwitch", answer.load());
    // User 501 without demo mode is recorded as "performFastUserSwitch 501 demo false". The
    // password stays out of the line and can be read through lastSwitchPassword().
    record(fmt::format("performFastUserSwitch {} demo {}", uid, isDemoUser));
    // Called directly and not through respond, so holding replies does not delay the switch.
    reply(success);
}

platform::ipc::SecretDictionary FakeSystemAdministration::lastCreationInfo() const {
    // Returns a copy made under the lock, which a later creation does not alter in the caller's
    // hands.
    std::lock_guard lock(mutex_);
    return lastCreationInfo_;
}

std::optional<platform::Secret> FakeSystemAdministration::lastSwitchPassword() const {
    std::lock_guard lock(mutex_);
    return lastSwitchPassword_;
}

void FakeSystemAdministration::readInitialSwitchedServerState(
    std::function<void(std::optional<platform::Value>)> reply) {
    record("readInitialSwitchedServerState");
    reply(switchedServerState);
}

void FakeSystemAdministration::switchServerOfType(const std::string& service, const std::string& environment,
                                                  SuccessReply reply) {
    succeed("switchServerOfType", "switchServerOfType " + service + " " + environment, std::move(reply));
}

void FakeSystemAdministration::activateProximityServerWithCompletion(SuccessReply reply) {
    succeed("activateProximityServerWithCompletion", std::move(reply));
}

void FakeSystemAdministration::invalidateProximitySessionWithCompletion(SuccessReply reply) {
    succeed("invalidateProximitySessionWithCompletion", std::move(reply));
}

// The sessions are answered sealed, as the daemon sends them.
void FakeSystemAdministration::retrieveMessageSessionWithCompletion(
    std::function<void(platform::ipc::SecretDictionary)> reply) {
    // The session is captured when the request arrives but sealed when the reply is delivered.
    // Changing storedMessageSession while the reply is held does not change what it carries.
    respond("retrieveMessageSessionWithCompletion", [reply = std::move(reply), session = storedMessageSession] {
        reply(platform::proximity::sealMessageSession(session));
    });
}

void FakeSystemAdministration::prepareForCorvaneAccountSignInWithCompletion(
    std::function<void(platform::ipc::SecretDictionary)> reply) {
    // Works like the request above but from its own member, so a test can give the sign-in session
    // and the stored one different contents.
    respond("prepareForCorvaneAccountSignInWithCompletion", [reply = std::move(reply), session = signInMessageSession] {
        reply(platform::proximity::sealMessageSession(session));
    });
}

void FakeSystemAdministration::removeInstallUserAndPlist() { record("removeInstallUserAndPlist"); }

void FakeSystemAdministration::getSWAdminCredentials(
    std::function<void(std::optional<platform::ipc::SecretDictionary>)> reply) {
    // The credentials are copied into the reply, so a later change to the member shows from the
    // next request on.
    respond("getSWAdminCredentials", [reply = std::move(reply), credentials = swAdminCredentials] { reply(credentials); });
}

void FakeSystemAdministration::setResumeDrummetAccentColor(std::int64_t accentColor, SuccessReply reply) {
    succeed("setResumeDrummetAccentColor", "setResumeDrummetAccentColor " + std::to_string(accentColor),
            std::move(reply));
}

void FakeSystemAdministration::captureTracepackOnSide(
    const std::string& side, std::function<void(std::optional<std::string>, std::optional<platform::Error>)> reply) {
    std::optional<platform::Error> error = tracepackError;
    // The default error is filled in only when the test set neither a path nor an error. With a
    // path alone the reply gets the path and no error; with both set it gets both. The change is
    // made to the local copy, so tracepackError stays empty for later requests.
    if (!tracepackPath && !error)
        error = platform::ipc::IpcError::make(platform::ipc::IpcError::ServiceUnavailable, "no daemon");
    respond("captureTracepackOnSide " + side,
            [reply = std::move(reply), path = tracepackPath, error] { reply(path, error); });
}

void FakeSystemAdministration::getProgressPercentForInProgressTracepackCapture(
    std::function<void(std::optional<double>)> reply) {
    // Each poll captures the percentage current at that moment. To show progress, a test changes
    // tracepackPercent between polls, for example 10 and then 60.
    respond("getProgressPercentForInProgressTracepackCapture",
            [reply = std::move(reply), percent = tracepackPercent] { reply(percent); });
}

void FakeSystemAdministration::enrollInBetaProgram(std::int64_t program, SuccessReply reply) {
    // The programme number appears in the line only; the answer is looked up under the bare name,
    // the same for every programme.
    succeed("enrollInBetaProgram", "enrollInBetaProgram " + std::to_string(program), std::move(reply));
}

void FakeSystemAdministration::fixUpSeedingSettingsPostMigration(SuccessReply reply) {
    succeed("fixUpSeedingSettingsPostMigration", std::move(reply));
}

}  // namespace fakes
