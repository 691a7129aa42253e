/*
 * Forwards requests to the per-user agent over one link and hands each answer to a callback.
 * initWithUID comes first: it asks the trampoline to bind to a user, waits for the outcome, and
 * gives out an instance only when the bind succeeded. After that an operation method packs its
 * arguments in selector order and calls forward, which finds the selector's contract row, checks
 * the reply types against it and sends the message through link_. If the call fails, the error
 * handler made in forward logs it and answers with failure values worked out from the reply types.
 * The contract row, not the method, decides the time-out and whether the call is synchronous.
 */
#include "daemons/HXUTConnection.h"

#include "daemons/HXUAInterface.h"

#include "app/panes/HXLogManager.h"
#include "platform/dispatch/Sync.h"
#include "platform/foundation/Base64.h"
#include "platform/ipc/Argument.h"
#include "platform/ipc/IpcError.h"

#include <fmt/format.h>

#include <type_traits>

using platform::Data;
using platform::Error;
using platform::Secret;
using platform::Value;
using platform::ipc::Arguments;
using platform::ipc::packArguments;
using platform::ipc::SecretDictionary;

namespace {

// Arguments as the wire carries them: text, data and dictionaries as objects,
// secrets as secrets.
Value text(const std::string& value) { return Value(value); }
// Keeps bytes as a data object on the wire. Callers use it for pictures, recordings, network names
// and user names that are declared as Data, and use text() for the ones declared as std::string.
Value data(const Data& value) { return Value(value); }
// Passwords, codes and keys go through here and not through text(), so that they are packed as
// Secret and not as an ordinary Value. The optional is the same form in which getLocalUserSecret
// receives a secret.
std::optional<Secret> secret(const Secret& value) { return value; }

// Voice recordings and voice profiles are personal data: log lines show only
// that there was one.
constexpr const char* kPrivate = "<private>";

// Builds the name that log lines carry from the selector with its colons, so "userIsAdmin:" gives
// "-[HXUTConnection userIsAdmin:]".
std::string methodName(const std::string& selector) { return "-[HXUTConnection " + selector + "]"; }

// The failure value of one reply position: what the wire type's traits say
// (NO, nil, 0, 0.0), except that only a lone error receives the delivery
// error, and that a reply beginning with an enrollment status receives 12.
template <typename T>
T failureValue(const Error& error, const HXUAOperation& operation, std::size_t position) {
    // An error that stands beside other values stays empty when delivery fails. For
    // setVexaLockrelSyncEnabled, whose reply is (bool, error), the caller receives false and no
    // error, so an absent error does not show that the call worked.
    if constexpr (std::is_same_v<T, std::optional<Error>>) {
        if (!operation.repliesLoneError())
            return std::nullopt;
    }
    // The type test alone is not enough, because
    // getMurrinDataSharingOptInStatusWithCompletionBlock also replies with a std::int64_t and must
    // get 0, not 12. The row has to be an enrollment operation and the value has to be the first
    // one. The type test is done at compile time so that this return exists only where T can hold
    // the status; the row is known only at run time.
    if constexpr (std::is_same_v<T, std::int64_t>) {
        if (operation.repliesEnrollmentStatus() && position == 0)
            return kHXVexaStatusUnknown;
    }
    // Reached by the remaining types and by a lone error. The error is passed on so that the
    // traits can return it for a lone error.
    return platform::ipc::ArgTraits<std::decay_t<T>>::failureValue(error);
}

// Answers a whole reply at once with failure values. The index sequence gives each reply type its
// position, which failureValue needs to recognise a leading status.
template <typename... R, std::size_t... N>
void replyFailure(const std::function<void(R...)>& reply, const Error& error, const HXUAOperation& operation,
                  std::index_sequence<N...>) {
    // R and N expand together. For a (bool, std::optional<Error>) reply the call becomes
    // reply(failureValue<bool>(error, operation, 0), failureValue<std::optional<Error>>(error,
    // operation, 1)). The reply must not be empty here; forward checks that before calling.
    reply(failureValue<std::decay_t<R>>(error, operation, N)...);
}

}  // namespace

// ---------------------------------------------------------------------------
// The connection

std::shared_ptr<HXUTConnection> HXUTConnection::initWithUID(std::uint32_t uid) {
    // Uses the largest time-out value as the longest call, the same value the default constructor
    // passes on.
    return initWithUID(uid, platform::ipc::Timeout::max());
}

// Creates the connection and blocks the calling thread until the trampoline has answered or the
// call has failed. The result is nullptr when the trampoline says no, replies with nothing or
// cannot be reached, so callers must test it before use.
std::shared_ptr<HXUTConnection> HXUTConnection::initWithUID(std::uint32_t uid, platform::ipc::Timeout longestCall) {
    auto instance = std::make_shared<HXUTConnection>(longestCall);
    HXLOGF_AT("-[HXUTConnection initWithUID:]", "Creating trampoline to uid {}", uid);
    // Starts as not bound, so the failure path needs only to signal and the function then returns
    // nullptr.
    struct Outcome {
        bool bound = false;
        platform::DispatchSemaphore done;
    };
    // Shared, because both callbacks hold it and one of them may still exist or run after this
    // function has returned. A local object would be gone by then.
    auto outcome = std::make_shared<Outcome>();
    // The asynchronous proxy is used and the waiting is done here with the semaphore. A time-out
    // gets a log line of its own, but any error ends the wait.
    Proxy proxy = instance->connectionWithErrorHandler([outcome, uid](const Error& error) {
        // A trampoline that is alive but silent: the step gave up.
        if (error.domain == platform::ipc::IpcError::kDomain && error.code == platform::ipc::IpcError::TimedOut)
            HXLOGF_AT("-[HXUTConnection initWithUID:]_block_invoke", "Timed out creating trampoline to uid {}", uid);
        // Needed for every kind of error, not just the time-out. Without it the wait below would
        // go on after a failed call.
        outcome->done.signal();
    });
    // The trampoline step has its own description, apart from the agent's operation table, so it
    // is sent on the proxy directly and does not go through forward.
    const auto& member = HXUTStartTrampolineMember();
    // The uid is the single argument. The step's time-out is passed through the link, which was
    // built with longestCall.
    proxy.send(platform::ipc::Call{member.memberName(), packArguments(uid), member.reply,
                                   instance->link_.callTimeout(kHXTrampolineStepTimeout)},
               [outcome](Arguments reply) {
                   // An empty reply counts as a refusal, and the emptiness test has to stand first
                   // because reply[0] would otherwise be read from an empty list. A reply of
                   // (true) gives the instance; (false) or () gives nullptr. The result is stored
                   // before the signal so that the waiting thread reads the final value.
                   outcome->bound = !reply.empty() && std::get<bool>(reply[0]);
                   outcome->done.signal();
               });
    // The messaging layer ends the call by its time-out at the latest.
    outcome->done.wait();
    return outcome->bound ? instance : nullptr;
}

