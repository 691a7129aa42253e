// What every cloud pane inherits, seen through the sign-in pane in the real
// setup window: the web-content watchdog on the manual clock, the generic
// error that gives up cloud setup, the link handler, and the empty-password
// question.

#include "cloudaccount/signin/CirrantLoginFlowItem.h"
#include "cloudaccount/signin/CirrantLoginViewController.h"

#include "flow/state/HXPerUserState.h"
#include "platform/cloudaccounts/CloudAccountServices.h"
#include "platform/ui/Alert.h"
#include "platform/ui/controls/Button.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeCloudAccountBackEnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
using testing_support::PaneHarness;

class CirrantViewControllerBaseTest : public ::testing::Test {
protected:
    CirrantViewControllerBaseTest() {
        HXPerUserState::resetCurrentPerUserStateForTesting();
        std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/Cirrant.plist",
                                   harness.root.path() / "resources/strings/en/Cirrant.plist");
        platform::cloudaccounts::CloudAccountServices::setBackEnd(std::make_shared<fakes::FakeCloudAccountBackEnd>());
        harness.neighbours.networking->answers.set("internetIsReachable", true);
    }
    ~CirrantViewControllerBaseTest() override {
        platform::cloudaccounts::CloudAccountServices::setBackEnd(nullptr);
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }

    std::shared_ptr<CirrantLoginViewController> showPane() {
        if (!harness.show(CirrantLoginFlowItem::descriptor(), {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}) ||
            !harness.waitForIdlePane(CirrantLoginViewController::kIdentifier))
            return nullptr;
        return std::dynamic_pointer_cast<CirrantLoginViewController>(harness.pane());
    }

    PaneHarness harness;
};

TEST_F(CirrantViewControllerBaseTest, WebContentThatNeverLoadsGivesUpCloudSetupAfter60Seconds) {
    auto pane = showPane();
    ASSERT_TRUE(pane);
    pane->beginWebviewTimeoutCountdown();
    harness.driver.advance(59s);
    harness.settle();
    EXPECT_FALSE(pane->genericErrorAlert()) << "59 seconds are within the bound";
    harness.driver.advance(1s);
    harness.settle();
    ASSERT_TRUE(pane->genericErrorAlert());
    EXPECT_TRUE(pane->webFlowDone());
    EXPECT_TRUE(harness.capture.contains("<CirrantLogin>: webview failed to load within 60 seconds"));
    ASSERT_TRUE(harness.press(pane->genericErrorAlert()->buttons().front()->title()));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_TRUE(harness.neighbours.cirrant->calls.contains("setAbortSetup 1"));
}

TEST_F(CirrantViewControllerBaseTest, ALoadReportedInTimeOrBeforeTheCountdownEndsIt) {
    auto pane = showPane();
    ASSERT_TRUE(pane);
    pane->beginWebviewTimeoutCountdown();
    harness.driver.advance(59s);
    pane->webviewLoaded();
    harness.driver.advance(10s);
    harness.settle();
    EXPECT_FALSE(pane->genericErrorAlert());

    // A load before the countdown is counted and ends the next countdown at once.
    pane->webviewLoaded();
    pane->beginWebviewTimeoutCountdown();
    harness.driver.advance(61s);
    harness.settle();
    EXPECT_FALSE(pane->genericErrorAlert());
    EXPECT_FALSE(pane->webFlowDone());
}

TEST_F(CirrantViewControllerBaseTest, LinksAreSwallowedAndTheEmptyPasswordIsAskedOfTheAgentOnly) {
    auto pane = showPane();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->textViewClickedOnLink("https://example.net"));
    EXPECT_TRUE(harness.capture.contains("<CirrantLogin> displays a link but doesn't implement a handler."));

    auto& agent = *harness.neighbours.userAgent;
    agent.answers.set("validateUserPassword", true);
    std::optional<bool> empty;
    pane->userHasEmptyPassword([&](bool answer) { empty = answer; });
    ASSERT_TRUE(harness.pumpUntil([&] { return empty.has_value(); }));
    EXPECT_TRUE(*empty);

    // A silent agent keeps the main thread free; its client's bound answers NO.
    agent.holdReplies(true);
    std::optional<bool> late;
    pane->userHasEmptyPassword([&](bool answer) { late = answer; });
    harness.drain();
    EXPECT_FALSE(late.has_value());
    agent.holdReplies(false);
    agent.releaseReplies();
    ASSERT_TRUE(harness.pumpUntil([&] { return late.has_value(); }));
}

TEST(CirrantViewControllerBaseWithoutAgent, TheEmptyPasswordQuestionAnswersNoWithoutAsking) {
    CirrantLoginViewController pane;
    std::optional<bool> empty;
    pane.userHasEmptyPassword([&](bool answer) { empty = answer; });
    EXPECT_EQ(empty, std::optional<bool>(false));
}

}  // namespace
