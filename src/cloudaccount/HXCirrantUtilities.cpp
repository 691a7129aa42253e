/*
 * Answers whether the target user is signed in to the cloud account, and under which name, from a
 * cached pair that the per-user agent fills. Fetches and cached reads run as jobs on one serial
 * queue, so a read queued after a fetch sees what that fetch stored. Callers block on a read for a
 * bounded time, while a fetch job holds the queue until the agent replies or its own bound passes.
 * The age and pane-eligibility checks use neither queue nor cache.
 */
#include "cloudaccount/HXCirrantUtilities.h"

#include "app/panes/HXLogManager.h"
#include "flow/engine/PelwickSkipKey.h"
#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "platform/cloudaccounts/AuthenticationAccounts.h"
#include "platform/dispatch/BoundedWait.h"

#include <mutex>

namespace {

constexpr const char* kFetch = "-[HXCirrantUtilities fetchCirrantInfo:]";
constexpr const char* kQuery = "-[HXCirrantUtilities targetUserSignedIntoCirrant:]";

}  // namespace

std::shared_ptr<HXCirrantUtilities> HXCirrantUtilities::shared() {
    static const std::shared_ptr<HXCirrantUtilities> instance =
        std::make_shared<HXCirrantUtilities>(platform::cloudaccounts::AuthenticationAccounts::shared());
    return instance;
}

// Queued jobs call shared_from_this(), so an instance must be owned by a shared_ptr before it is
// queried.
HXCirrantUtilities::HXCirrantUtilities(std::shared_ptr<platform::cloudaccounts::AuthenticationAccounts> accountManager,
                                       platform::Duration fetchBound, platform::Duration queryBound)
    : accountManager_(std::move(accountManager)),
      fetchBound_(fetchBound),
      queryBound_(queryBound),
      signInFetchQueue_(platform::DispatchQueue::makeSerial("corvane.Arvenel.CirrantUtilitiesSignInFetch")) {}

HXCirrantUtilities::Cached HXCirrantUtilities::readCache() const {
    std::shared_lock lock(cacheMutex_);
    return cached_;
}

void HXCirrantUtilities::writeCache(Cached cached) {
    std::unique_lock lock(cacheMutex_);
    cached_ = std::move(cached);
}

// Waits for its own job to come up on the serial queue, which puts the read behind the fetches
// already queued. With the default bounds, a read behind a silent agent gives up after 10 seconds
// while the fetch may hold the queue for 130. Called from a job on the fetch queue, it would wait
// for a job that cannot start, and time out.
std::optional<HXCirrantUtilities::Cached> HXCirrantUtilities::readOnFetchQueue() const {
    auto answered = platform::BoundedWait::make(queryBound_);
    auto cached = std::make_shared<Cached>();
    signInFetchQueue_->async([self = shared_from_this(), answered, cached] {
        // The job can run after the caller has given up, so the result lives in shared storage and
        // is written only once the claim succeeds.
        if (answered->claim()) *cached = self->readCache();
        answered->signal();
    });
    if (!answered->wait()) {
        HXLOG_AT(kQuery, "Timed out waiting for the Cirrant sign-in state");
        return std::nullopt;
    }
    return *cached;
}

void HXCirrantUtilities::submitFetch(const std::shared_ptr<HXUAProtocol>& userAgent) {
    // The job owns the agent until it has run, which lets fetch() take a plain reference.
    signInFetchQueue_->async([self = shared_from_this(), userAgent] { self->fetch(*userAgent); });
}

void HXCirrantUtilities::fetch(HXUAProtocol& userAgent) {
    struct Answer {
        bool delivered = false;
        std::optional<std::string> accountName;
    };
    auto answered = platform::BoundedWait::make(fetchBound_);
    auto answer = std::make_shared<Answer>();
    // A reply may come after this function has returned, so the callback owns what it touches. It
    // fills only the local answer; a reply past the bound therefore never reaches the cache.
    userAgent.getLoggedInCirrantAccountName([answered, answer](bool delivered, std::optional<std::string> name) {
        if (answered->claim()) *answer = {delivered, std::move(name)};
        answered->signal();
    });
    // The fetch queue stays held until here, so every later query reads this answer.
    if (!answered->wait()) {
        HXLOG_AT(kFetch, "Timed out waiting for the logged in Cirrant user info");
        return;
    }
    // An agent that could not be reached said nothing about the account:
    // the cache keeps what it held, so the next query asks again.
    if (!answer->delivered) {
        HXLOG_AT(kFetch, "The agent could not be asked for the logged in Cirrant user info");
        return;
    }
    // A delivered reply without a name means signed out and is stored as (false, nothing), which
    // differs from the unset pair.
    writeCache({answer->accountName.has_value(), answer->accountName});
}