// Sends no trampoline step. An instance made this way has not been bound to a user; initWithUID is
// what does that.
HXUTConnection::HXUTConnection() : HXUTConnection(platform::ipc::Timeout::max()) {}

// Fills in where the link connects and under which names it reports. The interface named is the
// trampoline's, not the agent's, because it covers the agent's operations and the trampoline step
// as well, and both travel over this one link.
HXUTConnection::HXUTConnection(platform::ipc::Timeout longestCall)
    : link_(HXServiceLink::Description{{kHXUTServiceName, kHXUTObjectPath, kHXUTInterfaceName, "", 0},
                                       kHXUTProcessName,
                                       "-[HXUTConnection startConnection]",
                                       {},
                                       {},
                                       longestCall}) {}

HXUTConnection::~HXUTConnection() = default;

void HXUTConnection::startConnection() { link_.start(); }

// Differs from synchronousConnectionWithErrorHandler only in the flag, which is false here for an
// asynchronous proxy. initWithUID depends on that, since it does its own waiting.
HXUTConnection::Proxy HXUTConnection::connectionWithErrorHandler(ErrorHandler handler) {
    return link_.proxy(std::move(handler), false);
}

// Passes true for a synchronous proxy. The operation methods do not choose between the two proxies
// themselves; forward hands the row's synchronous flag to the link.
HXUTConnection::Proxy HXUTConnection::synchronousConnectionWithErrorHandler(ErrorHandler handler) {
    return link_.proxy(std::move(handler), true);
}

std::shared_ptr<platform::ipc::ServiceConnection> HXUTConnection::connection() const { return link_.connection(); }

void HXUTConnection::setConnection(std::shared_ptr<platform::ipc::ServiceConnection> connection) {
    link_.setConnection(std::move(connection));
}

// ---------------------------------------------------------------------------
// The forwarding rule

template <typename... R>
void HXUTConnection::forward(const char* selector, Arguments arguments, std::function<void(R...)> reply) {
    // The copy must be made before reply is moved. One function then serves both outcomes, so a
    // caller of this overload cannot tell a failed call from a real answer with the same values:
    // userIsAdmin gives false for a user who is no administrator and also when the agent could not
    // be reached. Use the overload with a separate failure function where that difference matters.
    auto failed = reply;
    forward(selector, std::move(arguments), std::move(reply), std::move(failed));
}

// Sends one operation, with reply for the agent's answer and failed for a delivery error or a
// refused selector. R is taken from the callback's type, so the parameter list of a method's
// callback is also its claim about the reply on the wire.
template <typename... R>
void HXUTConnection::forward(const char* selector, Arguments arguments, std::function<void(R...)> reply,
                             std::function<void(R...)> failed) {
    // The error handler below keeps this pointer and uses it after forward has returned, so the
    // operation table must stay in place, unchanged, for as long as calls can be pending.
    const HXUAOperation* operation = HXUAOperationForSelector(selector);
    // The selector is matched as text at run time, so a misspelt one compiles and ends here. The
    // reply types must match the row in number, order and type: a callback with one object for
    // getCirrantStorageBasedServicesInfo, whose reply has two, would be refused. This test covers
    // the reply only, so keep the packed arguments in step with the row by hand.
    if (!operation || operation->member.reply != platform::ipc::wireTypesOf<R...>()) {
        // A forwarding method that does not match the contract: nothing is sent.
        HXLOG_FAULT_AT(methodName(selector).c_str(), "The operation does not match the agent's contract");
        // replyFailure cannot be used on this path because it reads the operation, which may be
        // null here.
        HXServiceLink::refuseUnknown(failed, selector);
        return;
    }
    // Holds its own copy of failed, since it may run after this function has ended. The selector
    // for the log comes from the row, which gives names such as "-[HXUTConnection
    // userIsAdmin:]_block_invoke".
    ErrorHandler onError = [operation, failed](const Error& error) {
        std::string name = methodName(operation->member.selector) + "_block_invoke";
        std::string safe = HXSafeErrorString(&error);
        HXLOG_AT(name.c_str(), operation->spacedErrorText ? "Connection error: " + safe : "Connection error :" + safe);
        // A caller may pass an empty callback; calling an empty std::function would throw, so the
        // error is then just logged.
        if (failed)
            replyFailure(failed, error, *operation, std::index_sequence_for<R...>{});
    };
    // The row's flag decides whether the call is synchronous. The word "Synchronously" in the
    // methods' log lines has no effect on it, so a change of mode belongs in the table.
    link_.send(operation->synchronous,
               platform::ipc::Call{operation->member.memberName(), std::move(arguments), operation->member.reply,
                                   operation->timeout},
               HXServiceLink::replyHandler(reply), std::move(onError));
}

// ---------------------------------------------------------------------------
// Identity, appearance and password

void HXUTConnection::getUserHome(StringReply reply) {
    HXLOG_AT("-[HXUTConnection getUserHome:]", "Synchronously getting the user home");
    // The last colon of a selector stands for the callback, which is not packed. An operation with
    // one colon therefore has no arguments and passes an empty list.
    forward("getUserHome:", {}, std::move(reply));
}

void HXUTConnection::getUserName(StringReply reply) { forward("getUserName:", {}, std::move(reply)); }

void HXUTConnection::getUserFullName(StringReply reply) { forward("getUserFullName:", {}, std::move(reply)); }

void HXUTConnection::getUserDesktopPicture(StringReply reply) {
    forward("getUserDesktopPicture:", {}, std::move(reply));
}

void HXUTConnection::setUserPicture(const Data& picture, BoolReply reply) {
    // Two colons, one packed argument: the picture. The same count holds for longer selectors, so
    // heyMurrinAddUtterance:toProfile:withCompletionBlock: has three colons and packs two
    // arguments.
    forward("setUserPicture:withCompletionBlock:", packArguments(data(picture)), std::move(reply));
}

void HXUTConnection::writeContactsUserPictureData(const Data& image, const std::string& path, BoolReply reply) {
    // The image comes first and the path second, in the order of the selector's parts. The wire
    // carries positions, not parameter names, so this order has to be kept.
    forward("writeContactsUserPictureData:toPath:withCompletionBlock:", packArguments(data(image), text(path)),
            std::move(reply));
}

void HXUTConnection::setAppearanceAutoEnabledWithCompletionBlock(BoolReply reply) {
    forward("setAppearanceAutoEnabledWithCompletionBlock:", {}, std::move(reply));
}

