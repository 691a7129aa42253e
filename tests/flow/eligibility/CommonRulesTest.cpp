/*
 * Tests the helpers shared by the eligibility rules: the cached agent questions, fetching the
 * Drummet password from the daemon, recognising a model, and the stamps in the per-user record.
 * The cached questions keep the first agent's reply for later callers, while the password and the
 * model are looked up again at each call. Blocking calls are run on other threads, with held
 * replies or a manual clock deciding when they finish.
 */
#include "EligibilityTestSupport.h"

#include "flow/eligibility/HXEligibilityCommon.h"
#include "flow/eligibility/HXPerUserStamps.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchLatch.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

using fakes::FakeUserAgent;

class CommonRules : public EligibilityTest {};

// Several threads ask at once while the agent has not answered: the agent is
// asked once, and every caller gets that one answer.
TEST_F(CommonRules, ConcurrentCallersOfACachedQuestionWaitForTheFirstAnswer) {
    struct Question {
        const char* operation;
        // A pointer to the rule, so that the same check runs on both questions. They share no
        // answer: the second one still reaches its own agent although the caches are not reset in
        // between.
        bool (*rule)(const std::shared_ptr<HXUAProtocol>&);
    };
    for (const Question& q : {Question{"userIsAdmin", &HXTargetUserIsAdmin},
                              Question{"userHasSkipDrummetSet", &HXTargetUserHasSkipDrummetSet}}) {
        auto first = std::make_shared<FakeUserAgent>();
        first->answers.set(q.operation, true);
        first->holdReplies(true);
        constexpr int kCallers = 6;
        std::vector<std::thread> callers;
        std::vector<int> answers(kCallers, -1);
        platform::DispatchLatch started;
        for (int i = 0; i < kCallers; ++i)
            callers.emplace_back([&, i] {
                // Holds the threads back until all of them exist, so that they ask at nearly the
                // same time instead of one after another.
                started.waitFor(std::chrono::seconds(10));
                answers[i] = q.rule(first) ? 1 : 0;
            });
        started.signal();
        // Replies are released only after a question has arrived, so the callers really do meet an
        // unanswered question.
        ASSERT_TRUE(first->waitForHeldReplies(1)) << q.operation;
        first->releaseReplies();
        for (auto& caller : callers) caller.join();
        for (int answer : answers) EXPECT_EQ(answer, 1) << q.operation;
        EXPECT_EQ(first->calls.count(q.operation), 1u) << q.operation;

        // A later caller with another agent gets the first answer without asking.
        auto second = std::make_shared<FakeUserAgent>();
        // The second agent has no reply set and is not asked, so this YES can only be the kept
        // one.
        EXPECT_TRUE(q.rule(second)) << q.operation;
        EXPECT_EQ(second->calls.count(q.operation), 0u) << q.operation;
    }
}

TEST_F(CommonRules, WithoutAnAgentTheAnswerIsNoAtOnceAndTheFirstAgentStillDecides) {
    // A missing agent gives NO but must not fill the cache, or the next call could not get YES.
    // Once an agent has replied, the kept YES also serves a caller without one.
    EXPECT_FALSE(HXTargetUserIsAdmin(nullptr));
    agent->answers.set("userIsAdmin", true);
    EXPECT_TRUE(HXTargetUserIsAdmin(agent));
    EXPECT_TRUE(HXTargetUserIsAdmin(nullptr));
}

TEST_F(CommonRules, DrummetPasswordLogsTheOutcomeButNeverThePassword) {
    makeState();
    daemon->answers.set("getDrummetPassword", std::optional<platform::Secret>(platform::Secret("hunter22")));
    auto password = getDrummetPassword(daemon);
    ASSERT_TRUE(password);
    EXPECT_EQ(ruleLines(), std::vector<std::string>{"Get drummet credentials :success"});

    // The daemon now has no password, and the next call reports failure: the earlier success was
    // not kept.
    daemon->answers.set("getDrummetPassword", std::optional<platform::Secret>());
    capture.clear();
    EXPECT_FALSE(getDrummetPassword(daemon));
    EXPECT_EQ(ruleLines(), std::vector<std::string>{"Get drummet credentials :failure"});
    EXPECT_FALSE(getDrummetPassword(nullptr));
    for (const auto& line : capture.texts()) EXPECT_EQ(line.find("hunter22"), std::string::npos) << line;
}

