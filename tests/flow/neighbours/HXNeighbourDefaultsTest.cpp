// What the spine answers for a neighbour that is absent, and that a present
// one is asked instead: every reply comes exactly once, at once.

#include "flow/neighbours/HXNeighbourDefaults.h"

#include "flow/neighbours/HXNullSkipKeyManager.h"
#include "support/RunLoopPump.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeAppDelegate.h"
#include "support/fakes/FakeAutoAdvanceManager.h"
#include "support/fakes/FakeLegalAndRegulatoryManager.h"
#include "support/fakes/FakeMDMSkipKeyManager.h"
#include "support/fakes/FakeMigrationStateManager.h"
#include "support/fakes/FakePreloginTasksManager.h"
#include "support/fakes/FakeProximitySetupManager.h"
#include "support/fakes/FakeSoftwareUpdateManager.h"
#include "support/fakes/FakeUserAgent.h"
#include "support/fakes/FakeWareportManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// One row per default with a reply: the call with or without the neighbour,
// and the reply it must give when the neighbour is absent.
struct ReplyCase {
    // Goes into SCOPED_TRACE, so a failed check in the loop tells which row it belongs to.
    const char* name;
    // Calls the default, with the fake when `present`; `reply` is the flag it answered.
    std::function<void(bool present, std::function<void(bool)> reply)> call;
    // False for the per-user record means an empty optional. The two task rows have completions
    // without an argument, so their adapters pass a fixed true that shows just that the completion
    // ran.
    bool absentAnswer;
};