void HXUTConnection::setAppearanceLight(bool light, BoolReply reply) {
    forward("setAppearanceLight:withCompletionBlock:", packArguments(light), std::move(reply));
}

void HXUTConnection::getUserAppearanceIsLight(BoolReply reply) {
    forward("getUserAppearanceIsLight:", {}, std::move(reply));
}

// Since false also stands for a failed call, read it as "not known to be an administrator".
void HXUTConnection::userIsAdmin(BoolReply reply) { forward("userIsAdmin:", {}, std::move(reply)); }

void HXUTConnection::userHasSkipDrummetSet(BoolReply reply) {
    forward("userHasSkipDrummetSet:", {}, std::move(reply));
}

// The password travels as a secret and the log line leaves it out. False means either that the
// password was not accepted or that the call failed, so it should not be shown as a wrong password
// without that in mind.
void HXUTConnection::validateUserPassword(const Secret& password, BoolReply reply) {
    HXLOG_AT("-[HXUTConnection validateUserPassword:withCompletionBlock:]",
             "Synchronously running validateUserPassword");
    forward("validateUserPassword:withCompletionBlock:", packArguments(secret(password)), std::move(reply));
}

// Both passwords are carried as secrets, while the hint is plain text and so must not contain
// anything that needs the same protection.
void HXUTConnection::changeUserToStandardAuthWithCirrantPassword(const Secret& cirrantPassword,
                                                                 const Secret& newPassword, const std::string& hint,
                                                                 BoolReply reply) {
    forward("changeUserToStandardAuthWithCirrantPassword:newPassword:hint:completionBlock:",
            packArguments(secret(cirrantPassword), secret(newPassword), text(hint)), std::move(reply));
}

// The old and the new password have the same type, so swapping them would still compile. The order
// old, new, hint has to follow the selector.
void HXUTConnection::changeUserPasswordWithOldPassword(const Secret& oldPassword, const Secret& newPassword,
                                                       const std::string& hint, BoolReply reply) {
    forward("changeUserPasswordWithOldPassword:newPassword:hint:completionBlock:",
            packArguments(secret(oldPassword), secret(newPassword), text(hint)), std::move(reply));
}

void HXUTConnection::beginLoginTransition(BoolReply reply) { forward("beginLoginTransition:", {}, std::move(reply)); }

// The callback takes std::optional<Secret>, not an object, because forward compares that type with
// the row. An empty optional is also what a failed call delivers.
void HXUTConnection::getLocalUserSecret(std::function<void(std::optional<Secret>)> reply) {
    forward("getLocalUserSecret:", {}, std::move(reply));
}

// The reply is a lone error, so here a failed delivery does reach the caller: the callback
// receives the connection's error. An empty error means that the agent answered and reported none.
void HXUTConnection::queueOSUpdateForTonightInstall(const std::string& updateIdentifier, ErrorReply reply) {
    forward("queueOSUpdateForTonightInstall:withCompletionHandler:", packArguments(text(updateIdentifier)),
            std::move(reply));
}

void HXUTConnection::screenLockIsEnabled(BoolReply reply) { forward("screenLockIsEnabled:", {}, std::move(reply)); }

// ---------------------------------------------------------------------------
// Per-user preferences and setup state

void HXUTConnection::readUserBooleanDefault(const std::string& key, const std::string& applicationID,
                                            BoolReply reply) {
    // A stored false and a failed call look the same to the caller. Where the difference matters,
    // this reply alone does not settle it.
    forward("readUserBooleanDefault:fromApplicationID:withCompletionHandler:",
            packArguments(text(key), text(applicationID)), std::move(reply));
}

// The value is packed before the key, as in the selector. Unlike the read, this call reports
// delivery errors to the caller, because its reply is a lone error.
void HXUTConnection::writeUserBooleanDefaultForValue(bool value, const std::string& key,
                                                     const std::string& applicationID, ErrorReply reply) {
    forward("writeUserBooleanDefaultForValue:withKey:toApplicationID:withCompletionHandler:",
            packArguments(value, text(key), text(applicationID)), std::move(reply));
}

// The read says fromApplicationID, the write toApplicationID and this one forApplicationID. The
// selector is looked up as text, so a copied line with the wrong word is refused at run time.
void HXUTConnection::clearUserDefault(const std::string& key, const std::string& applicationID, ErrorReply reply) {
    forward("clearUserDefault:forApplicationID:withCompletionHandler:", packArguments(text(key), text(applicationID)),
            std::move(reply));
}

// Replies with a bool, not an error as writeUserBooleanDefaultForValue does, so the caller learns
// that the write did not succeed but the connection error appears only in the log.
void HXUTConnection::writePerUserDefaults(const Value& settings, const std::string& applicationID, BoolReply reply) {
    forward("writePerUserDefaults:toApplicationID:withCompletionHandler:",
            packArguments(settings, text(applicationID)), std::move(reply));
}

// Nil is also the failure value. A caller that reads this state, changes it and writes it back
// with writeHXPerUserState should not take nil for an empty dictionary, or it may replace stored
// entries after a failed read.
void HXUTConnection::getHXPerUserState(ObjectReply reply) { forward("getHXPerUserState:", {}, std::move(reply)); }

void HXUTConnection::writeHXPerUserState(const Value& dictionary, BoolReply reply) {
    forward("writeHXPerUserState:withCompletionHandler:", packArguments(dictionary), std::move(reply));
}

void HXUTConnection::readUserDebugValue(const std::string& key, ObjectReply reply) {
    forward("readUserDebugValue:withCompletionHandler:", packArguments(text(key)), std::move(reply));
}

// The archive is passed on as it is. Its content is not examined here, so the caller has to supply
// what the agent expects.
void HXUTConnection::setUserLocalePreferencesFromArchive(const Value& archive, BoolReply reply) {
    forward("setUserLocalePreferencesFromArchive:withCompletionHandler:", packArguments(archive), std::move(reply));
}

// As with getHXPerUserState, nil can mean that the call failed and not that there are no settings.
void HXUTConnection::getHXResumeSettings(ObjectReply reply) { forward("getHXResumeSettings:", {}, std::move(reply)); }

void HXUTConnection::writeHXResumeSettings(const Value& settings, BoolReply reply) {
    forward("writeHXResumeSettings:withCompletionHandler:", packArguments(settings), std::move(reply));
}

// ---------------------------------------------------------------------------
// Session and first-login tasks

void HXUTConnection::getEstimatedBackgroundRunningTime(SecondsReply reply) {
    // A failed call gives 0.0, so a caller that shows or adds up these times should treat zero as
    // possibly unknown. The same holds for the two time queries that follow.
    forward("getEstimatedBackgroundRunningTime:", {}, std::move(reply));
}