TEST_F(CommonRules, DrummetPasswordGivesUpAfterThreeHundredSeconds) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    daemon->holdReplies(true);
    // Starts with a value, so finding it empty at the end proves that the timed-out call returned
    // nothing.
    std::optional<platform::Secret> password{platform::Secret("x")};
    std::thread caller([&] { password = getDrummetPassword(daemon); });
    ASSERT_TRUE(daemon->waitForHeldReplies(1));
    // One second short of the limit there must be no timeout line; the further second makes 300
    // and ends the wait.
    clock->advance(std::chrono::seconds(299));
    EXPECT_FALSE(capture.contains("Get drummet credentials : timed out"));
    clock->advance(std::chrono::seconds(1));
    caller.join();
    EXPECT_FALSE(password);
    EXPECT_TRUE(capture.contains("Get drummet credentials : timed out"));
    daemon->releaseReplies();
    platform::Clock::install(nullptr);
}

TEST_F(CommonRules, ProAllInOneModelIsRecognisedByItsPrefix) {
    struct Case {
        std::optional<std::string> model;
        bool pro;
    };
    // The row without a model must come first, because facts written by a later row stay in place.
    // "CorvaneStudio 27,1" shares the start of the name but lacks "Pro", so it is not a match.
    for (const Case& c : {Case{std::nullopt, false}, Case{"CorvaneStudioPro 27,1", true},
                          Case{"CorvaneStudio 27,1", false}, Case{"", false}}) {
        if (c.model)
            setServiceFacts("systeminfo", platform::Value::dictionary({{"ModelName", *c.model}}));
        EXPECT_EQ(HXIsProAllInOneModel(), c.pro) << c.model.value_or("(none)");
    }
}

TEST_F(CommonRules, StampsRecordTheRunningVersionInTheCurrentRecord) {
    // The version must be set before the stamps are made, since they copy the version running at
    // that moment into the record.
    setSystemVersion("15.4.1", "25E50");
    HXStampLastSeenDiagnostics();
    HXStampLastSeenMurrin();
    HXStampPreLoginTasksPerformed();
    HXStampSawCirrantSetup();
    HXStampSawSyncSetup();
    HXSetSawCirrantStorageServicesUpsellNoSynchronize();
    HXSetMiniLauncherLaunchedForCirrantStorageServicesUpsellNoSynchronize();

    // One snapshot is taken after the stamps have run, so the checks also show that no stamp wiped
    // out what an earlier one wrote.
    const auto f = HXPerUserState::currentPerUserState().snapshot();
    const std::optional<std::string> v("15.4.1");
    EXPECT_EQ(f.lastSeenDiagnosticsProductVersion, v);
    EXPECT_EQ(f.lastSeenMurrinProductVersion, v);
    EXPECT_EQ(f.lastPreLoginTasksPerformedVersion, v);
    EXPECT_EQ(f.lastPreLoginTasksPerformedBuild, std::optional<std::string>("25E50"));
    EXPECT_TRUE(f.didSeeCloudSetup && f.didSeeCirrantLoginForStorageServices);
    EXPECT_EQ(f.lastSeenCloudProductVersion, v);
    EXPECT_TRUE(f.didSeeSyncSetup && f.didSeeSyncSetup2);
    EXPECT_EQ(f.lastSeenSyncProductVersion, v);
    EXPECT_EQ(f.lastSeenStorageServicesProductVersion, v);
    EXPECT_EQ(f.lastLaunchedMiniDrummetForStorageServicesVersion, v);
    EXPECT_TRUE(capture.contains("Noting the Cirrant Storage Services upsell version (15.4.1)"));
    EXPECT_TRUE(capture.contains("Noting minilauncher launched minidrummet for Cirrant Storage Services upsell version (15.4.1)"));
}

}  // namespace