// Each row runs twice. Without the neighbour the reply has to be there when the call returns; with
// the fake it may come later and is pumped for. The fakes' own call logs are checked after the
// loop.
TEST(HXNeighbourDefaults, AnAbsentNeighbourRepliesOnceAtOnceAndAPresentOneIsAsked) {
    auto legal = std::make_shared<fakes::FakeLegalAndRegulatoryManager>();
    // The opposite of the true an absent neighbour gives. The present run counts replies and does
    // not compare this value.
    legal->answers.set("hasCompletedRequiredRegulatoryFlowsWithCompletionHandler", false);
    auto agent = std::make_shared<fakes::FakeUserAgent>();
    agent->record = platform::Value::dictionary({{"DidSeePrivacy", true}});
    auto tasks = std::make_shared<fakes::FakePreloginTasksManager>();
    auto delegate = std::make_shared<fakes::FakeAppDelegate>();

    // The rows capture the fakes by reference and pass raw pointers, so the fakes have to be
    // declared before the table and live to the end of the test.
    const ReplyCase cases[] = {
        {"regulatory flows",
         [&](bool present, std::function<void(bool)> reply) {
             HXNeighbourDefaults::hasCompletedRequiredRegulatoryFlows(present ? legal.get() : nullptr, reply);
         },
         true},
        {"per-user record",
         [&](bool present, std::function<void(bool)> reply) {
             // The record itself is reduced to whether there is one, which lets this row share the
             // flag-shaped reply of the others.
             HXNeighbourDefaults::getHXPerUserState(present ? agent.get() : nullptr,
                                                    [reply](std::optional<platform::Value> record) { reply(record.has_value()); });
         },
         false},
        {"prelogin tasks",
         [&](bool present, std::function<void(bool)> reply) {
             HXNeighbourDefaults::runPreloginTasksWithCompletion(present ? tasks.get() : nullptr, [reply] { reply(true); });
         },
         true},
        {"pretermination tasks",
         [&](bool present, std::function<void(bool)> reply) {
             HXNeighbourDefaults::performPreterminationTasksWithCompletion(present ? delegate.get() : nullptr,
                                                                          [reply] { reply(true); });
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int replies = 0;
        // Starts as the opposite of the expected answer, so a missing reply cannot pass by
        // accident: the regulatory row starts at false and has to become true.
        bool answer = !c.absentAnswer;
        // Writes to locals of this iteration by reference, which works because an absent neighbour
        // replies before the call returns. There is no pumping before the checks, so a postponed
        // reply would leave the count at 0.
        c.call(false, [&](bool value) {
            ++replies;
            answer = value;
        });
        EXPECT_EQ(replies, 1) << "absent: answered at once, once";
        EXPECT_EQ(answer, c.absentAnswer);

        // Shared, because the reply may come after the call has returned: the callback holds its
        // own reference to the counter. Atomic, so that a reply from another thread could be
        // counted as well.
        auto present = std::make_shared<std::atomic<int>>(0);
        c.call(true, [present](bool) { ++*present; });
        EXPECT_TRUE(testing_support::pumpUntil([&] { return present->load() == 1; })) << "present: answered once";
    }
    // Compares the fake's whole log, so any further call to this manager would fail too. The three
    // checks below count one operation each.
    EXPECT_EQ(legal->calls.lines(), std::vector<std::string>{"hasCompletedRequiredRegulatoryFlowsWithCompletionHandler"});
    EXPECT_EQ(agent->recordRequests.load(), 1);
    EXPECT_EQ(tasks->calls.countOperation("runPreloginTasksWithCompletion"), 1u);
    EXPECT_EQ(delegate->calls.countOperation("performPreterminationTasksWithCompletion"), 1u);
}

// The value checks come in pairs: null first, then a fake set to something other than the neutral
// value. A default that ignored its argument would fail one half of its pair.
TEST(HXNeighbourDefaults, AbsentValuesAreTheNeutralOnes) {
    // The cast shows that null is replaced by a real object of the null type, so the caller still
    // gets a manager it can ask.
    EXPECT_NE(std::dynamic_pointer_cast<HXNullSkipKeyManager>(HXNeighbourDefaults::skipKeyManager(nullptr)), nullptr);
    auto skipKeys = std::make_shared<fakes::FakeMDMSkipKeyManager>();
    // A present manager comes back as the very same object and not in a wrapper, since comparing
    // shared pointers compares addresses.
    EXPECT_EQ(HXNeighbourDefaults::skipKeyManager(skipKeys), skipKeys);

    EXPECT_TRUE(HXNeighbourDefaults::additionalInfo(nullptr).isNull());
    fakes::FakeAppDelegate delegate;
    delegate.answers.set("additionalInfo", platform::Value::dictionary({{"kMiniDrummetLaunchReasonKey", 14}}));
    EXPECT_FALSE(HXNeighbourDefaults::additionalInfo(&delegate).isNull());

    EXPECT_FALSE(HXNeighbourDefaults::requiresDeferredMandatoryUpdate(nullptr));
    fakes::FakeSoftwareUpdateManager updates;
    updates.answers.set("requiresDeferredMandatoryUpdate", true);
    EXPECT_TRUE(HXNeighbourDefaults::requiresDeferredMandatoryUpdate(&updates));

    EXPECT_FALSE(HXNeighbourDefaults::shouldAutoAdvance(nullptr));
    fakes::FakeAutoAdvanceManager autoAdvance;
    autoAdvance.active = true;
    EXPECT_TRUE(HXNeighbourDefaults::shouldAutoAdvance(&autoAdvance));

    EXPECT_FALSE(HXNeighbourDefaults::wareportWillLaunch(nullptr));
    fakes::FakeWareportManager wareport;
    wareport.answers.set("wareportWillLaunch", true);
    EXPECT_TRUE(HXNeighbourDefaults::wareportWillLaunch(&wareport));

    HXNeighbourDefaults::setDrummetLaunchInformation(nullptr, 1, 9, 12);  // nothing to record, nothing breaks
    fakes::FakeAnalyticsManager analytics;
    HXNeighbourDefaults::setDrummetLaunchInformation(&analytics, 1, 9, 12);
    // Three different numbers make a swapped argument visible: 9 and 12 exchanged would be logged
    // as 1 12 9.
    EXPECT_TRUE(analytics.calls.contains("setDrummetLaunchInformation 1 9 12"));

    // Without a migration manager there is no mode to act on; without a
    // nearby-device session no express settings came.
    EXPECT_EQ(HXNeighbourDefaults::selectedMigrationMode(nullptr), std::nullopt);
    fakes::FakeMigrationStateManager migration;
    // Spelled as std::uint64_t to match the type inside the optional compared below.
    migration.answers.set("selectedMigrationMode", std::uint64_t{5});
    EXPECT_EQ(HXNeighbourDefaults::selectedMigrationMode(&migration), std::optional<std::uint64_t>(5));
    EXPECT_FALSE(HXNeighbourDefaults::hasReceivedExpressSettings(nullptr));
    fakes::FakeProximitySetupManager proximity;
    // A session alone is not enough. The answer stays false until the dictionary is set, so the
    // true below comes from the settings and not from the pointer.
    EXPECT_FALSE(HXNeighbourDefaults::hasReceivedExpressSettings(&proximity));
    proximity.sentExpressSettings = platform::Value::dictionary({{"siri", true}});
    EXPECT_TRUE(HXNeighbourDefaults::hasReceivedExpressSettings(&proximity));

    // There is no result to look at; the call passes by returning.
    HXNeighbourDefaults::kickoffPrimingTasks(nullptr);
    fakes::FakePreloginTasksManager tasks;
    HXNeighbourDefaults::kickoffPrimingTasks(&tasks);
    // The exact log shows that the present manager was told once and that nothing else was called
    // on it.
    EXPECT_EQ(tasks.calls.lines(), std::vector<std::string>{"kickoffPrimingTasks"});
}

}  // namespace
