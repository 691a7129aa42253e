/*
 * Checks when the utilities ask the user agent, when they answer from what they keep, and when the
 * sign-in pane is shown. A query may read the cached answer, wait for an exchange under way or
 * start one, and counting the exchanges tells these apart. Held replies and a manual clock stand
 * for an agent that is slow or silent, and UnreachableAgent for one whose reply was not delivered.
 * The last two tests work from the primary account and the pane's inputs, without the agent.
 */
#include "cloudaccount/HXCirrantUtilities.h"

#include "platform/cloudaccounts/AuthenticationAccounts.h"
#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "flow/state/HXPerUserState.h"
#include "support/fakes/FakeAutoAdvanceManager.h"
#include "support/fakes/FakeMDMSkipKeyManager.h"
#include "support/RunLoopPump.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using platform::cloudaccounts::AgeRange;
using platform::cloudaccounts::InMemoryAuthenticationAccounts;
using platform::cloudaccounts::PrimaryAccount;

class HXCirrantUtilitiesTest : public ::testing::Test {
protected:
    // Counts exchanges whichever question caused them: the account-name request and the full
    // account request are recorded under this same key.
    int asked() const { return static_cast<int>(agent->calls.count("getLoggedInCirrantUserInfo")); }
    // Sets only what the agent will answer next and leaves alone what utilities has already
    // cached. An empty optional means nobody is signed in.
    void signIn(std::optional<std::string> account) {
        agent->answers.set("getLoggedInCirrantUserInfo", std::move(account));
    }

    std::shared_ptr<InMemoryAuthenticationAccounts> accounts = std::make_shared<InMemoryAuthenticationAccounts>();
    std::shared_ptr<HXCirrantUtilities> utilities = std::make_shared<HXCirrantUtilities>(accounts);
    std::shared_ptr<fakes::FakeUserAgent> agent = std::make_shared<fakes::FakeUserAgent>();
    platform::log::Capture log;
};

TEST_F(HXCirrantUtilitiesTest, WithoutAnAgentNothingIsAsked) {
    EXPECT_FALSE(utilities->targetUserSignedIntoCirrant(nullptr));
    EXPECT_EQ(utilities->targetUserSignedInAccountID(nullptr), std::nullopt);
    utilities->fetchCirrantInfo(nullptr);
    int completions = 0;
    // Even without an agent the completion must run, once and before the call returns, with all
    // five values empty.
    utilities->targetUserSignedInAccountInfo(nullptr, [&](auto a, auto b, auto c, auto d, auto e) {
        ++completions;
        EXPECT_FALSE(a || b || c || d || e);
    });
    EXPECT_EQ(completions, 1);
}

TEST_F(HXCirrantUtilitiesTest, SignedInAnswersComeFromTheCacheAfterOneExchange) {
    signIn("ada@cirrant.net");
    EXPECT_TRUE(utilities->targetUserSignedIntoCirrant(agent));
    EXPECT_EQ(asked(), 1);
    EXPECT_TRUE(utilities->targetUserSignedIntoCirrant(agent));
    EXPECT_EQ(utilities->targetUserSignedInAccountID(agent), "ada@cirrant.net");
    EXPECT_EQ(asked(), 1) << "answered from memory";

    utilities->resetCachedValues();
    // The new answer differs from the cached one, so the nullopt below can only come from a second
    // exchange.
    signIn(std::nullopt);
    EXPECT_EQ(utilities->targetUserSignedInAccountID(agent), std::nullopt);
    EXPECT_EQ(asked(), 2) << "the first question after a reset asks again";
}

TEST_F(HXCirrantUtilitiesTest, NobodySignedInIsCachedForTheFlagButNotForTheAccount) {
    EXPECT_FALSE(utilities->targetUserSignedIntoCirrant(agent));
    EXPECT_FALSE(utilities->targetUserSignedIntoCirrant(agent));
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(utilities->targetUserSignedInAccountID(agent), std::nullopt);
    EXPECT_EQ(utilities->targetUserSignedInAccountID(agent), std::nullopt);
    // One exchange for the two flag questions plus one for each of the two account questions makes
    // 3.
    EXPECT_EQ(asked(), 3) << "each account question asks while nobody is signed in";
    EXPECT_FALSE(log.contains("userSignedIntoCirrant is still nil after fetching value"));
}