// Asks the agent only while the pair is unset, since a cached false counts as an answer here. The
// unset path waits twice, so with the default bound it can block for about 20 seconds.
bool HXCirrantUtilities::targetUserSignedIntoCirrant(const std::shared_ptr<HXUAProtocol>& userAgent) {
    if (!userAgent) return false;
    auto cached = readOnFetchQueue();
    if (!cached) return false;
    if (cached->userSignedIntoCirrant) return *cached->userSignedIntoCirrant;
    submitFetch(userAgent);
    cached = readOnFetchQueue();
    if (!cached) return false;
    if (cached->userSignedIntoCirrant) return *cached->userSignedIntoCirrant;
    HXLogFault("userSignedIntoCirrant is still nil after fetching value");
    return false;
}

std::optional<std::string> HXCirrantUtilities::targetUserSignedInAccountID(
    const std::shared_ptr<HXUAProtocol>& userAgent) {
    if (!userAgent) return std::nullopt;
    const auto cached = readOnFetchQueue();
    if (!cached) return std::nullopt;
    if (cached->userSignedIntoCirrant.value_or(false) && cached->signedInCirrantUsername)
        return cached->signedInCirrantUsername;
    // Both an unset pair and a cached signed-out one get here, so a sign-in made since the last
    // fetch is noticed.
    submitFetch(userAgent);
    const auto fetched = readOnFetchQueue();
    return fetched ? fetched->signedInCirrantUsername : std::nullopt;
}

void HXCirrantUtilities::fetchCirrantInfo(const std::shared_ptr<HXUAProtocol>& userAgent) {
    if (userAgent) submitFetch(userAgent);
}

// Goes straight to the agent, past the fetch queue, so it can overlap a fetch; without an agent
// the completion runs before this returns.
void HXCirrantUtilities::targetUserSignedInAccountInfo(const std::shared_ptr<HXUAProtocol>& userAgent,
                                                       AccountInfoCompletion completion) {
    if (!userAgent) return completion(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    userAgent->getLoggedInCirrantUserInfo(std::move(completion));
}

void HXCirrantUtilities::resetCachedValues() { writeCache({}); }

bool HXCirrantUtilities::isCirrantAccountNonAdult() {
    const auto account = accountManager_ ? accountManager_->primaryAccount() : std::nullopt;
    if (!account) return false;
    return account->ageRange != platform::cloudaccounts::AgeRange::Adult;
}

// The first matching rule decides, and the reasons against come first: a new user whose run
// auto-advances gets no pane, even with an account due for an upgrade.
bool HXCirrantUtilities::targetUserGetsCirrantSetup(const HXCirrantSetupEligibility& eligibility) const {
    auto answer = [](bool shown, const char* reason) {
        HXLog(reason);
        return shown;
    };
    if (!eligibility.internetIsReachable)
        return answer(false, "Cirrant setup was skipped because the internet is not reachable");
    const bool skipped = eligibility.skipKeyManager && eligibility.skipKeyManager->shouldSkipPane(PelwickSkipKey::CorvaneID);
    const bool advancing = eligibility.autoAdvanceManager && eligibility.autoAdvanceManager->shouldAutoAdvance();
    if (skipped || advancing)
        return answer(false, "Cirrant setup was skipped because it is not available due to Cloud Config");
    const auto account = accountManager_ ? accountManager_->primaryAccount() : std::nullopt;
    if (account && account->eligibleForUpdate) return answer(true, "Cirrant setup was shown for account upgrade");
    if (eligibility.perUserState && eligibility.perUserState->miniDrummetLaunchedPostMigration())
        return answer(true, "Cirrant setup was shown because migration was done");
    if (eligibility.perUserState && eligibility.perUserState->isNewUserAccount())
        return answer(true, "Cirrant setup was shown because new user");
    return answer(false, "Cirrant setup was skipped");
}