void HXUTConnection::getEstimatedForegroundRunningTime(SecondsReply reply) {
    forward("getEstimatedForegroundRunningTime:", {}, std::move(reply));
}

void HXUTConnection::getAllottedFLOTime(SecondsReply reply) { forward("getAllottedFLOTime:", {}, std::move(reply)); }

void HXUTConnection::runFLOWithCompletionHandler(BoolReply reply) {
    forward("runFLOWithCompletionHandler:", {}, std::move(reply));
}

// For callers that need to know when the run has ended but not how. Naming BoolReply selects the
// overload that sends the call. The bool is dropped, so completion runs after true, after false
// and after a failed call alike, and an empty completion is allowed.
void HXUTConnection::runFLOWithCompletionHandler(std::function<void()> completion) {
    runFLOWithCompletionHandler(BoolReply([completion = std::move(completion)](bool) {
        if (completion)
            completion();
    }));
}

void HXUTConnection::doVeskWithCompletion(BoolReply reply) { forward("doVeskWithCompletion:", {}, std::move(reply)); }

// The flag is sent to the agent in both cases; the method does not hold back a call for false.
void HXUTConnection::drummetIsExiting(bool exiting, BoolReply reply) {
    forward("drummetIsExiting:withCompletionHandler:", packArguments(exiting), std::move(reply));
}

void HXUTConnection::signalPhase1CompleteWithCompletionHandler(BoolReply reply) {
    forward("signalPhase1CompleteWithCompletionHandler:", {}, std::move(reply));
}

// ---------------------------------------------------------------------------
// Cloud account

void HXUTConnection::shouldOfferCirrantSecurityForUsername(const std::string& accountName, BoolReply reply) {
    // Failure reads as false, so if the agent cannot be reached the offer is not made. The drive
    // query below behaves the same way.
    forward("shouldOfferCirrantSecurityForUsername:withCompletionHandler:", packArguments(text(accountName)),
            std::move(reply));
}

void HXUTConnection::shouldOfferCirrantDriveForUsername(const std::string& accountName, BoolReply reply) {
    forward("shouldOfferCirrantDriveForUsername:withCompletionHandler:", packArguments(text(accountName)),
            std::move(reply));
}

// Both positions are empty after a failed delivery, so two empty values do not prove that the
// agent found no account.
void HXUTConnection::fetchACAccountForUsername(
    const std::string& accountName, std::function<void(std::optional<Value>, std::optional<std::string>)> reply) {
    forward("fetchACAccountForUsername:withCompletionHandler:", packArguments(text(accountName)), std::move(reply));
}

void HXUTConnection::getCirrantStorageBasedServicesInfo(
    std::function<void(std::optional<Value>, std::optional<Value>)> reply) {
    // The two objects come from one reply and arrive together; after a failed call both are nil.
    forward("getCirrantStorageBasedServicesInfo:", {}, std::move(reply));
}

void HXUTConnection::cirrantAccountIsChildAccount(BoolReply reply) {
    forward("cirrantAccountIsChildAccount:", {}, std::move(reply));
}

// A second spelling of the same operation. It calls the lower-case method, so it needs no contract
// row and logs failures under the lower-case selector. The other methods here that begin with a
// capital letter work the same way.
void HXUTConnection::CirrantAccountIsChildAccount(BoolReply reply) { cirrantAccountIsChildAccount(std::move(reply)); }

void HXUTConnection::cirrantAnalyticsEnabledWithCompletionBlock(BoolReply reply) {
    forward("cirrantAnalyticsEnabledWithCompletionBlock:", {}, std::move(reply));
}

void HXUTConnection::CirrantAnalyticsEnabledWithCompletionBlock(BoolReply reply) {
    cirrantAnalyticsEnabledWithCompletionBlock(std::move(reply));
}

void HXUTConnection::cirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock(BoolReply reply) {
    forward("cirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock:", {}, std::move(reply));
}

void HXUTConnection::CirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock(BoolReply reply) {
    cirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock(std::move(reply));
}

void HXUTConnection::setCirrantAnalyticsEnabled(bool enabled, BoolReply reply) {
    forward("setCirrantAnalyticsEnabled:withCompletionBlock:", packArguments(enabled), std::move(reply));
}

// The two flags stand next to each other and have the same type, so a swap would compile;
// signInStoreAccount goes first. The password is the one argument sent as a secret. A failed call
// replies with false and no object.
void HXUTConnection::performSilentCorvaneIDReauthForUser(const std::string& user, const Secret& password,
                                                         const Value& authResults, bool signInStoreAccount,
                                                         bool usingCachedResults,
                                                         std::function<void(bool, std::optional<Value>)> reply) {
    forward("performSilentCorvaneIDReauthForUser:password:authResults:signInStoreAccount:usingCachedResults:"
            "withCompletionHandler:",
            packArguments(text(user), secret(password), authResults, signInStoreAccount, usingCachedResults),
            std::move(reply));
}

void HXUTConnection::getCirrantDelegateRequestDictionary(ObjectReply reply) {
    forward("getCirrantDelegateRequestDictionary:", {}, std::move(reply));
}

// authResults fills the authenticationResultsDict part and delegateResponse the
// unifiedDelegateResponseDictionary part. Both are plain Values, so nothing but their order tells
// them apart.
void HXUTConnection::finishCirrantLoginWithUsername(const std::string& accountName, const Value& authResults,
                                                    const Value& delegateResponse, BoolReply reply) {
    forward("finishCirrantLoginWithUsername:authenticationResultsDict:unifiedDelegateResponseDictionary:"
            "withCompletionHandler:",
            packArguments(text(accountName), authResults, delegateResponse), std::move(reply));
}

void HXUTConnection::enableCirrantDriveWithUsername(const std::string& accountName, BoolReply reply) {
    forward("enableCirrantDriveWithUsername:withCompletionHandler:", packArguments(text(accountName)),
            std::move(reply));
}

void HXUTConnection::logoutOfCirrant(BoolReply reply) { forward("logoutOfCirrant:", {}, std::move(reply)); }

// A failed call gives five empty values, which looks just like an answer without an account.
// getLoggedInCirrantAccountName sends the same operation and keeps the two cases apart.
void HXUTConnection::getLoggedInCirrantUserInfo(
    std::function<void(std::optional<std::string>, std::optional<std::string>, std::optional<std::string>,
                       std::optional<std::string>, std::optional<Value>)>
        reply) {
    HXLOG_AT("-[HXUTConnection getLoggedInCirrantUserInfo:]", "Synchronously getting logged in Cirrant user info");
    forward("getLoggedInCirrantUserInfo:", {}, std::move(reply));
}