TEST_F(HXCirrantUtilitiesTest, AQueryAfterARefreshWaitsForItAndReadsItsResult) {
    EXPECT_FALSE(utilities->targetUserSignedIntoCirrant(agent));
    // The flag is already cached as false here. With the refresh held open, a query that read the
    // cache at once would return false, while one that waits returns true.
    agent->holdReplies(true);
    signIn("ada@cirrant.net");
    utilities->fetchCirrantInfo(agent);
    ASSERT_TRUE(agent->waitForHeldReplies(1));
    // The query blocks this thread, so the reply is released from another. Either may run first,
    // because the answer is the same once the refresh is done.
    std::thread releaser([&] { agent->releaseReplies(); });
    EXPECT_TRUE(utilities->targetUserSignedIntoCirrant(agent)) << "the query waited for the refresh";
    releaser.join();
    // One for the first query and one for the refresh; the waiting query adds none.
    EXPECT_EQ(asked(), 2);
}

// A silent agent answered nothing about the account: the query answers NO
// once the bound has passed, but that is not kept, so the next query asks
// again and takes the agent's real answer.
TEST_F(HXCirrantUtilitiesTest, ASilentAgentIsNotCachedAsNobodySignedIn) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    agent->holdReplies(true);
    signIn("ada@cirrant.net");
    // The clock moves by the fetch's own bound, and only after the request is held, so the fetch
    // has begun by then.
    std::thread mover([&] {
        if (agent->waitForHeldReplies(1)) clock->advance(HXCirrantUtilities::kFetchBound);
    });
    EXPECT_FALSE(utilities->targetUserSignedIntoCirrant(agent));
    mover.join();
    // The bound's expiry runs on a shared queue after the clock moved: the
    // reply is released only once the fetch has given up, so it comes late.
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] { return log.contains("Timed out waiting for the logged in Cirrant user info"); }));
    // Holding is switched off before the late reply is let go, so the next query's exchange is
    // answered without another release.
    agent->holdReplies(false);
    agent->releaseReplies();
    EXPECT_TRUE(utilities->targetUserSignedIntoCirrant(agent)) << "the next query asked again";
    EXPECT_EQ(asked(), 2);
    EXPECT_TRUE(utilities->targetUserSignedIntoCirrant(agent));
    EXPECT_EQ(asked(), 2) << "a real answer is kept";
    platform::Clock::install(nullptr);
}

// An agent whose connection fails replies with nothing, which its client
// does not pass off as "nobody signed in".
class UnreachableAgent : public fakes::FakeUserAgent {
public:
    std::atomic<bool> reachable{false};
    void getLoggedInCirrantAccountName(
        std::function<void(bool delivered, std::optional<std::string> accountName)> reply) override {
        // The base class records the call itself, so a request is counted once on either path.
        if (reachable) return FakeUserAgent::getLoggedInCirrantAccountName(std::move(reply));
        Fake::record("getLoggedInCirrantUserInfo");
        // delivered is false, which separates this from a delivered empty name, the reply that
        // means nobody is signed in.
        reply(false, std::nullopt);
    }
};

