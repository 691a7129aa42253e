// Side trips: a pane shows another flow item's pane and comes back to itself.

#include "WindowTestSupport.h"

namespace windowtest {
namespace {

const HXFlowItemKind kOrigin = HXFlowItemKind::TermOfAddress;
const HXFlowItemKind kNext = HXFlowItemKind::Accessibility;
const HXFlowItemKind kWiFi = HXFlowItemKind::WiFi;

class SideTripTest : public WindowTest {
protected:
    // The origin comes first in the flow; Wi-Fi is reached by a side trip.
    void startAndGoToWiFi() {
        start({kOrigin, kNext, kWiFi});
        controller->sideTripToSpecificFlowItem("WiFi");
        ASSERT_TRUE(waitForIdlePane("WiFi"));
        EXPECT_EQ(controller->sidetripDestination(), std::optional<std::string>("WiFi"));
        EXPECT_EQ(controller->originatingViewController(), world.pane(kOrigin));
    }
};

TEST_F(SideTripTest, ContinueOnTheSideTripReturnsForwardToTheOriginWhichThenCompletesItself) {
    startAndGoToWiFi();
    world.pane(kWiFi)->script().returnFromSidetrip = true;
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("TermOfAddress"));

    EXPECT_EQ(journal.count("completed WiFi with type 0"), 1u);
    EXPECT_EQ(world.pane(kOrigin)->sidetripReturns(), std::vector<std::string>{"WiFi forward"});
    EXPECT_EQ(controller->sidetripDestination(), std::nullopt);
    EXPECT_EQ(controller->originatingViewController(), nullptr);
    EXPECT_EQ(flow->currentFlowItemKind(), kOrigin);

    // The next Continue completes the origin's item and follows the flow.
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_EQ(journal.count("completed TermOfAddress with type 0"), 1u);
    EXPECT_EQ(world.completions(kWiFi), 1u);
}

TEST_F(SideTripTest, ActionFourWithTheReturningFlagAlsoEndsTheSideTrip) {
    startAndGoToWiFi();
    world.pane(kWiFi)->script().returnFromSidetrip = true;
    world.script(kWiFi).action = Action::HideSpinnerAndForward;
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("TermOfAddress"));
    EXPECT_EQ(world.pane(kOrigin)->sidetripReturns(), std::vector<std::string>{"WiFi forward"});
    // The flow controller is back on the origin, so its next completion is the origin's.
    EXPECT_EQ(flow->currentFlowItemKind(), kOrigin);
    EXPECT_EQ(flow->originatingSideTripFlowItemKind(), std::nullopt);
}

TEST_F(SideTripTest, BackOnTheSideTripPaneReturnsWithoutCompletingItsItem) {
    startAndGoToWiFi();
    // The side-trip pane's back button is shown by the pane itself here.
    auto wifi = world.pane(kWiFi);
    wifi->backwardNavigateItem()->setHidden(false);
    wifi->backwardNavigateItem()->setEnabled(true);
    settle();
    ASSERT_TRUE(press("Previous Button"));
    ASSERT_TRUE(waitForIdlePane("TermOfAddress"));

    EXPECT_EQ(world.completions(kWiFi), 0u);
    EXPECT_EQ(world.pane(kOrigin)->sidetripReturns(), std::vector<std::string>{"WiFi back"});
    EXPECT_EQ(flow->currentFlowItemKind(), kOrigin);

    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_EQ(journal.count("completed TermOfAddress with type 0"), 1u);
}

TEST_F(SideTripTest, WithoutTheReturningFlagTheSideTripPaneFollowsTheFlow) {
    startAndGoToWiFi();
    ASSERT_TRUE(press("Next Button"));
    // Forward from the side trip without returning: the flow controller has
    // itself gone back to the origin, whose next item comes.
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_TRUE(world.pane(kOrigin)->sidetripReturns().empty());
}

TEST_F(SideTripTest, ASideTripToAKindThatCannotBeBuiltShowsNothingAndLeavesNoTrace) {
    start({kOrigin, kNext});
    controller->sideTripToSpecificFlowItem("Bastil");
    settle();
    EXPECT_EQ(current(), "TermOfAddress");
    EXPECT_EQ(controller->sidetripDestination(), std::nullopt);
    EXPECT_EQ(controller->originatingViewController(), nullptr);
    EXPECT_EQ(flow->currentFlowItemKind(), kOrigin);

    // A later side trip starts normally.
    controller->sideTripToSpecificFlowItem("Accessibility");
    EXPECT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_EQ(controller->originatingViewController(), world.pane(kOrigin));
}

TEST_F(SideTripTest, ASecondSideTripWhileOneRunsIsRefused) {
    startAndGoToWiFi();
    controller->sideTripToSpecificFlowItem("Accessibility");
    settle();
    EXPECT_TRUE(loggedFault("Sidetrip called while already in a sidetrip!"));
    EXPECT_EQ(current(), "WiFi");
    EXPECT_EQ(controller->sidetripDestination(), std::optional<std::string>("WiFi"));
}

TEST_F(SideTripTest, AnOriginThatGoesStraightOnAnotherSideTripKeepsItsPlace) {
    startAndGoToWiFi();
    auto origin = world.pane(kOrigin);
    origin->onReturn = [this] { controller->sideTripToSpecificFlowItem("Accessibility"); };
    world.pane(kWiFi)->script().returnFromSidetrip = true;
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    EXPECT_EQ(controller->sidetripDestination(), std::optional<std::string>("Accessibility"));
    EXPECT_EQ(controller->originatingViewController(), origin);

    // The new side trip comes back to the same pane.
    world.pane(kNext)->script().returnFromSidetrip = true;
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("TermOfAddress"));
    EXPECT_EQ(origin->sidetripReturns(), (std::vector<std::string>{"WiFi forward", "Accessibility forward"}));
}

}  // namespace
}  // namespace windowtest
