// The store hand-off's flow item and its pane, shown in the real setup
// window over fake neighbours.

#include "cloudaccount/wareport/LaunchWareportViewController.h"
#include "app/panes/NavigateItem.h"
#include "cloudaccount/wareport/WareportFlowItem.h"

#include "flow/state/HXPerUserState.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testing_support::PaneHarness;
using Nav = PelwickWindowControllerNavigationType;
using Action = PelwickWindowControllerFlowCompletionAction;

// Checks the store hand-off's flow item on its own and then inside the harness window, with fakes
// for the agent and the manager. The fixture empties the per-user record and installs the English
// strings. Each test then adjusts harness.neighbours before calling item(), which builds a new
// item from them, or harness.show(), which runs the same descriptor through the window. Results
// are read back from three places: the per-user record, the calls kept by the fakes and the
// captured log.
class WareportFlowItemTest : public ::testing::Test {
protected:
    WareportFlowItemTest() {
        // The per-user record is shared by the whole process, so it is reset before and after each
        // test. Otherwise a visit recorded by one test would be seen by the next.
        HXPerUserState::resetCurrentPerUserStateForTesting();
        // The pane test compares real English text, so the table has to be under the harness root.
        // copy_file neither creates directories nor overwrites, so it throws if the target
        // directory is absent or already holds the file.
        std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/Cirrant.plist",
                                   harness.root.path() / "resources/strings/en/Cirrant.plist");
    }
    ~WareportFlowItemTest() override { HXPerUserState::resetCurrentPerUserStateForTesting(); }

    // Builds a new item on each call. The result is null when the descriptor declines, so callers
    // assert on it before use.
    std::shared_ptr<HXFlowItem> item() {
        auto state = SetupStateManager::create(HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501,
                                               harness.neighbours.factories());
        return WareportFlowItem::descriptor().make(state);
    }
    // Expects exactly one reply, given before flowItemCompleted returns. The handler writes to
    // locals by reference, so it must not be called after this method ends.
    std::optional<Action> complete(HXFlowItem& flowItem, Nav navigation) {
        std::optional<Action> action;
        int replies = 0;
        flowItem.flowItemCompleted(navigation, [&](Action a) {
            action = a;
            ++replies;
        });
        EXPECT_EQ(replies, 1);
        return action;
    }

    // As a member it is built before the constructor's body runs, so its root exists when the
    // strings are copied.
    PaneHarness harness;
};

TEST_F(WareportFlowItemTest, WithoutAnAgentOrAManagerTheKindIsPassedOver) {
    // Despite its name this copy holds the full set of neighbours. Putting it back restores the
    // manager, so the second check can fail on the agent's absence alone.
    auto none = harness.neighbours;
    harness.neighbours.wareport = nullptr;
    EXPECT_EQ(item(), nullptr) << "no manager";
    harness.neighbours = none;
    harness.neighbours.userAgent = nullptr;
    EXPECT_EQ(item(), nullptr) << "no agent";
}

TEST_F(WareportFlowItemTest, TheManagerDecidesWhetherThePaneRuns) {
    for (bool launch : {false, true}) {
        harness.neighbours.wareport->answers.set("shouldLaunchWareportWithCompletionHandler", launch);
        auto flowItem = item();
        ASSERT_TRUE(flowItem);
        // Starts empty so that a handler that is never called differs from one that answers false.
        std::optional<bool> runs;
        flowItem->needsToRun([&](bool r) { runs = r; });
        EXPECT_EQ(runs, std::optional<bool>(launch));
        EXPECT_FALSE(flowItem->allowsNavigatingBack());
    }
    EXPECT_FALSE(HXPerUserState::currentPerUserState().didSeeWareport()) << "asking records nothing";
    EXPECT_FALSE(harness.neighbours.userAgent->calls.contains("launchWareport"));
}

// One way out of the pane: launchError is what the fake agent answers to the launch, and the last
// three fields are expectations. launched covers both the manager's will-launch flag and the call
// to the agent.
struct CompletionCase {
    const char* name;
    Nav navigation;
    std::optional<platform::Error> launchError;
    bool seen;
    bool launched;
    Action action;
};

