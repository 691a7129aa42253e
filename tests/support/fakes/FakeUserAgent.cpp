/*
 * Implements the longer operations of the fake agent and the helpers that the one-line overrides
 * in the header call. The usual path is to look up a canned answer by operation name, build the
 * line to record, and hand both line and callback to respond. Answers are read before respond is
 * called and captured by value, so a callback carries its own copy and needs nothing from the
 * fake. Lookup keys and recorded lines are separate strings: arguments go into the line but not
 * into the key.
 */
#include "support/fakes/FakeUserAgent.h"

#include <thread>

namespace fakes {

// With operation "cirrantServiceIsEnabled" and argument "photos", the line is
// "cirrantServiceIsEnabled photos" while the lookup still uses "cirrantServiceIsEnabled". An empty
// argument adds no trailing space, so a call with an empty string records the same line as one
// with no argument.
void FakeUserAgent::flag(const char* operation, std::function<void(bool)> reply, const std::string& argument) {
    const bool answer = answerOf(operation, false);
    respond(argument.empty() ? std::string(operation) : std::string(operation) + " " + argument,
            [reply = std::move(reply), answer] { reply(answer); });
}

void FakeUserAgent::text(const char* operation, std::function<void(std::optional<std::string>)> reply) {
    auto answer = answerOf(operation, std::optional<std::string>());
    respond(operation, [reply = std::move(reply), answer] { reply(answer); });
}

// Takes the table key and the full line separately because the line carries arguments. The
// fallback is a real error, so a test that wants success must put an empty optional in the table
// under the operation's name.
void FakeUserAgent::error(const char* operation, std::string line, ErrorReply reply) {
    auto answer = answerOf(operation, std::optional<platform::Error>(platform::Error("test", 1)));
    respond(std::move(line), [reply = std::move(reply), answer] { reply(answer); });
}

// Does not go through answerOf or respond: the reply comes from the record member, and it has run
// by the time this method returns in both modes.
void FakeUserAgent::getHXPerUserState(std::function<void(std::optional<platform::Value>)> reply) {
    ++recordRequests;
    // Qualified because the data member named record hides the base class method of that name
    // here.
    Fake::record("getHXPerUserState");
    if (!replyFromAnotherThread) return reply(record);
    // The thread works on its own copies of reply and record. The join blocks the caller until
    // reply has finished, so reply must not wait for anything the caller holds, and it must not
    // throw, since an exception leaving a thread function terminates the program.
    std::thread([reply, record = record] { reply(record); }).join();
}

void FakeUserAgent::drummetIsExiting(bool firstLoginAfterUpgrade, SuccessReply reply) {
    success("drummetIsExiting", std::move(reply), flag(firstLoginAfterUpgrade));
}

void FakeUserAgent::getAllottedFLOTime(std::function<void(double)> reply) {
    const double seconds = answerOf("getAllottedFLOTime", 0.0);
    respond("getAllottedFLOTime", [reply = std::move(reply), seconds] { reply(seconds); });
}

void FakeUserAgent::runFLOWithCompletionHandler(std::function<void()> completion) {
    respond("runFLOWithCompletionHandler", std::move(completion));
}

void FakeUserAgent::performSilentCorvaneIDReauthForUser(
    const std::string& user, const platform::Secret&, const platform::Value&, bool, bool,
    std::function<void(bool, std::optional<platform::Value>)> reply) {
    // The table can steer just the flag; the optional value in the reply is empty whatever the
    // flag says.
    const bool success = answerOf("performSilentCorvaneIDReauthForUser", false);
    respond("performSilentCorvaneIDReauthForUser " + user, [reply = std::move(reply), success] { reply(success, std::nullopt); });
}

void FakeUserAgent::cirrantSetServiceEnabled(const std::string& service, bool enabled,
                                             std::function<void()> completion) {
    // No answer is looked up, since this completion takes no result. The SuccessReply overload
    // records the same line, for example "cirrantSetServiceEnabled photos 1".
    respond("cirrantSetServiceEnabled " + service + " " + flag(enabled), std::move(completion));
}

void FakeUserAgent::beginVexaEnrollmentWithAuthenticationResults(
    const platform::Value&, const platform::Secret&, const platform::Secret&, bool isReauth,
    std::function<void(std::int64_t, std::optional<platform::Value>, std::optional<platform::Value>)> reply) {
    // The table entry here is a bare std::int64_t, not the VexaAnswer that the operations using
    // enrollment look up. Both optional values in the reply stay empty.
    const std::int64_t status = answerOf("beginVexaEnrollmentWithAuthenticationResults", std::int64_t{12});
    respond("beginVexaEnrollmentWithAuthenticationResults " + flag(isReauth), [reply = std::move(reply), status] { reply(status, std::nullopt, std::nullopt); });
}

// Spreads one VexaAnswer over the three reply parameters, in the order status, devices, info.
void FakeUserAgent::enrollment(const char* operation, EnrollmentReply reply, const std::string& argument) {
    VexaAnswer answer = answerOf(operation, VexaAnswer{});
    respond(argument.empty() ? std::string(operation) : std::string(operation) + " " + argument,
            [reply = std::move(reply), answer] { reply(answer.status, answer.devices, answer.info); });
}

void FakeUserAgent::setVexaLockrelSyncEnabled(bool enabled,
                                              std::function<void(bool, std::optional<platform::Error>)> reply) {
    const bool success = answerOf("setVexaLockrelSyncEnabled", false);
    // Looked up on every call but passed on just when success is false, so an error left in the
    // table does not reach a YES reply.
    auto error = answerOf("setVexaLockrelSyncEnabled error", std::optional<platform::Error>());
    respond("setVexaLockrelSyncEnabled " + flag(enabled),
            [reply = std::move(reply), success, error] { reply(success, success ? std::nullopt : error); });
}

void FakeUserAgent::determineWareportLaunchRequirementsWithCompletion(std::function<void()> completion) {
    respond("determineWareportLaunchRequirementsWithCompletion", std::move(completion));
}

void FakeUserAgent::writeUserBooleanDefaultForValue(bool value, const std::string& key,
                                                    const std::string& applicationID, ErrorReply reply) {
    // For value true, key "K" and application "A" the line is "writeUserBooleanDefaultForValue 1 K
    // A".
    error("writeUserBooleanDefaultForValue",
          "writeUserBooleanDefaultForValue " + flag(value) + " " + key + " " + applicationID, std::move(reply));
}

void FakeUserAgent::clearUserDefault(const std::string& key, const std::string& applicationID, ErrorReply reply) {
    error("clearUserDefault", "clearUserDefault " + key + " " + applicationID, std::move(reply));
}

void FakeUserAgent::getLocalUserSecret(std::function<void(std::optional<platform::Secret>)> reply) {
    auto secret = answerOf("getLocalUserSecret", std::optional<platform::Secret>());
    respond("getLocalUserSecret", [reply = std::move(reply), secret] { reply(secret); });
}

void FakeUserAgent::readUserDebugValue(const std::string& key,
                                       std::function<void(std::optional<platform::Value>)> reply) {
    auto value = answerOf("readUserDebugValue", std::optional<platform::Value>());
    respond("readUserDebugValue " + key, [reply = std::move(reply), value] { reply(value); });
}

void FakeUserAgent::getCirrantStorageBasedServicesInfo(
    std::function<void(std::optional<platform::Value>, std::optional<platform::Value>)> reply) {
    // The two halves have separate keys, so a test can supply one and leave the other empty.
    auto services = answerOf("getCirrantStorageBasedServicesInfo", std::optional<platform::Value>());
    auto usage = answerOf("getCirrantStorageBasedServicesInfo usage", std::optional<platform::Value>());
    respond("getCirrantStorageBasedServicesInfo", [reply = std::move(reply), services, usage] { reply(services, usage); });
}

void FakeUserAgent::getLoggedInCirrantUserInfo(
    std::function<void(std::optional<std::string>, std::optional<std::string>, std::optional<std::string>,
                       std::optional<std::string>, std::optional<platform::Value>)>
        reply) {
    // Account and token fill the first and fourth reply parameters; the other three are empty
    // regardless of the table.
    auto account = answerOf("getLoggedInCirrantUserInfo", std::optional<std::string>());
    auto token = answerOf("getLoggedInCirrantUserInfo token", std::optional<std::string>());
    respond("getLoggedInCirrantUserInfo", [reply = std::move(reply), account, token] {
        reply(account, std::nullopt, std::nullopt, token, std::nullopt);
    });
}

void FakeUserAgent::fetchACAccountForUsername(
    const std::string& accountName,
    std::function<void(std::optional<platform::Value>, std::optional<std::string>)> reply) {
    auto account = answerOf("fetchACAccountForUsername", std::optional<platform::Value>());
    // The second reply parameter is empty even when no account is found, so a caller sees two
    // empty values by default.
    respond("fetchACAccountForUsername " + accountName,
            [reply = std::move(reply), account] { reply(account, std::nullopt); });
}

}  // namespace fakes
