// The seven data-protection flow items: the shared gate, which kind runs for
// which status, the determination's retry of the sign-in, the several-codes
// Alternate, and the credential-store sync commit, each item answering once.

#include "VexaFixture.h"

#include "cloudaccount/vexa/HXVexaEnrollmentStatus.h"
#include "cloudaccount/vexa/VexaDeterminationFlowItem.h"
#include "cloudaccount/vexa/VexaEnrollmentTolkFlowItem.h"
#include "cloudaccount/vexa/VexaLocalSecretFlowItem.h"
#include "cloudaccount/vexa/VexaLockrelFlowItem.h"
#include "cloudaccount/vexa/VexaLockrelOptInController.h"
#include "cloudaccount/vexa/VexaMultipleTolkFlowItem.h"
#include "cloudaccount/vexa/VexaRecoveryKeyFlowItem.h"
#include "cloudaccount/vexa/VexaSeperateDeviceValidationFlowItem.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "platform/dispatch/Clock.h"

#include <thread>

namespace {

using namespace vexa_testing;
using Action = PelwickWindowControllerFlowCompletionAction;
using Nav = PelwickWindowControllerNavigationType;

// The order is that of kinds 38 to 44, and running() depends on it: the character at position n
// belongs to the descriptor at position n. In "1010000" the determination and the security-code
// item run. Inserting or moving an entry shifts every expected string in this file.
const std::vector<HXFlowItemDescriptor>& descriptors() {
    static const std::vector<HXFlowItemDescriptor> all{
        VexaDeterminationFlowItem::descriptor(), VexaSeperateDeviceValidationFlowItem::descriptor(),
        VexaEnrollmentTolkFlowItem::descriptor(), VexaRecoveryKeyFlowItem::descriptor(),
        VexaMultipleTolkFlowItem::descriptor(),   VexaLocalSecretFlowItem::descriptor(),
        VexaLockrelFlowItem::descriptor()};
    return all;
}

// Searches depth first, testing a view before its children, and returns the first match or null.
// The pointer belongs to the view tree, so it is good only while the pane is alive.
platform::ui::View* findView(platform::ui::View& root, std::string_view identifier) {
    if (root.accessibilityIdentifier() == identifier) return &root;
    for (const auto& child : root.subviews())
        if (auto* found = findView(*child, identifier)) return found;
    return nullptr;
}

// Tests the items without showing them in a window. The items made by item() share the one cached
// state, and through it the one manager that the fixture's factories hand out.
class VexaFlowItemsTest : public VexaFixture {
protected:
    // The state is built once and then reused, so the primary type counts only on the first call.
    // A test that needs another type has to reset state_ first.
    std::shared_ptr<SetupStateManager> state(HXPrimaryType primary = HXPrimaryType::MiniDrummet) {
        if (!state_) state_ = harness.neighbours.makeState(primary, HXSecondaryType::None);
        return state_;
    }
    // Builds a new item on each call over the shared state, so a result kept inside one item
    // cannot carry over to the next check.
    std::shared_ptr<HXFlowItem> item(const HXFlowItemDescriptor& descriptor) { return descriptor.make(state()); }
    // Which of kinds 38 to 44 run now, as a string of 0s and 1s.
    std::string running() {
        std::string runs;
        for (const auto& descriptor : descriptors()) {
            // The answer is counted and not just stored, because an item has to answer exactly
            // once, and before needsToRun returns. An item that kept the callback for later would
            // fail here with a count of 0.
            int answers = 0;
            bool runsNow = false;
            item(descriptor)->needsToRun([&](bool run) {
                ++answers;
                runsNow = run;
            });
            EXPECT_EQ(answers, 1);
            runs += runsNow ? '1' : '0';
        }
        return runs;
    }
    Action complete(HXFlowItem& flowItem, Nav navigation) {
        int answers = 0;
        // The starting value is what the caller gets when the item does not answer; the count
        // below then fails as well, so the two cases can be told apart.
        Action action = Action::Stay;
        flowItem.flowItemCompleted(navigation, [&](Action a) {
            ++answers;
            action = a;
        });
        EXPECT_EQ(answers, 1);
        return action;
    }