// Adds the flag that getLoggedInCirrantUserInfo cannot give. An answer with the name "x" gives
// (true, "x"), an answer without an account gives (true, nullopt), and a failed call gives (false,
// nullopt).
void HXUTConnection::getLoggedInCirrantAccountName(
    std::function<void(bool delivered, std::optional<std::string> accountName)> reply) {
    using InfoReply = std::function<void(std::optional<std::string>, std::optional<std::string>,
                                         std::optional<std::string>, std::optional<std::string>,
                                         std::optional<Value>)>;
    // All five parameters must stay although four are ignored, because forward compares the full
    // reply type with the row. Both lambdas keep a copy of reply, since either outcome may need
    // it.
    InfoReply answered = [reply](std::optional<std::string> accountName, std::optional<std::string>,
                                 std::optional<std::string>, std::optional<std::string>,
                                 std::optional<Value>) { reply(true, std::move(accountName)); };
    // The values that arrive here are failure values, so they are dropped and the caller gets an
    // empty name with delivered set to false.
    InfoReply failed = [reply](std::optional<std::string>, std::optional<std::string>, std::optional<std::string>,
                               std::optional<std::string>, std::optional<Value>) { reply(false, std::nullopt); };
    HXLOG_AT("-[HXUTConnection getLoggedInCirrantUserInfo:]", "Synchronously getting logged in Cirrant user info");
    // Goes to forward directly and not through getLoggedInCirrantUserInfo, which accepts a single
    // callback and would merge the two outcomes again. The log line above carries that method's
    // name because its operation is the one sent.
    forward("getLoggedInCirrantUserInfo:", {}, std::move(answered), std::move(failed));
}

void HXUTConnection::cirrantServiceIsEnabled(const std::string& service, BoolReply reply) {
    forward("cirrantServiceIsEnabled:withCompletionBlock:", packArguments(text(service)), std::move(reply));
}

void HXUTConnection::cirrantServiceCanBeEnabled(const std::string& service, BoolReply reply) {
    // False covers both a service that cannot be enabled and a failed call.
    forward("cirrantServiceCanBeEnabled:withCompletionBlock:", packArguments(text(service)), std::move(reply));
}

void HXUTConnection::cirrantSetServiceEnabled(const std::string& service, bool enabled, BoolReply reply) {
    forward("cirrantSetServiceEnabled:enabled:withCompletionHandler:", packArguments(text(service), enabled),
            std::move(reply));
}

// Drops the result as the run overload above does: completion says that the attempt is over, not
// that the service has changed. Use the BoolReply form when success matters.
void HXUTConnection::cirrantSetServiceEnabled(const std::string& service, bool enabled,
                                              std::function<void()> completion) {
    cirrantSetServiceEnabled(service, enabled, BoolReply([completion = std::move(completion)](bool) {
                                 if (completion)
                                     completion();
                             }));
}

void HXUTConnection::getBRDeviceDictForUser(const std::string& userName, ObjectReply reply) {
    forward("getBRDeviceDictForUser:withCompletionHandler:", packArguments(text(userName)), std::move(reply));
}

// The error here follows another value, so a failed delivery gives (nil, nil). An error in this
// callback therefore comes from the agent's answer, and nil settings without an error may mean
// that no answer came.
void HXUTConnection::fetchExpressCloudSettingsWithCompletion(
    std::function<void(std::optional<Value>, std::optional<Error>)> reply) {
    forward("fetchExpressCloudSettingsWithCompletion:", {}, std::move(reply));
}

void HXUTConnection::updateExpressCloudSettings(const Value& settings, BoolReply reply) {
    forward("updateExpressCloudSettings:withCompletion:", packArguments(settings), std::move(reply));
}

// ---------------------------------------------------------------------------
// Cloud data protection

void HXUTConnection::beginVexaEnrollmentWithAuthenticationResults(const Value& authResults,
                                                                  const Secret& localSecret,
                                                                  const Secret& cirrantPassword, bool isReauth,
                                                                  EnrollmentReply reply) {
    // The selector part CirrantPassword has a capital letter, unlike the parameter, and must keep
    // it for the lookup to succeed. The local secret comes before the account password; both are
    // secrets, so a swap would compile. A failed call replies with (12, nil, nil), as do the other
    // methods that take an EnrollmentReply.
    forward("beginVexaEnrollmentWithAuthenticationResults:localSecret:CirrantPassword:isReauth:completionHandler:",
            packArguments(authResults, secret(localSecret), secret(cirrantPassword), isReauth), std::move(reply));
}

void HXUTConnection::provideVexaLocalSecret(const Secret& localSecret, EnrollmentReply reply) {
    forward("provideVexaLocalSecret:withCompletionHandler:", packArguments(secret(localSecret)), std::move(reply));
}

// The device is an ordinary object, while the secret entered for it is packed as a secret and
// comes second.
void HXUTConnection::validateDevice(const Value& device, const Secret& secretEntered, EnrollmentReply reply) {
    forward("validateDevice:withSecret:completionHandler:", packArguments(device, secret(secretEntered)),
            std::move(reply));
}

void HXUTConnection::validateTolkForVexa(const Secret& securityCode, EnrollmentReply reply) {
    forward("validateTolkForVexa:withCompletionHandler:", packArguments(secret(securityCode)), std::move(reply));
}

// A cancel also replies with an enrollment status, so its callback can receive 12 and must not
// assume that the validation was cancelled.
void HXUTConnection::cancelVexaValidation(EnrollmentReply reply) {
    forward("cancelVexaValidation:", {}, std::move(reply));
}

void HXUTConnection::resetVexaAccountState(EnrollmentReply reply) {
    forward("resetVexaAccountState:", {}, std::move(reply));
}

void HXUTConnection::approveVexaFromAnotherDevice(EnrollmentReply reply) {
    forward("approveVexaFromAnotherDevice:", {}, std::move(reply));
}

// Unlike the neighbouring cancel methods this one replies with a bool, so a failed call gives
// false and no status 12. Giving it an EnrollmentReply would make forward refuse it.
void HXUTConnection::cancelApproveVexaFromAnotherDevice(BoolReply reply) {
    forward("cancelApproveVexaFromAnotherDevice:", {}, std::move(reply));
}

void HXUTConnection::isVexaEnabled(BoolReply reply) { forward("isVexaEnabled:", {}, std::move(reply)); }

void HXUTConnection::isVexaLockrelSyncEnabled(BoolReply reply) {
    forward("isVexaLockrelSyncEnabled:", {}, std::move(reply));
}

