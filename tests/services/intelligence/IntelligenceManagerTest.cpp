// The intelligence manager against a fake agent: eligibility asked once with
// the cache argument following reachability, the opt-in status cached and
// replaced only by a successful set, the summary offer's view model, and an
// agent that never answers.

#include "services/intelligence/IntelligenceManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/engine/HXPrimaryType.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using Lines = std::vector<std::string>;

// Fixture for the manager tests. The helpers turn the manager's completion handlers into plain
// return values, so a test reads as question and answer, while the fake agent's recorded lines
// show what was really asked.
class IntelligenceManagerTest : public ::testing::Test {
protected:
    IntelligenceManagerTest() { HXLogManager::resetSharedManagerForTesting(); }
    // Done here and not at the end of a test, so the manual clock is removed even when an
    // assertion leaves the test early.
    ~IntelligenceManagerTest() override { platform::Clock::install(nullptr); }

    // Builds a new manager with nothing cached on each call. The reachability callback holds the
    // fixture's address, so a manager may not outlive the test. The 120 seconds are the limit that
    // the test with the silent agent advances the clock by.
    std::shared_ptr<IntelligenceManager> manager(std::shared_ptr<HXUAProtocol> withAgent) {
        // Reads the flag when the manager asks, not when it is built, so a test can change the
        // network under a living manager.
        IntelligenceManager::Services services{[this] { return reachable.load(); },
                                               std::make_shared<platform::voice::NotificationSummaryOnboarding>(),
                                               [] { return false; }};
        return std::make_shared<IntelligenceManager>(std::move(withAgent), HXPrimaryType::MiniDrummet, services,
                                                     std::chrono::seconds(120));
    }
    std::shared_ptr<IntelligenceManager> manager() { return manager(agent); }
    // Runs an asynchronous question and waits for its reply. The handler writes to a local promise
    // by reference, and a promise takes one value, so the manager has to answer exactly once.
    template <typename Start>
    static bool flag(Start start) {
        std::promise<bool> answer;
        start([&](bool value) { answer.set_value(value); });
        auto future = answer.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }
    // Waits for the handler, so a status asked for next sees the outcome of the set and the
    // recorded lines have a fixed order. The handler is expected without an agent too.
    static void set(IntelligenceManager& m, bool enabled) {
        std::promise<void> done;
        m.setIntelligenceEnabledState(enabled, [&] { done.set_value(); });
        EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    static bool eligible(IntelligenceManager& m) {
        return flag([&](auto reply) { m.getEligibilityWithCompletionHandler(reply); });
    }
    static bool optedIn(IntelligenceManager& m) {
        return flag([&](auto reply) { m.getIntelligenceOptInStatusWithCompletionHandler(reply); });
    }
    // Writes the facts below the temporary root. Rewriting them under a living manager is how the
    // summary test turns the offer on and off.
    void setVoiceFacts(const platform::Value& facts) {
        root.write("/var/lib/arvenel/services/voice.plist", platform::plist::serialize(facts));
    }

    // Declared first, so the temporary root is in place before the other members are built and
    // goes away after them.
    testing_support::TempRoot root;
    platform::log::Capture capture;
    std::atomic<bool> reachable{true};
    std::shared_ptr<fakes::FakeUserAgent> agent = std::make_shared<fakes::FakeUserAgent>();
};

TEST_F(IntelligenceManagerTest, EligibilityIsAskedOnceWithTheCacheArgumentFollowingReachability) {
    struct Case {
        bool online, agentAnswer;
        const char* asked;
    };
    // Online asks with cache argument 0, offline with 1. The third row shows that a NO is kept
    // just as a YES is.
    for (const Case c : {Case{true, true, "systemIsEligibleForIntelligenceUsingCache 0"},
                         Case{false, true, "systemIsEligibleForIntelligenceUsingCache 1"},
                         Case{true, false, "systemIsEligibleForIntelligenceUsingCache 0"}}) {
        SCOPED_TRACE(c.asked + std::string(c.agentAnswer ? " yes" : " no"));
        reachable = c.online;
        agent->answers.set("systemIsEligibleForIntelligenceUsingCache", c.agentAnswer);
        agent->calls.clear();
        // Each row needs its own manager, because the answer from the row before would be kept in
        // the old one.
        auto m = manager();
        EXPECT_EQ(eligible(*m), c.agentAnswer);
        // A later change of the network or of the agent's answer changes nothing.
        reachable = !c.online;
        // Traced for the first row: the answer YES came while online, then the network goes and
        // the agent turns to NO. The second question must still give YES, and a repeated request
        // would show up as an extra line ending in 1.
        agent->answers.set("systemIsEligibleForIntelligenceUsingCache", !c.agentAnswer);
        EXPECT_EQ(eligible(*m), c.agentAnswer);
        // Compares the whole list, so a second request or a call of another kind fails the row as
        // well.
        EXPECT_EQ(agent->calls.lines(), Lines{c.asked});
    }
}

TEST_F(IntelligenceManagerTest, TheOptInStatusIsCachedAndOnlyASuccessfulSetReplacesIt) {
    struct Case {
        const char* name;
        bool askFirst;        // the status was asked (and cached) before the set
        bool setSucceeds;
        bool agentStatus;     // what the agent answers when asked
        // The status after the set, read twice.
        bool expected;
        // The agent's lines in the order they must arrive, with no others.
        Lines asked;
    };
    // The agent's own status is false in each row, so an expected true can come only from the set.
    // In the first row it does so without a fetch; in the second the failed set leaves nothing to
    // go by, so the agent is asked afterwards.
    const std::vector<Case> cases = {
        {"set succeeded", false, true, false, true, {"setIntelligenceOptInState 1"}},
        {"set failed, nothing cached", false, false, false, false,
         {"setIntelligenceOptInState 1", "fetchIntelligenceEnablementStatusWithCompletionBlock"}},
        {"set failed, earlier answer cached", true, false, false, false,
         {"fetchIntelligenceEnablementStatusWithCompletionBlock", "setIntelligenceOptInState 1"}},
        {"set succeeded over a cached answer", true, true, false, true,
         {"fetchIntelligenceEnablementStatusWithCompletionBlock", "setIntelligenceOptInState 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        agent->answers.set("setIntelligenceOptInState", c.setSucceeds);
        agent->answers.set("fetchIntelligenceEnablementStatusWithCompletionBlock", c.agentStatus);
        agent->calls.clear();
        auto m = manager();
        // Fills the cache before the set, which puts the fetch ahead of the set in the expected
        // lines.
        if (c.askFirst) {
            EXPECT_EQ(optedIn(*m), c.agentStatus);
        }
        set(*m, true);
        EXPECT_EQ(optedIn(*m), c.expected);
        // The second question shows that the first one's answer is kept: the row with nothing
        // cached lists one fetch, not two.
        EXPECT_EQ(optedIn(*m), c.expected);
        EXPECT_EQ(agent->calls.lines(), c.asked);
    }
}

TEST_F(IntelligenceManagerTest, WithoutAnAgentOrWhenItNeverAnswersIntelligenceIsNotEligible) {
    // With a null agent both questions still get their reply, and it is NO. Setting the state to
    // true completes but is not remembered, since no agent accepted it.
    auto none = manager(nullptr);
    EXPECT_FALSE(eligible(*none));
    EXPECT_FALSE(optedIn(*none));
    set(*none, true);
    EXPECT_FALSE(optedIn(*none));

    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    // The agent would say YES, so the NO below can come only from the time limit.
    agent->answers.set("systemIsEligibleForIntelligenceUsingCache", true);
    agent->holdReplies(true);
    auto m = manager();
    // Asks without the eligible() helper, which would block this thread; the thread is needed to
    // advance the clock.
    std::promise<bool> answer;
    m->getEligibilityWithCompletionHandler([&](bool value) { answer.set_value(value); });
    // The request has to be pending before the clock moves by the full limit of 120 seconds.
    ASSERT_TRUE(agent->waitForHeldReplies(1));
    clock->advance(std::chrono::seconds(120));
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(future.get());
    EXPECT_TRUE(capture.contains("systemIsEligibleForIntelligenceUsingCache did not answer in time"));
    // The late answer does not change the kept NO.
    agent->releaseReplies();
    EXPECT_FALSE(eligible(*m));
}

TEST_F(IntelligenceManagerTest, TheSummaryViewModelIsKeptOnceGivenAndAskedAgainWhileDeclined) {
    auto m = manager();
    // No facts are written yet, so there is no offer. This null is not kept: the next call, after
    // the facts change, gives a model.
    EXPECT_EQ(m->fetchSummarizationViewModel(), nullptr);
    setVoiceFacts(platform::Value::dictionary({{"SummaryOfferShown", true}, {"SummaryViewModel", "digest"}}));
    auto model = m->fetchSummarizationViewModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name(), "digest");
    setVoiceFacts(platform::Value::dictionary({{"SummaryOfferShown", false}}));
    // Compares pointers, so the same object must come back, not a new one built with an equal
    // name, although the facts now decline the offer.
    EXPECT_EQ(m->fetchSummarizationViewModel(), model);

    // The choice is stored in the model that is passed in: true saves outcome 1, false saves 2,
    // and the later call replaces the earlier outcome.
    m->setSummarizationWithState(true, model);
    EXPECT_EQ(model->savedOutcome(), 1);
    m->setSummarizationWithState(false, model);
    EXPECT_EQ(model->savedOutcome(), 2);
}

}  // namespace