TEST_F(HXCirrantUtilitiesTest, AnUnreachableAgentIsNotCachedAsNobodySignedIn) {
    auto unreachable = std::make_shared<UnreachableAgent>();
    unreachable->answers.set("getLoggedInCirrantUserInfo", std::optional<std::string>("ada@cirrant.net"));
    EXPECT_FALSE(utilities->targetUserSignedIntoCirrant(unreachable));
    EXPECT_EQ(utilities->targetUserSignedInAccountID(unreachable), std::nullopt);
    EXPECT_TRUE(log.contains("The agent could not be asked for the logged in Cirrant user info"));
    EXPECT_EQ(unreachable->calls.count("getLoggedInCirrantUserInfo"), 2u) << "each query asked";

    unreachable->reachable = true;
    EXPECT_TRUE(utilities->targetUserSignedIntoCirrant(unreachable)) << "the agent, reachable again, was asked";
    EXPECT_EQ(utilities->targetUserSignedInAccountID(unreachable), "ada@cirrant.net");
    // Two failed attempts plus one that got through make 3; the account question after it is
    // answered from the cache.
    EXPECT_EQ(unreachable->calls.count("getLoggedInCirrantUserInfo"), 3u);
}

// A refresh that cannot reach the agent keeps the answer it had.
TEST_F(HXCirrantUtilitiesTest, AFailedRefreshKeepsTheCachedAnswer) {
    auto agentOfRun = std::make_shared<UnreachableAgent>();
    agentOfRun->reachable = true;
    agentOfRun->answers.set("getLoggedInCirrantUserInfo", std::optional<std::string>("ada@cirrant.net"));
    EXPECT_TRUE(utilities->targetUserSignedIntoCirrant(agentOfRun));
    agentOfRun->reachable = false;
    utilities->fetchCirrantInfo(agentOfRun);
    EXPECT_TRUE(utilities->targetUserSignedIntoCirrant(agentOfRun));
    EXPECT_EQ(utilities->targetUserSignedInAccountID(agentOfRun), "ada@cirrant.net");
    // The first query and the failed refresh make 2, so the failure did not empty the cache and
    // force another exchange.
    EXPECT_EQ(agentOfRun->calls.count("getLoggedInCirrantUserInfo"), 2u);
}

TEST_F(HXCirrantUtilitiesTest, AQueryGivesUpOnASlowExchangeAtItsBoundAndALaterOneReadsTheAnswer) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    agent->holdReplies(true);
    signIn("ada@cirrant.net");
    // The query's bound starts when it begins to wait, which the mover cannot
    // see: it moves the clock a second at a time until the query has returned.
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex: the test thread sets it, and the mover reads it to decide whether to go
    // on.
    bool returned = false;
    std::thread mover([&] {
        if (!agent->waitForHeldReplies(1)) return;
        std::unique_lock lock(mutex);
        while (!returned) {
            // The lock is dropped while the clock moves, so the test thread can set returned
            // without waiting for the advance to finish.
            lock.unlock();
            clock->advance(std::chrono::seconds(1));
            lock.lock();
            // Pauses for up to 20 ms of real time so the query can react to the step, and wakes
            // early once returned is set.
            changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return returned; });
        }
    });
    EXPECT_EQ(utilities->targetUserSignedInAccountID(agent), std::nullopt) << "the query gave up";
    {
        std::lock_guard lock(mutex);
        returned = true;
    }
    changed.notify_all();
    mover.join();
    EXPECT_TRUE(log.contains("Timed out waiting for the Cirrant sign-in state"));
    agent->releaseReplies();
    EXPECT_EQ(utilities->targetUserSignedInAccountID(agent), "ada@cirrant.net") << "the exchange stored its answer";
    // Still 1: giving up ended the query's wait, not the exchange, whose late reply filled the
    // cache.
    EXPECT_EQ(asked(), 1);
    platform::Clock::install(nullptr);
}

TEST_F(HXCirrantUtilitiesTest, TheAccountInfoIsPassedThroughUncached) {
    signIn("ada@cirrant.net");
    agent->answers.set("getLoggedInCirrantUserInfo token", std::optional<std::string>("tok"));
    std::optional<std::string> id, token;
    // Only the first and fourth values, the account and the token, are kept. They are read right
    // after the call, so the completion has to have run by then.
    utilities->targetUserSignedInAccountInfo(agent, [&](auto a, auto, auto, auto d, auto) {
        id = a;
        token = d;
    });
    EXPECT_EQ(id, "ada@cirrant.net");
    EXPECT_EQ(token, "tok");
    EXPECT_EQ(utilities->targetUserSignedInAccountID(agent), "ada@cirrant.net");
    // One exchange for the pass-through and one for the account question; had the first been
    // cached, this would be 1.
    EXPECT_EQ(asked(), 2) << "the pass-through filled no cache";
}