// Read the bool first. After a failed delivery the callback receives false with no error, so
// testing the error alone would take that for success.
void HXUTConnection::setVexaLockrelSyncEnabled(bool enabled,
                                               std::function<void(bool, std::optional<Error>)> reply) {
    forward("setVexaLockrelSyncEnabled:withCompletion:", packArguments(enabled), std::move(reply));
}

void HXUTConnection::setMultipleTolksEnabled(bool enabled, EnrollmentReply reply) {
    forward("setMultipleTolksEnabled:withCompletion:", packArguments(enabled), std::move(reply));
}

// The answer is passed as a plain number without a range check here. It has the same type as the
// status in the reply, but the value 12 gets its special meaning on the reply side only.
void HXUTConnection::acceptVexaPrompt(std::int64_t answer, EnrollmentReply reply) {
    forward("acceptVexaPrompt:withCompletion:", packArguments(answer), std::move(reply));
}

void HXUTConnection::validateRecoveryKey(const Secret& recoveryKey, EnrollmentReply reply) {
    // The key is packed as a secret, like the passwords, and the reply is the enrollment status
    // group and not a bool.
    forward("validateRecoveryKey:withCompletionBlock:", packArguments(secret(recoveryKey)), std::move(reply));
}

void HXUTConnection::cancelValidateRecoveryKeyWithCompletionBlock(EnrollmentReply reply) {
    forward("cancelValidateRecoveryKeyWithCompletionBlock:", {}, std::move(reply));
}

// ---------------------------------------------------------------------------
// Disk encryption

void HXUTConnection::enableFDEWithDictionary(const SecretDictionary& request, BoolReply reply) {
    // Here the caller has already separated the secret entries from the ordinary ones. The
    // overload below does that for a plain Value.
    forward("enableFDEWithDictionary:withCompletionHandler:", packArguments(request), std::move(reply));
}

// Takes the state as one Value and uses HXFDEStateSecretKeys to tell which entries have to travel
// as secrets. A new secret entry in the state must be added to that list, because this method has
// no other way to recognise it.
void HXUTConnection::enableFDEWithDictionary(const Value& fdeState, std::function<void(bool)> completion) {
    // The pointer is null when the Value is not a dictionary. An empty request is then sent
    // instead of dereferencing null, and the caller still learns the outcome through completion.
    const platform::Dictionary* entries = fdeState.dictionaryValue();
    enableFDEWithDictionary(
        SecretDictionary::fromDictionary(entries ? *entries : platform::Dictionary{}, HXFDEStateSecretKeys()),
        std::move(completion));
}

void HXUTConnection::canAutoEnableFDE(BoolReply reply) { forward("canAutoEnableFDE:", {}, std::move(reply)); }

// ---------------------------------------------------------------------------
// Voice assistant

void HXUTConnection::userHasBeenOfferedForlet(BoolReply reply) {
    forward("userHasBeenOfferedForlet:", {}, std::move(reply));
}

void HXUTConnection::userShouldBeOfferedMurrinForSetupState(bool setupState, BoolReply reply) {
    HXLOG_AT("-[HXUTConnection userShouldBeOfferedMurrinForSetupState:withCompletionBlock:]",
             "Synchronously running userShouldBeOfferedMurrinForSetupState");
    // The setup state is the one argument. A failed call gives false, so the assistant is then not
    // offered.
    forward("userShouldBeOfferedMurrinForSetupState:withCompletionBlock:", packArguments(setupState),
            std::move(reply));
}

void HXUTConnection::isMurrinEnabledWithCompletionBlock(BoolReply reply) {
    forward("isMurrinEnabledWithCompletionBlock:", {}, std::move(reply));
}

void HXUTConnection::isMurrinUsingDefaultVoiceWithCompletionBlock(BoolReply reply) {
    HXLOG_AT("-[HXUTConnection isMurrinUsingDefaultVoiceWithCompletionBlock:]",
             "Synchronously running isMurrinUsingDefaultVoiceWithCompletionBlock");
    forward("isMurrinUsingDefaultVoiceWithCompletionBlock:", {}, std::move(reply));
}

void HXUTConnection::setMurrinEnabled(bool enabled, BoolReply reply) {
    forward("setMurrinEnabled:withCompletionBlock:", packArguments(enabled), std::move(reply));
}

void HXUTConnection::setMurrinLanguageCode(const std::string& languageCode, BoolReply reply) {
    forward("setMurrinLanguageCode:withCompletionBlock:", packArguments(text(languageCode)), std::move(reply));
}

// The codes come as one Value so that a list fits into a single argument, where
// setMurrinLanguageCode takes one string.
void HXUTConnection::setMurrinEnablementLanguageCodes(const Value& languageCodes, BoolReply reply) {
    forward("setMurrinEnablementLanguageCodes:withCompletionBlock:", packArguments(languageCodes), std::move(reply));
}

void HXUTConnection::getRequiresVoiceSelectionForLanguageCode(const std::string& languageCode, BoolReply reply) {
    forward("getRequiresVoiceSelectionForLanguageCode:withCompletionBlock:", packArguments(text(languageCode)),
            std::move(reply));
}

void HXUTConnection::getVoiceSelectionAllowsRandomSelectionWithCompletionBlock(BoolReply reply) {
    forward("getVoiceSelectionAllowsRandomSelectionWithCompletionBlock:", {}, std::move(reply));
}

void HXUTConnection::setMurrinVoice(const Value& voice, BoolReply reply) {
    forward("setMurrinVoice:withCompletionBlock:", packArguments(voice), std::move(reply));
}

// The selector ends in andCompletionBlock, not withCompletionBlock as most neighbours do, and the
// lookup needs that exact spelling.
void HXUTConnection::getMurrinVoiceProfileForProvider(const Value& provider, ObjectReply reply) {
    HXLOG_AT("-[HXUTConnection getMurrinVoiceProfileForProvider:andCompletionBlock:]",
             "Synchronously getting murrin voice profile");
    forward("getMurrinVoiceProfileForProvider:andCompletionBlock:", packArguments(provider), std::move(reply));
}

// This status is not an enrollment status, so a failed call gives 0 and not 12. A caller cannot
// tell that 0 from one the agent sent.
void HXUTConnection::getMurrinDataSharingOptInStatusWithCompletionBlock(std::function<void(std::int64_t)> reply) {
    forward("getMurrinDataSharingOptInStatusWithCompletionBlock:", {}, std::move(reply));
}

void HXUTConnection::setMurrinDataSharingOptInStatus(std::int64_t status, const std::string& reason,
                                                     BoolReply reply) {
    forward("setMurrinDataSharingOptInStatus:withReason:andCompletionBlock:", packArguments(status, text(reason)),
            std::move(reply));
}

