// The cloud-drive item: what Continue records, in order, and that the other
// ways out record nothing; and its pane in the real setup window.

#include "cloudaccount/storage/CirrantDriveFlowItem.h"
#include "cloudaccount/storage/CirrantDriveUpsellViewController.h"

#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/support/CirrantServiceLists.h"
#include "flow/state/HXPerUserState.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "app/panes/NavigateItem.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testing_support::PaneHarness;
using Nav = PelwickWindowControllerNavigationType;
using Action = PelwickWindowControllerFlowCompletionAction;

// The cloud manager is a real one made with empty services, and the factory hands that same object
// to the item, so the tests read what was recorded directly from it. The harness is declared last
// and is therefore destroyed before the manager and the state.
class CirrantDriveFlowItemTest : public ::testing::Test {
protected:
    CirrantDriveFlowItemTest() {
        HXPerUserState::resetCurrentPerUserStateForTesting();
        std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/Cirrant.plist",
                                   harness.root.path() / "resources/strings/en/Cirrant.plist");
        harness.neighbours.adjustFactories = [this](SetupStateManagerFactories& factories) {
            factories.cirrantManagerWithUserAgent = [this](std::shared_ptr<HXUAProtocol>) { return cirrant; };
        };
    }
    ~CirrantDriveFlowItemTest() override { HXPerUserState::resetCurrentPerUserStateForTesting(); }

    // The factories are taken from the neighbours at this call, so a test must change a neighbour
    // before calling it. The state is kept in a member so that it lives on beside the returned
    // item; a second call replaces the state but keeps the same cloud manager.
    std::shared_ptr<HXFlowItem> item() {
        state = SetupStateManager::create(HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501,
                                          harness.neighbours.factories());
        return CirrantDriveFlowItem::descriptor().make(state);
    }

    std::shared_ptr<CirrantManager> cirrant = CirrantManager::make(CirrantManagerServices{});
    std::shared_ptr<SetupStateManager> state;
    PaneHarness harness;
};

// The cloud state at the moment the analytics opt-in is noted shows the
// order: the offer is recorded before it, the move and the service after.
TEST_F(CirrantDriveFlowItemTest, ContinueRecordsTheOfferTheOptInTheMoveAndTheServiceInOrder) {
    std::vector<std::string> seenAtOptIn;
    // The observer has to be set before the item completes. It takes its snapshot only on the
    // opt-in line, so an opt-in that was never noted leaves the list empty and one noted twice
    // gives six entries; either fails the comparison with three.
    harness.neighbours.analytics->observer = [&](const std::string& line) {
        if (line != "optedInToFeature 1 cirrant_drive") return;
        seenAtOptIn.push_back(cirrant->hasBeenOfferedCirrantDriveMigration() ? "offered" : "not offered");
        seenAtOptIn.push_back(cirrant->migrateToCirrantDrive() ? "moving" : "not moving");
        seenAtOptIn.push_back(harness.capture.contains("Forcing Cirrant drive to ON due to EOL.") ? "logged" : "not logged");
    };
    auto flowItem = item();
    ASSERT_TRUE(flowItem);
    std::vector<Action> actions;
    flowItem->flowItemCompleted(Nav::Next, [&](Action a) { actions.push_back(a); });
    EXPECT_EQ(actions, std::vector<Action>{Action::Forward});
    EXPECT_EQ(seenAtOptIn, (std::vector<std::string>{"offered", "not moving", "logged"}));
    // The snapshot said "not moving", so finding the move recorded now shows that it was set after
    // the opt-in.
    EXPECT_TRUE(cirrant->migrateToCirrantDrive());
    EXPECT_TRUE(cirrant->cirrantServicesToEnable().count(CirrantService::kCirrantDrive));
}

TEST_F(CirrantDriveFlowItemTest, LeavingAnyOtherWayRecordsNothing) {
    // All three ways out share one cloud manager, which is not reset between them. A record left
    // by Back would therefore also fail the rounds for Alternate and Cancel, so the first failing
    // trace is the one to look at.
    for (Nav navigation : {Nav::Back, Nav::Alternate, Nav::Cancel}) {
        SCOPED_TRACE(static_cast<int>(navigation));
        auto flowItem = item();
        ASSERT_TRUE(flowItem);
        std::vector<Action> actions;
        flowItem->flowItemCompleted(navigation, [&](Action a) { actions.push_back(a); });
        // The expected action comes from the flow's own default for each way out, so the item may
        // not choose a different one.
        EXPECT_EQ(actions, std::vector<Action>{defaultFlowCompletionAction(navigation)});
        EXPECT_FALSE(cirrant->hasBeenOfferedCirrantDriveMigration());
        EXPECT_FALSE(cirrant->migrateToCirrantDrive());
        EXPECT_FALSE(cirrant->cirrantServicesToEnable().count(CirrantService::kCirrantDrive));
        EXPECT_FALSE(harness.neighbours.analytics->calls.contains("optedInToFeature 1 cirrant_drive"));
    }
}

TEST_F(CirrantDriveFlowItemTest, WithoutAnAgentTheDriveIsNotOffered) {
    harness.neighbours.userAgent = nullptr;
    auto flowItem = item();
    // The refusal comes from needsToRun and not from the descriptor, unlike the password re-prompt
    // item, which is not made at all without an agent.
    ASSERT_TRUE(flowItem) << "the item is always built";
    std::optional<bool> runs;
    flowItem->needsToRun([&](bool r) { runs = r; });
    EXPECT_EQ(runs, std::optional<bool>(false));
}

// The real item behind a rule that lets it run, so the pane is shown.
class ShownDriveItem : public HXFlowItem {
public:
    // The wrapper overrides only the pane and the completion and leaves needsToRun to the base
    // class, so the real item's own conditions are not asked.
    explicit ShownDriveItem(std::shared_ptr<HXFlowItem> item) : item_(std::move(item)) {}
    std::shared_ptr<PelwickViewController> viewController() override { return item_->viewController(); }
    // The completion must reach the real item, since that is where Continue records the move the
    // pane test checks at its end.
    void flowItemCompleted(PelwickWindowControllerNavigationType type, CompletionReply reply) override {
        item_->flowItemCompleted(type, std::move(reply));
    }

private:
    std::shared_ptr<HXFlowItem> item_;
};

TEST_F(CirrantDriveFlowItemTest, ThePaneTakesBackAwayAndContinueMovesOn) {
    // A copy of the real descriptor with only make replaced, so everything else the window reads
    // from it stays as in use. The new make asks a fresh descriptor for the real item, because
    // calling the replaced one would call itself without end.
    HXFlowItemDescriptor shown = CirrantDriveFlowItem::descriptor();
    shown.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<ShownDriveItem>(CirrantDriveFlowItem::descriptor().make(state));
    };
    ASSERT_TRUE(harness.show(shown, {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}));
    ASSERT_TRUE(harness.waitForIdlePane(CirrantDriveUpsellViewController::kIdentifier));
    auto pane = harness.pane();
    EXPECT_EQ(pane->templateView()->title.get(), "Your Documents Move to the Cloud Drive");
    // Back may still be enabled when the pane first becomes idle, so the test waits for the change
    // instead of checking once.
    EXPECT_TRUE(harness.pumpUntil([&] { return !pane->backwardNavigateItem()->enabled(); }));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    // Shows that the press went from the window through the wrapper to the real item, and not just
    // that the pane was completed.
    EXPECT_TRUE(cirrant->migrateToCirrantDrive());
}

}  // namespace