TEST_F(HXCirrantUtilitiesTest, OnlyAnAdultAccountIsNotANonAdult) {
    // No primary account gives false, but an account whose range is Unknown gives true, so the two
    // kinds of missing information go opposite ways.
    const std::vector<std::pair<std::optional<AgeRange>, bool>> cases{
        {std::nullopt, false}, {AgeRange::Adult, false}, {AgeRange::Unknown, true},
        {AgeRange::Child, true},  {AgeRange::Teen, true},
    };
    for (const auto& [range, nonAdult] : cases) {
        accounts->setPrimaryAccount(range ? std::optional<PrimaryAccount>(PrimaryAccount{*range}) : std::nullopt);
        // The -1 only labels the case without an account in a failure message.
        EXPECT_EQ(utilities->isCirrantAccountNonAdult(), nonAdult) << (range ? static_cast<int>(*range) : -1);
    }
}

TEST_F(HXCirrantUtilitiesTest, TheSignInPaneIsShownForTheFirstReasonThatHolds) {
    using platform::Value;
    struct Case {
        const char* what;
        bool reachable;
        bool skipKey;
        bool autoAdvance;
        bool updateEligible;
        Value record;
        bool shown;
        const char* line;
    };
    // PreviousSystemVersion tells an upgraded user from a new one: with it and no other reason the
    // pane is skipped, without it the user counts as new.
    const Value upgraded = Value::dictionary({{"PreviousSystemVersion", "15.0"}});
    const Value migrated = Value::dictionary({{"PreviousSystemVersion", "15.0"}, {"MiniDrummetLaunchedPostMigration", true}});
    const Value fresh = Value::dictionary();
    // The three blocking rows also carry reasons to show the pane, an eligible update and a fresh
    // record, so they pass only if the blocks win. In "nothing holds" the previous version rules
    // out a new user, the migration flag is absent and no update is eligible, which leaves the
    // plain skip.
    const std::vector<Case> cases{
        {"offline", false, false, false, true, fresh, false,
         "Cirrant setup was skipped because the internet is not reachable"},
        {"skip key", true, true, false, true, fresh, false,
         "Cirrant setup was skipped because it is not available due to Cloud Config"},
        {"auto-advance", true, false, true, true, fresh, false,
         "Cirrant setup was skipped because it is not available due to Cloud Config"},
        {"account update", true, false, false, true, upgraded, true, "Cirrant setup was shown for account upgrade"},
        {"after migration", true, false, false, false, migrated, true, "Cirrant setup was shown because migration was done"},
        {"new user", true, false, false, false, fresh, true, "Cirrant setup was shown because new user"},
        {"nothing holds", true, false, false, false, upgraded, false, "Cirrant setup was skipped"},
    };
    for (const auto& c : cases) {
        fakes::FakeMDMSkipKeyManager skipKeys;
        if (c.skipKey) skipKeys.skipped = {PelwickSkipKey::CorvaneID};
        fakes::FakeAutoAdvanceManager autoAdvance;
        autoAdvance.active = c.autoAdvance;
        const HXPerUserState record(c.record);
        // The account store outlives a single case, so each one sets its own account; the last
        // field carries the update eligibility.
        accounts->setPrimaryAccount(PrimaryAccount{AgeRange::Adult, false, c.updateEligible});
        log.clear();
        EXPECT_EQ(utilities->targetUserGetsCirrantSetup({c.reachable, &skipKeys, &autoAdvance, &record}), c.shown)
            << c.what;
        // The log was cleared just before the call, so comparing all of it also proves that
        // exactly one reason was logged.
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.line}) << c.what;
    }
}

}  // namespace