// Both flags are false after a failed call, so (false, false) does not prove that the agent
// answered.
void HXUTConnection::murrinStateForExpressSetupWithCompletion(std::function<void(bool, bool)> reply) {
    forward("murrinStateForExpressSetupWithCompletion:", {}, std::move(reply));
}

void HXUTConnection::isHeyMurrinEnabledWithCompletionBlock(BoolReply reply) {
    forward("isHeyMurrinEnabledWithCompletionBlock:", {}, std::move(reply));
}

// This overload and the one with a device type send two different operations with their own rows,
// so a change to one row does not affect the other.
void HXUTConnection::setHeyMurrinEnabled(bool enabled, BoolReply reply) {
    forward("setHeyMurrinEnabled:withCompletionBlock:", packArguments(enabled), std::move(reply));
}

void HXUTConnection::setHeyMurrinEnabled(bool enabled, std::int64_t deviceType, BoolReply reply) {
    // The flag is written as 1 or 0; passed as a bool, fmt would print "true" or "false".
    HXLOGF_AT("-[HXUTConnection setHeyMurrinEnabled:withDeviceType:andCompletionBlock:]",
              "Synchronously setting Hey Murrin to {} with DeviceType: {}", enabled ? 1 : 0, deviceType);
    forward("setHeyMurrinEnabled:withDeviceType:andCompletionBlock:", packArguments(enabled, deviceType),
            std::move(reply));
}

// The phrase type is unsigned, unlike the signed device type above. Keep the parameter type as it
// is, because packArguments receives the value in that type.
void HXUTConnection::setCompactVoiceTriggerPhraseType(std::uint64_t phraseType, BoolReply reply) {
    HXLOGF_AT("-[HXUTConnection setCompactVoiceTriggerPhraseType:withCompletionBlock:]",
              "Synchronously setting compact voice trigger phrase to {}", phraseType);
    forward("setCompactVoiceTriggerPhraseType:withCompletionBlock:", packArguments(phraseType), std::move(reply));
}

void HXUTConnection::setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock(BoolReply reply) {
    HXLOG_AT("-[HXUTConnection setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock:]",
             "Synchronously setting compact voice trigger disclosure to seen");
    forward("setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock:", {}, std::move(reply));
}

void HXUTConnection::heyMurrinIsSATEnrolledForMurrinProfileId(const std::string& profileId,
                                                              const std::string& languageCode, BoolReply reply) {
    const char* name =
        "-[HXUTConnection heyMurrinIsSATEnrolledForMurrinProfileId:forLanguageCode:withCompletionBlock:]";
    // The method name is given twice on purpose of the format: once as the origin of the line and
    // once for the first placeholder in the text. Profile id and language code are written out,
    // unlike the voice data further down.
    HXLOGF_AT(name, "Synchronously running {} [HeyMurrin] murrinProfileId: {}, languageCode: {}", name, profileId,
              languageCode);
    forward("heyMurrinIsSATEnrolledForMurrinProfileId:forLanguageCode:withCompletionBlock:",
            packArguments(text(profileId), text(languageCode)), std::move(reply));
}

void HXUTConnection::heyMurrinDiscardMurrinEnrollmentForProfileId(const std::string& profileId,
                                                                  const std::string& languageCode, BoolReply reply) {
    const char* name =
        "-[HXUTConnection heyMurrinDiscardMurrinEnrollmentForProfileId:forLanguageCode:withCompletionBlock:]";
    HXLOGF_AT(name, "Synchronously running {} [HeyMurrin] murrinProfileId: {}, languageCode: {}", name, profileId,
              languageCode);
    // The profile id goes before the language code. Both are strings, so a swap would compile and
    // name the wrong enrollment.
    forward("heyMurrinDiscardMurrinEnrollmentForProfileId:forLanguageCode:withCompletionBlock:",
            packArguments(text(profileId), text(languageCode)), std::move(reply));
}

void HXUTConnection::heyMurrinEnableVoiceTriggerUponVoiceProfileSyncForLanguage(const std::string& languageCode,
                                                                                BoolReply reply) {
    const char* name =
        "-[HXUTConnection heyMurrinEnableVoiceTriggerUponVoiceProfileSyncForLanguage:withCompletionBlock:]";
    HXLOGF_AT(name, "{} [HeyMurrin] languageCode: {}", name, languageCode);
    forward("heyMurrinEnableVoiceTriggerUponVoiceProfileSyncForLanguage:withCompletionBlock:",
            packArguments(text(languageCode)), std::move(reply));
}

void HXUTConnection::heyMurrinAddUtterance(const Data& utterance, const Value& profile, BoolReply reply) {
    const char* name = "-[HXUTConnection heyMurrinAddUtterance:toProfile:withCompletionBlock:]";
    // Both placeholders print the constant and not the arguments. Keep it so when changing this
    // line, because the utterance and the profile are the user's voice data; the agent still
    // receives them in full below.
    HXLOGF_AT(name, "{} [HeyMurrin] utterance: {}, profile: {}", name, kPrivate, kPrivate);
    forward("heyMurrinAddUtterance:toProfile:withCompletionBlock:", packArguments(data(utterance), profile),
            std::move(reply));
}

void HXUTConnection::heyMurrinMarkSATEnrollmentSuccessForVoiceProfile(const Value& profile, BoolReply reply) {
    const char* name = "-[HXUTConnection heyMurrinMarkSATEnrollmentSuccessForVoiceProfile:withCompletionBlock:]";
    // The profile is masked here for the same reason as in heyMurrinAddUtterance.
    HXLOGF_AT(name, "{} [HeyMurrin] profile: {}", name, kPrivate);
    forward("heyMurrinMarkSATEnrollmentSuccessForVoiceProfile:withCompletionBlock:", packArguments(profile),
            std::move(reply));
}

// ---------------------------------------------------------------------------
// Fingerprint and payments

void HXUTConnection::userEligibleForGlimber(BoolReply reply) {
    forward("userEligibleForGlimber:", {}, std::move(reply));
}

// The password is sent as a secret, but the reply is an ordinary object. Nil can mean a failed
// call as well as an answer without a set.
void HXUTConnection::getCredSetForCredential(const Secret& password, ObjectReply reply) {
    forward("getCredSetForCredential:withCompletionBlock:", packArguments(secret(password)), std::move(reply));
}

void HXUTConnection::enableUserGlimberSettings(BoolReply reply) {
    forward("enableUserGlimberSettings:", {}, std::move(reply));
}