    std::shared_ptr<SetupStateManager> state_;
};

TEST_F(VexaFlowItemsTest, EachStatusRunsItsKindsAndNoOthers) {
    // Called for its side effect: building the state runs the factories, which create the manager.
    // Until then the manager pointer is null, and the lines below use it directly.
    state();
    agent().answers.set("isVexaEnabled", true);
    agent().answers.set("screenLockIsEnabled", true);
    //                   38 39 40 41 42 43 44
    struct Case {
        // The determination runs for every status listed, including 42, which has no name.
        // Statuses 9 and 10 give the same string, "1001100": the determination, the recovery key
        // and the several codes.
        std::int64_t status;
        const char* runs;
    } cases[] = {
        {0, "1000000"},  {1, "1000001"},  {2, "1000010"}, {3, "1100000"}, {4, "1010000"},
        {5, "1000000"},  {6, "1000000"},  {7, "1000000"}, {8, "1000000"}, {9, "1001100"},
        {10, "1001100"}, {11, "1000000"}, {12, "1000000"}, {42, "1000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status));
        // Changing the manager is enough, because running() builds its items anew and they read
        // the status when asked.
        manager->setVexaEnrollmentStatus(c.status);
        EXPECT_EQ(running(), c.runs);
    }
    // These lines carry the status's case name, so 42 appears with its number.
    EXPECT_TRUE(harness.capture.contains("Attempting to run Vexa for status: requiresTolkAuth"));
    EXPECT_TRUE(harness.capture.contains("Attempting to run Vexa for status: unknown(42)"));

    // Enrolled, but the account gets no sync offer (sync already on): nothing after the determination.
    manager->setVexaEnrollmentStatus(HXVexaEnrolled);
    // With sync already on, the last character changes from 1 to 0 though the status is still
    // enrolled.
    agent().answers.set("isVexaLockrelSyncEnabled", true);
    EXPECT_EQ(running(), "1000000");
}

TEST_F(VexaFlowItemsTest, TheGatePassesEveryKindOverWithItsReason) {
    state();
    // This status gives "1010000" when the gate passes, so an all-zero string can only be the
    // gate's doing.
    manager->setVexaEnrollmentStatus(HXVexaRequiresTolkAuth);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Null marks a reason for which no line is expected; the test then checks that no item got
        // as far as logging an attempt.
        const char* line;
    } cases[] = {
        {"offline", [&] { harness.neighbours.networking->answers.set("internetIsReachable", false); },
         "Skipping Vexa because internet is not reachable"},
        {"nearby sign-in", [&] { manager->setCompletedProximitySignIn(true); },
         "Skipping Cirrant sign in because proximity sign in has already completed"},
        {"no password or token", [&] { manager->updatedWithAuthResultsDict(platform::Value::dictionary()); },
         "Skipping Vexa, no cloud password or pet"},
        {"cloud setup given up", [&] { manager->setAbortSetup(true); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the lines of earlier rows. The last row in particular checks that a line is
        // absent, and attempts logged before it would spoil that.
        harness.capture.clear();
        c.arrange();
        // The leading zero matters: the gate holds back even the determination, which otherwise
        // runs for every status tested above.
        EXPECT_EQ(running(), "0000000");
        if (c.line) {
            EXPECT_TRUE(harness.capture.contains(c.line));
        } else {
            EXPECT_FALSE(harness.capture.contains("Attempting to run Vexa"));
        }
        // Back to a run where the gate passes.
        harness.neighbours.networking->answers.set("internetIsReachable", true);
        // All the conditions are put back after each row, whichever one it changed, so a row tests
        // its own reason alone.
        manager->setCompletedProximitySignIn(false);
        manager->setAbortSetup(false);
        manager->updatedWithAuthResultsDict(platform::Value::dictionary(
            {{CirrantAuthResultKey::kUsername, kAccount}, {CirrantAuthResultKey::kPassword, kCloudPassword}}));
    }
    // Shows that the restoring worked and that the status set before the loop is still in place;
    // otherwise a later row could have passed on a leftover condition.
    EXPECT_EQ(running(), "1010000");
}

TEST_F(VexaFlowItemsTest, WithoutAnAgentNoItemIsBuilt) {
    // The agent is removed before the state is built. A local state is used in place of state(),
    // so the cached one plays no part.
    harness.neighbours.userAgent.reset();
    auto noAgent = harness.neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    for (const auto& descriptor : descriptors()) EXPECT_EQ(descriptor.make(noAgent), nullptr);
}

TEST_F(VexaFlowItemsTest, TheDeterminationRetriesTheSignInOnlyInThePerUserRun) {
    // Besides the expected action, a row may name a log line; null means that no line is checked.
    struct Case {
        HXPrimaryType primary;
        std::int64_t status;
        bool aborted;
        Nav navigation;
        Action expected;
        const char* line;
    } cases[] = {
        {HXPrimaryType::MiniDrummet, 12, false, Nav::Next, Action::Back, "Retrying Cirrant sign in..."},
        {HXPrimaryType::MiniDrummet, 0, false, Nav::Back, Action::Back, "Vexa flow status enrollFailed"},
        {HXPrimaryType::MiniDrummet, 7, true, Nav::Next, Action::HideSpinnerAndForward, "Vexa flow status shouldPromptForAccountLockOut"},
        {HXPrimaryType::Pelwick, 12, false, Nav::Next, Action::HideSpinnerAndForward,
         "Unable to retry cirrant sign in in full drummet, continuing without cirrant"},
        {HXPrimaryType::MiniDrummet, 2, false, Nav::Next, Action::HideSpinnerAndForward, nullptr},
        {HXPrimaryType::MiniDrummet, 1, false, Nav::Back, defaultFlowCompletionAction(Nav::Back), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status));
        // Without this, state(c.primary) would return the cached state and the Pelwick row would
        // run with the type of the first row.
        state_.reset();
        harness.capture.clear();
        harness.neighbours.prelogin->calls.clear();
        state(c.primary);
        // The manager outlives the state reset, so status and abort flag still hold the previous
        // row's values and both are set anew.
        manager->setVexaEnrollmentStatus(c.status);
        manager->setAbortSetup(c.aborted);
        // Built by hand: a first-boot state of these fakes has no agent.
        auto determination = std::make_shared<VexaDeterminationFlowItem>(state());
        // Status 12 goes back for a new sign-in in the MiniDrummet run but forward in the Pelwick
        // run. Status 7 goes forward even in the MiniDrummet run, because cloud setup was already
        // given up.
        EXPECT_EQ(complete(*determination, c.navigation), c.expected);
        if (c.line) {
            EXPECT_TRUE(harness.capture.contains(c.line));
        }
        // Priming belongs to an ordinary move forward. The aborted row and the Pelwick row also go
        // forward, yet neither may start it, so the expected action alone does not decide this.
        const bool primed = c.status == 2 && c.navigation == Nav::Next;
        EXPECT_EQ(harness.neighbours.prelogin->calls.contains("kickoffPrimingTasks"), primed);
    }
}

TEST_F(VexaFlowItemsTest, SeveralCodesAlternateAsksForTheSecurityCodeAndGoesBack) {
    state();
    manager->setVexaEnrollmentStatus(HXVexaPromptUseRecoveryKey);
    auto multiple = item(VexaMultipleTolkFlowItem::descriptor());
    // Alternate rewrites the status to the one that runs the security-code item and goes back, so
    // the status and the action have to change together.
    EXPECT_EQ(complete(*multiple, Nav::Alternate), Action::Back);
    EXPECT_EQ(manager->vexaEnrollmentStatus(), HXVexaRequiresTolkAuth);
    // Alternate has overwritten the status, so it is set again to show that Next leaves it alone.
    manager->setVexaEnrollmentStatus(HXVexaPromptUseRecoveryKey);
    EXPECT_EQ(complete(*multiple, Nav::Next), defaultFlowCompletionAction(Nav::Next));
    EXPECT_EQ(manager->vexaEnrollmentStatus(), HXVexaPromptUseRecoveryKey);
}

TEST_F(VexaFlowItemsTest, LeavingTheSyncOfferCommitsTheChoice) {
    state();
    // One item is kept for the whole test, because it owns the pane whose choice it commits on
    // leaving.
    auto lockrel = item(VexaLockrelFlowItem::descriptor());
    auto pane = std::dynamic_pointer_cast<VexaLockrelOptInController>(lockrel->viewController());
    ASSERT_TRUE(pane);
    agent().answers.set("setVexaLockrelSyncEnabled", true);
    // No radio button has been clicked yet, so this commits the pane's starting choice, which
    // turns sync on.
    EXPECT_EQ(complete(*lockrel, Nav::Next), defaultFlowCompletionAction(Nav::Next));
    EXPECT_TRUE(agent().calls.contains("setVexaLockrelSyncEnabled 1"));
    EXPECT_TRUE(manager->cirrantServicesToEnable().count(VexaLockrelFlowItem::kLockrelSyncService));
    EXPECT_TRUE(harness.neighbours.analytics->calls.contains("optedInToFeature 1 lockrel_sync"));
    EXPECT_FALSE(manager->abortSyncSetup());

    // Off: the service is taken back, sync setup given up, the agent told; a
    // refusal is a logged fault, and the flow goes on.
    auto* dontUse = dynamic_cast<platform::ui::Control*>(findView(pane->view(), VexaLockrelOptInController::kDontUseButton));
    ASSERT_TRUE(dontUse);
    pane->lockrelRadioButtonClicked(*dontUse);
    platform::ui::Button stranger("Elsewhere");
    pane->lockrelRadioButtonClicked(stranger);
    EXPECT_EQ(pane->setupLockrelOrNot(), 1u) << "a control that is neither button changes nothing";
    // The agent now refuses and supplies an error. The choice is still applied to the manager, and
    // the flow gets its usual action.
    agent().answers.set("setVexaLockrelSyncEnabled", false);
    agent().answers.set("setVexaLockrelSyncEnabled error", std::optional<platform::Error>(platform::Error("test", 7)));
    // Leaving by Back commits the choice just as Next does. The service added by the first commit
    // is removed again, which the checks below rely on.
    EXPECT_EQ(complete(*lockrel, Nav::Back), defaultFlowCompletionAction(Nav::Back));
    EXPECT_TRUE(agent().calls.contains("setVexaLockrelSyncEnabled 0"));
    EXPECT_FALSE(manager->cirrantServicesToEnable().count(VexaLockrelFlowItem::kLockrelSyncService));
    EXPECT_TRUE(manager->abortSyncSetup());
}

TEST_F(VexaFlowItemsTest, AnAgentThatNeverAnswersTheSyncSwitchIsGivenUpAtTheBound) {
    auto clock = std::make_shared<platform::ManualClock>();
    // The clock is replaced for the whole process, before the item exists, so that the item's wait
    // is measured on it. It has to be taken out again at the end.
    platform::Clock::install(clock);
    state();
    auto lockrel = item(VexaLockrelFlowItem::descriptor());
    // Builds the pane on the test's own thread, before the second thread starts using the item.
    lockrel->viewController();
    agent().holdReplies(true);
    std::atomic<int> answers{0};
    // flowItemCompleted blocks until the agent replies or the bound is reached, so it needs a
    // thread of its own while the test moves the clock. The thread uses locals by reference and
    // must be joined before they go away.
    std::thread leaving([&] { lockrel->flowItemCompleted(Nav::Next, [&](Action) { ++answers; }); });
    // The clock may be moved only once the request has reached the agent; time advanced earlier
    // would not count towards the wait.
    ASSERT_TRUE(agent().waitForHeldReplies(1));
    // Stops one second short of the bound, where the item must still be waiting. The next advance
    // of one second brings the total to exactly kHXReplyWait.
    clock->advance(kHXReplyWait - std::chrono::seconds(1));
    EXPECT_EQ(answers.load(), 0);
    clock->advance(std::chrono::seconds(1));
    leaving.join();
    EXPECT_EQ(answers.load(), 1);
    // The reply is let go only after the item has given up and its single answer has been counted.
    agent().releaseReplies();
    platform::Clock::install(nullptr);
}

}  // namespace
