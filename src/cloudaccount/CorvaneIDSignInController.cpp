/*
 * Signs a cloud account in again without showing anything, signs accounts out, and prepares the
 * context for a full service sign-in. Re-authentication and logout turn the back end's
 * asynchronous replies into blocking calls with a time limit. Their reply state lives in shared
 * pointers, because a reply may arrive after the caller has given up. The back end and the
 * analytics collector are looked up through source functions at each use, so the shared controller
 * follows later changes to either.
 */
#include "cloudaccount/CorvaneIDSignInController.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "platform/cloudaccounts/CloudAccountServices.h"
#include "platform/dispatch/BoundedWait.h"

#include <atomic>
#include <mutex>
#include <unistd.h>

using platform::cloudaccounts::CloudAuthentication;
using platform::cloudaccounts::CloudAuthenticationRequest;
using platform::cloudaccounts::CloudSignInDelegate;
using platform::cloudaccounts::ServiceContext;
using platform::cloudaccounts::ServiceType;

namespace {

constexpr const char* kSelf = "<CorvaneIDSignInController>";
constexpr const char* kReauth = "-[CorvaneIDSignInController performSilentReauthWithUsername:password:authResults:updatedAuthResults:]";
constexpr const char* kLogout = "-[CorvaneIDSignInController logoutUser:]";

// Compares exactly, including case, against the name and then the ID. Missing or non-string values
// simply don't match.
bool sameAccount(const platform::Value& account, const std::string& identifier) {
    for (const char* key : {"AccountName", "AccountID"}) {
        const platform::Value* value = account.find(key);
        if (value && value->stringValue() && *value->stringValue() == identifier) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<CorvaneIDSignInController> CorvaneIDSignInController::sharedController() {
    static std::once_flag once;
    static std::shared_ptr<CorvaneIDSignInController> shared;
    std::call_once(once, [] {
        // Passes a lookup instead of a back end, so a controller created before the user is known
        // still finds the one installed later.
        shared = std::make_shared<CorvaneIDSignInController>(
            [] { return platform::cloudaccounts::CloudAccountServices::backEnd(); });
    });
    return shared;
}

CorvaneIDSignInController::CorvaneIDSignInController(BackEndSource backEnd,
                                                     std::shared_ptr<HXAnalyticsManagerProtocol> analytics)
    : backEnd_(std::move(backEnd)) {
    // Wraps the fixed manager as a source. A null manager leaves the source empty, and analytics()
    // then returns null.
    if (analytics) analytics_ = [analytics] { return analytics; };
}

void CorvaneIDSignInController::setAnalyticsSource(AnalyticsSource analytics) {
    std::lock_guard lock(analyticsMutex_);
    analytics_ = std::move(analytics);
}

std::shared_ptr<HXAnalyticsManagerProtocol> CorvaneIDSignInController::analytics() const {
    std::lock_guard lock(analyticsMutex_);
    return analytics_ ? analytics_() : nullptr;
}

std::shared_ptr<platform::cloudaccounts::CloudAccountBackEnd> CorvaneIDSignInController::backEnd() const {
    // Without a source of its own, the controller falls back to the process-wide back end.
    return backEnd_ ? backEnd_() : platform::cloudaccounts::CloudAccountServices::backEnd();
}

ServiceContext CorvaneIDSignInController::createServiceContextWithAuthenticationResults(
    const platform::Value& results, const void* presentingWindow) const {
    auto delegate = std::make_shared<CloudSignInDelegate>();
    delegate->presentingWindow = presentingWindow;
    delegate->skipDataClassEnablement = true;
    delegate->skipDataProtectionEnablement = true;
    // Both copies of the results go out without their secrets; the token travels separately in
    // identityToken, which is an empty Secret when the results hold none.
    delegate->dataProtectionContext = CirrantAuthResults::withoutSecrets(results);
    delegate->keepLoginResponse = true;
    delegate->enableDataClassesInBackground = true;

    ServiceContext context;
    context.authenticationResults = CirrantAuthResults::withoutSecrets(results);
    context.accountName = CirrantAuthResults::accountName(results);
    context.identityToken = CirrantAuthResults::identityToken(results).value_or(platform::Secret());
    context.signInContexts.emplace(ServiceType::Cloud, delegate);
    context.forceOperation = false;
    context.interfacePermissions = 1;
    return context;
}

void CorvaneIDSignInController::endReauthTimer() {
    if (auto collector = analytics()) collector->endTimerForKey(kReauthTimerKey, kCirrantTimeDomain, true);
}

// Blocks the calling thread until the back end answers or kReauthBound runs out. Returns true only
// when a dictionary of results came back without an error.
bool CorvaneIDSignInController::performSilentReauthWithUsername(const std::string& username,
                                                                 const platform::Secret& password,
                                                                 const platform::Value& authResults,
                                                                 platform::Value* updatedResults) {
    HXLOGF_AT(kReauth, "{}: {} {} - *", kSelf, "performSilentReauthWithUsername", username);
    auto token = CirrantAuthResults::identityToken(authResults);
    if (!token && password.empty()) {
        HXLOGF_AT(kReauth, "{}: {} no identity token or password", kSelf, "performSilentReauthWithUsername");
        return false;
    }
    CloudAuthenticationRequest request;
    request.accountName = username;
    // The password wins when both credentials are present. The token can be dereferenced in the
    // other branch because the check above has already returned if both were missing.
    if (!password.empty())
        request.password = password;
    else
        request.identityToken = *token;

    struct Shared {
        std::mutex mutex;
        bool success = false;
        platform::Value updated;
    };
    auto shared = std::make_shared<Shared>();
    // Starts from the old results so that keys absent from the reply survive the merge.
    shared->updated = authResults;

    HXLOGF_AT(kReauth, "Starting velkin reauth...(uid: {})", ::getuid());
    if (auto collector = analytics()) collector->startTimerForKey(kReauthTimerKey);

    auto answered = platform::BoundedWait::make(kReauthBound);
    backEnd()->authenticate(std::move(request), [shared, answered](CloudAuthentication outcome) {
        // A reply that fails to claim the wait is ignored, which keeps a late answer from changing
        // the outcome.
        if (answered->claim()) {
            std::lock_guard lock(shared->mutex);
            if (outcome.results.isDictionary() && !outcome.error) {
                HXLOG_AT(kReauth, "Re-authenticated with velkin");
                platform::Value reply = CirrantAuthResults::fromBackEnd(outcome.results, nullptr,
                                                                        outcome.token ? &*outcome.token : nullptr);
                platform::Dictionary* merged = shared->updated.dictionaryValue();
                // If the old results were not a dictionary, the merge starts from an empty one.
                if (!merged) {
                    shared->updated = platform::Value::dictionary();
                    merged = shared->updated.dictionaryValue();
                }
                // Values from the reply override old ones: {a:1, b:2} merged with {b:3, c:4} gives
                // {a:1, b:3, c:4}.
                for (auto& [key, value] : *reply.dictionaryValue()) (*merged)[key] = value;
                shared->success = true;
            } else if (outcome.error) {
                HXLOGF_AT(kReauth, "Unexpected velkin error during velkin authentication reauth: {}",
                          HXSafeErrorString(outcome.error));
            } else {
                HXLOG_AT(kReauth, "No authentication results");
            }
        }
        answered->signal();
    });
    if (!answered->wait()) {
        HXLOG_AT(kReauth, "Timed out on velkin reauth");
        HXLOG_AT(kReauth, "Velkin reauth failed, if this account is Dovra2 it will require a reauth later");
        endReauthTimer();
        return false;
    }
    endReauthTimer();
    std::lock_guard lock(shared->mutex);
    // After an answered failure the caller gets its original results back. On a timeout or missing
    // credentials the output is left untouched.
    if (updatedResults) *updatedResults = shared->updated;
    return shared->success;
}

// Looks the account up first, then removes it by name, so a call can block for up to two bounds in
// total.
bool CorvaneIDSignInController::logoutUser(const std::string& identifier) {
    auto store = backEnd();
    // Finding the account and removing it each wait at most kLogoutBound.
    auto found = platform::BoundedWait::make(kLogoutBound);
    auto account = std::make_shared<std::optional<std::string>>();
    store->signedInAccounts([found, account, identifier](platform::Array accounts) {
        if (found->claim()) {
            for (const auto& candidate : accounts) {
                const platform::Value* name = candidate.find("AccountName");
                // The identifier may match by ID, but removal needs the account name, so an entry
                // without a string name is skipped. The first match ends the search.
                if (sameAccount(candidate, identifier) && name && name->stringValue()) {
                    *account = *name->stringValue();
                    break;
                }
            }
        }
        found->signal();
    });
    // A lookup timeout counts as failure, and nothing is removed.
    if (!found->wait()) {
        HXLOGF_AT(kLogout, "{}: {} Timed Out", kSelf, "logoutUser:");
        return false;
    }
    // No matching account counts as success, since there is nothing left to sign out.
    if (!*account) {
        HXLOGF_AT(kLogout, "No Cirrant to sign out named {}", identifier);
        return true;
    }
    auto removed = platform::BoundedWait::make(kLogoutBound);
    // Atomic because the removal reply can write it while this thread, having timed out, reads it.
    auto success = std::make_shared<std::atomic<bool>>(false);
    store->removeAccount(**account, [removed, success](bool done, std::optional<platform::Error> error) {
        success->store(done);
        if (!done) HXLOGF_AT(kLogout, "Failed to clean up Error: {}", HXSafeErrorString(error));
        removed->signal();
    });
    if (!removed->wait()) HXLOGF_AT(kLogout, "{}: {} Timed Out", kSelf, "logoutUser:");
    // After a timeout this is still false unless the reply stored its result just before the read.
    // The removal itself is not cancelled and may yet complete.
    return success->load();
}