void HXUTConnection::shouldOfferCorvanePayEnrollment(BoolReply reply) {
    HXLOG_AT("-[HXUTConnection shouldOfferCorvanePayEnrollment:]",
             "Synchronously determining should offer corvane pay enrollment");
    // A failed call gives false, so enrollment is not offered when the agent does not answer.
    forward("shouldOfferCorvanePayEnrollment:", {}, std::move(reply));
}

void HXUTConnection::getCorvanePayRemoteWebServiceEndpoint(ObjectReply reply) {
    HXLOG_AT("-[HXUTConnection getCorvanePayRemoteWebServiceEndpoint:]",
             "Synchronously getting corvane pay remote web service endpoint");
    forward("getCorvanePayRemoteWebServiceEndpoint:", {}, std::move(reply));
}

// ---------------------------------------------------------------------------
// Usage limits and the application store

void HXUTConnection::enableTempra(BoolReply reply) { forward("enableTempra:", {}, std::move(reply)); }

void HXUTConnection::tempraRestrictionPasscodeSet(BoolReply reply) {
    forward("tempraRestrictionPasscodeSet:", {}, std::move(reply));
}

void HXUTConnection::tempraAlreadyEnabled(BoolReply reply) { forward("tempraAlreadyEnabled:", {}, std::move(reply)); }

void HXUTConnection::TempraAlreadyEnabled(BoolReply reply) { tempraAlreadyEnabled(std::move(reply)); }

// The lone error lets the caller see a failed delivery, which the bool replies around it cannot
// show.
void HXUTConnection::launchWareportWithCompletion(ErrorReply reply) {
    forward("launchWareportWithCompletion:", {}, std::move(reply));
}

void HXUTConnection::determineWareportLaunchRequirementsWithCompletion(BoolReply reply) {
    forward("determineWareportLaunchRequirementsWithCompletion:", {}, std::move(reply));
}

// Completion runs whatever the result was, so a caller that must know whether a launch is required
// needs the BoolReply form.
void HXUTConnection::determineWareportLaunchRequirementsWithCompletion(std::function<void()> completion) {
    determineWareportLaunchRequirementsWithCompletion(BoolReply([completion = std::move(completion)](bool) {
        if (completion)
            completion();
    }));
}

void HXUTConnection::wareportMessageWithCompletion(StringReply reply) {
    // An empty string value after a failure is nil and not "", so the caller has to check the
    // optional before using the message.
    forward("wareportMessageWithCompletion:", {}, std::move(reply));
}

// ---------------------------------------------------------------------------
// Enterprise Wi-Fi and the term of address

void HXUTConnection::persistEnterpriseNetworkCredentialsForSSID(const Data& ssid, const Data& username,
                                                                const Secret& password, BoolReply reply) {
    // The password is sent as the Base64 text of its bytes, so that "abc" travels as "YWJj", still
    // inside a Secret. The agent's side must decode it; passing the raw password here would change
    // what it receives. An empty password gives an empty text.
    Data bytes(password.reveal().begin(), password.reveal().end());
    std::string encoded = platform::base64::encode(bytes);
    // The order of these steps matters: each buffer is wiped only after the next form has been
    // made from it. Wiping encoded before this line would send zeros or nothing useful in place of
    // the password.
    Secret carried(encoded);
    // Both working copies are cleared by hand, since freeing a buffer does not erase it and the
    // plain bytes and their Base64 form would otherwise stay in memory.
    platform::secureWipe(bytes.data(), bytes.size());
    platform::secureWipe(encoded.data(), encoded.size());
    // The network name and the user name go as bytes and are not encoded; the password alone is.
    forward("persistEnterpriseNetworkCredentialsForSSID:username:password:withCompletionHandler:",
            packArguments(data(ssid), data(username), secret(carried)), std::move(reply));
}

void HXUTConnection::persistEnterpriseNetworkTrustForSSID(const std::string& ssid, const Value& trustDictionary,
                                                          BoolReply reply) {
    // Here the network name is text, while the credentials call takes it as bytes. The two rows
    // differ, so the forms cannot be exchanged.
    forward("persistEnterpriseNetworkTrustForSSID:trustDictionary:withCompletionHandler:",
            packArguments(text(ssid), trustDictionary), std::move(reply));
}

void HXUTConnection::setUserSelectedInflection(const Value& inflection, BoolReply reply) {
    forward("setUserSelectedInflection:withCompletion:", packArguments(inflection), std::move(reply));
}

// ---------------------------------------------------------------------------
// Hardened-security mode and on-device intelligence

void HXUTConnection::activateBastilModeWithCompletion(BoolReply reply) {
    // For this method and the seven after it, the table selects the "Connection error: " form of
    // the log text. Nothing in the methods shows it, so a new operation of this group needs the
    // flag set in its row.
    forward("activateBastilModeWithCompletion:", {}, std::move(reply));
}

void HXUTConnection::acknowledgeBastilModeWithoutActivationWithCompletion(BoolReply reply) {
    forward("acknowledgeBastilModeWithoutActivationWithCompletion:", {}, std::move(reply));
}

// False can mean that the mode is off or that the call failed, so it should not be taken as a
// confirmed status. The same applies to getCurrentBastilModeStatusWithCompletion.
void HXUTConnection::getBastilModeStatusFromCirrantWithCompletion(BoolReply reply) {
    forward("getBastilModeStatusFromCirrantWithCompletion:", {}, std::move(reply));
}

void HXUTConnection::getCurrentBastilModeStatusWithCompletion(BoolReply reply) {
    forward("getCurrentBastilModeStatusWithCompletion:", {}, std::move(reply));
}

// The one method of this group with a lone error, so its caller does receive the connection error
// after a failed delivery.
void HXUTConnection::prefetchBastilModeCirrantWithCompletion(ErrorReply reply) {
    forward("prefetchBastilModeCirrantWithCompletion:", {}, std::move(reply));
}

void HXUTConnection::systemIsEligibleForIntelligenceUsingCache(bool useCache, BoolReply reply) {
    // useCache is passed on to the agent; this class keeps no cached answer of its own. A failed
    // call reads as not eligible.
    forward("systemIsEligibleForIntelligenceUsingCache:completion:", packArguments(useCache), std::move(reply));
}

void HXUTConnection::setIntelligenceOptInState(bool optedIn, BoolReply reply) {
    forward("setIntelligenceOptInState:withCompletionBlock:", packArguments(optedIn), std::move(reply));
}

// A failed call gives the same false as a disabled state, so a caller should not write that value
// back with setIntelligenceOptInState as if the user had chosen it.
void HXUTConnection::fetchIntelligenceEnablementStatusWithCompletionBlock(BoolReply reply) {
    forward("fetchIntelligenceEnablementStatusWithCompletionBlock:", {}, std::move(reply));
}