// Continue marks the pane seen and the store launching, even when the
// launch fails (one fault line, no quit); the other ways out record it as
// not seen and launch nothing.
TEST_F(WareportFlowItemTest, CompletionRecordsTheVisitAndLaunchesOnlyOnContinue) {
    const CompletionCase cases[] = {
        {"continue", Nav::Next, std::nullopt, true, true, Action::Forward},
        {"continue, launch fails", Nav::Next, platform::Error("corvane.test", 4), true, true, Action::Forward},
        {"alternate", Nav::Alternate, std::nullopt, false, false, defaultFlowCompletionAction(Nav::Alternate)},
        {"cancel", Nav::Cancel, std::nullopt, false, false, defaultFlowCompletionAction(Nav::Cancel)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness.capture.clear();
        harness.neighbours.userAgent->calls.clear();
        // The will-launch flag stays set once Continue has set it, so a manager kept from the
        // first rows would make the alternate and cancel rows fail. It has to be replaced before
        // item() is called.
        harness.neighbours.wareport = std::make_shared<fakes::FakeWareportManager>();
        harness.neighbours.userAgent->answers.set("launchWareport", c.launchError);
        // The record starts at the opposite of the expected value, so the item has to write it.
        // For cancel it starts as true and must come back false.
        HXPerUserState::currentPerUserState().setDidSeeWareport(!c.seen);
        auto flowItem = item();
        ASSERT_TRUE(flowItem);
        EXPECT_EQ(complete(*flowItem, c.navigation), std::optional<Action>(c.action));
        EXPECT_EQ(HXPerUserState::currentPerUserState().didSeeWareport(), c.seen);
        EXPECT_EQ(harness.neighbours.wareport->wareportWillLaunch(), c.launched);
        EXPECT_EQ(harness.neighbours.userAgent->calls.contains("launchWareport"), c.launched);
        // Counts the lines instead of looking for one, so a failure logged twice is caught too.
        // The failing row expects 1, the others 0.
        std::size_t faults = 0;
        for (const auto& text : harness.capture.texts())
            if (text.find("Failed to launch wareport with error: ") != std::string::npos) ++faults;
        EXPECT_EQ(faults, c.launchError ? 1u : 0u);
        EXPECT_FALSE(harness.neighbours.wareport->calls.contains("launchWareportAndQuit")) << "the item never quits";
    }
}

TEST_F(WareportFlowItemTest, ThePaneShowsTitleAndMessageWithoutBack) {
    harness.neighbours.wareport->answers.set("shouldLaunchWareportWithCompletionHandler", true);
    ASSERT_TRUE(harness.show(WareportFlowItem::descriptor(), {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}));
    ASSERT_TRUE(harness.waitForIdlePane(LaunchWareportViewController::kIdentifier));
    // The cast proves that the window shows the real pane class and gives access to its template
    // view and message.
    auto pane = std::dynamic_pointer_cast<LaunchWareportViewController>(harness.pane());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->templateView()->title.get(), "Opening the Store");
    EXPECT_NE(pane->templateView()->bodyText.get().find("The store opens"), std::string::npos);
    EXPECT_FALSE(harness.driver.isShown(PaneHarness::kBackButton));
    EXPECT_FALSE(pane->wareportMessage()) << "nothing fills the item's message";

    // A message replaces the body each time the pane shows, and Back stays
    // hidden even when the window would allow it (an earlier pane allows going back).
    pane->backwardNavigateItem()->setHidden(false);
    pane->setWareportMessage(std::string("Your apps are waiting."));
    pane->willBecomeVisible();
    EXPECT_EQ(pane->templateView()->bodyText.get(), "Your apps are waiting.");
    EXPECT_TRUE(pane->backwardNavigateItem()->hidden());

    // From here the real button drives the completion, so the window, the pane and the item are
    // checked together, unlike complete(), which calls the item directly.
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), std::optional<Action>(Action::Forward));
    EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeeWareport());
    EXPECT_TRUE(harness.neighbours.userAgent->calls.contains("launchWareport"));
}

}  // namespace
