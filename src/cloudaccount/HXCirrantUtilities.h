#pragma once
// The one process-wide answer whether the target user of this run is signed
// in to the cloud account, and with which account. The per-user agent is
// slow to ask and is asked from many places, so the two facts it reports are
// cached, refreshed on request, and every exchange with the agent is
// serialised with the queries:
//
// - queries run on the serial fetch queue "corvane.Arvenel.CirrantUtilitiesSignInFetch",
//   so a query made while a refresh is outstanding waits for that refresh
//   and reads its result; they block their caller for at most one exchange;
// - a fetch job holds the fetch queue until the agent's reply is stored, or
//   until its bound has passed (logged), so nothing waits on a silent agent
//   for ever; a silent or unreachable agent leaves the cache as it was
//   (logged), never "not signed in", so the next query asks again;
// - a query waits at most kQueryBound for the exchanges before it; past it,
//   it answers as nobody signed in (logged) and caches nothing, and the
//   exchange, when it ends, still stores its answer for later queries. A
//   slow agent so costs a caller on the main thread seconds, not minutes;
// - the cached pair is behind a reader-writer lock: reads in parallel.
//
// The cached pair is unset (at creation and after resetCachedValues()),
// signed in (YES, account name) or not signed in (NO, nothing). Only a fetch
// job leaves unset, and it always sets one of the other two. While nobody is
// signed in, targetUserSignedInAccountID() asks the agent again each time.
//
// Without an agent every operation answers at once (NO, nothing, five
// nothings) and asks nothing.

#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

class AutoAdvanceManagerProtocol;
class HXPerUserState;
class MDMSkipKeyManagerProtocol;
namespace platform::cloudaccounts {
class AuthenticationAccounts;
}

// What the cloud sign-in pane's eligibility rule looks at besides the
// account: the process's reachability answer and the run's device-management
// managers and per-user record (absent ones skip nothing and advance nothing).
struct HXCirrantSetupEligibility {
    bool internetIsReachable = false;
    const MDMSkipKeyManagerProtocol* skipKeyManager = nullptr;
    const AutoAdvanceManagerProtocol* autoAdvanceManager = nullptr;
    const HXPerUserState* perUserState = nullptr;
};

class HXCirrantUtilities final : public HXCirrantUtilitiesProtocol,
                                 public std::enable_shared_from_this<HXCirrantUtilities> {
public:
    using AccountInfoCompletion =
        std::function<void(std::optional<std::string> accountID, std::optional<std::string> accountNumber,
                           std::optional<std::string> third, std::optional<std::string> token,
                           std::optional<platform::Value> storageInfo)>;

    // How long a fetch job waits for the agent's reply.
    static constexpr std::chrono::seconds kFetchBound{130};
    // How long a query waits for the exchanges queued before it.
    static constexpr std::chrono::seconds kQueryBound{10};

    // The instance of the process, made on first use and never released.
    static std::shared_ptr<HXCirrantUtilities> shared();

    HXCirrantUtilities(std::shared_ptr<platform::cloudaccounts::AuthenticationAccounts> accountManager,
                       platform::Duration fetchBound = kFetchBound, platform::Duration queryBound = kQueryBound);

    bool targetUserSignedIntoCirrant(const std::shared_ptr<HXUAProtocol>& userAgent) override;
    std::optional<std::string> targetUserSignedInAccountID(const std::shared_ptr<HXUAProtocol>& userAgent) override;
    // Starts a refresh of both cached values and returns at once.
    void fetchCirrantInfo(const std::shared_ptr<HXUAProtocol>& userAgent) override;
    // The agent's five values, unchanged and uncached; the completion may run on any thread.
    void targetUserSignedInAccountInfo(const std::shared_ptr<HXUAProtocol>& userAgent,
                                       AccountInfoCompletion completion);
    void resetCachedValues() override;
    // YES for every age range of the primary cloud account but adult; NO without one.
    bool isCirrantAccountNonAdult() override;
    // Whether the cloud sign-in pane is shown; each outcome logs its reason.
    bool targetUserGetsCirrantSetup(const HXCirrantSetupEligibility& eligibility) const;

private:
    struct Cached {
        std::optional<bool> userSignedIntoCirrant;
        std::optional<std::string> signedInCirrantUsername;
    };

    Cached readCache() const;
    void writeCache(Cached cached);
    // Queues a fetch job on the fetch queue.
    void submitFetch(const std::shared_ptr<HXUAProtocol>& userAgent);
    // The job itself: one exchange with the agent, stored.
    void fetch(HXUAProtocol& userAgent);
    // The cached pair once the exchanges before it ended; nothing when the query bound passed first.
    std::optional<Cached> readOnFetchQueue() const;

    std::shared_ptr<platform::cloudaccounts::AuthenticationAccounts> accountManager_;
    platform::Duration fetchBound_;
    platform::Duration queryBound_;
    mutable std::shared_mutex cacheMutex_;
    Cached cached_;
    platform::QueuePtr signInFetchQueue_;
};
