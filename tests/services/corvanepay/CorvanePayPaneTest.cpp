// The payment-cards pane headless in the setup window over the payment-setup
// stand-in: the endpoint, the window's buttons lent to the view, Back by the
// view's status (with and without express provisioning), the end of the
// setup, no endpoint, and the card number kept out of the log.

#include "services/corvanepay/CorvanePayEnrollmentViewController.h"
#include "services/corvanepay/CorvanePayFlowItem.h"

#include "app/panes/NavigateItem.h"
#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/state/HXPerUserState.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using PaymentSetup = platform::payments::PaymentSetupViewController;

namespace {

// Two parts of this number matter to the checks: the last group, 9010, is what the view keeps of
// an added card, and 5678 is the group searched for in the log.
constexpr const char* kCardNumber = "4000 1234 5678 9010";

// The pane hosts the platform's payment view, and the window's Continue and Back act on that view
// while it is up. Tests press those buttons, wait for the view's status number to change, and
// check whether the flow completed or stayed. The express answers and the endpoint come from fakes
// and must be set before the pane is shown.
class CorvanePayPaneTest : public ::testing::Test {
protected:
    CorvanePayPaneTest() {
        // Cached eligibility and the seen flag outlive a single test, so both are reset here and
        // in the destructor.
        HXResetEligibilityCachesForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        auto& root = harness.root;
        root.write("/etc/arvenel/build.plist",
                   platform::plist::serialize(platform::Value::dictionary({{"InternalContent", true}})));
        // The debug file asks for the pane on a build marked internal. As in the other debug tests
        // it is owned by root and writable by no one else.
        auto debug = root.write("/var/db/.CorvaneSetupDebugInitialization",
                                platform::plist::serialize(platform::Value::dictionary({{"ForceCorvanePayUpsell", true}})));
        EXPECT_EQ(::chown(debug.c_str(), 0, 0), 0);
        EXPECT_EQ(::chmod(debug.c_str(), 0644), 0);
        // The usual case has an endpoint. The test without one replaces this answer before it
        // shows the pane.
        agent().answers.set("getCorvanePayRemoteWebServiceEndpoint",
                            std::optional<platform::Value>(platform::Value::dictionary({{"Service", "pay.test"}})));
    }
    ~CorvanePayPaneTest() override {
        HXResetEligibilityCachesForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }
    fakes::FakeUserAgent& agent() { return *harness.neighbours.userAgent; }
    // Waits for the pane but not for the payment view inside it, which comes later; setupView()
    // waits for that.
    bool showPane() {
        return harness.show(CorvanePayFlowItem::descriptor(), {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}) &&
               harness.waitForPane(CorvanePayEnrollmentViewController::kIdentifier);
    }
    // Gives null if a different pane is showing.
    std::shared_ptr<CorvanePayEnrollmentViewController> pane() {
        return std::dynamic_pointer_cast<CorvanePayEnrollmentViewController>(harness.pane());
    }
    std::shared_ptr<PaymentSetup> setupView() {
        std::shared_ptr<PaymentSetup> view;
        // The condition also assigns, so the view found by the last poll is the one returned. If
        // it never appears the result is null.
        harness.pumpUntil([&] { return (view = pane()->setupViewController()) != nullptr; });
        return view;
    }
    bool atStatus(const std::shared_ptr<PaymentSetup>& view, std::int64_t status) {
        // Both must hold in the same poll: the expected screen, and no request still running on
        // it.
        return harness.pumpUntil([&] { return view->status.get() == status && !view->isProcessingRequest.get(); });
    }

    PaneHarness harness;
};

TEST_F(CorvanePayPaneTest, TheViewRunsOnTheWindowsButtonsToItsEndAndTheCardNumberStaysSecret) {
    ASSERT_TRUE(showPane());
    auto view = setupView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeeCorvanePaySetup());
    ASSERT_TRUE(harness.pumpUntil([&] { return pane()->templateView()->title.get() == "Add a Card"; }));

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(atStatus(view, 1));
    // The first Continue moved the view from status 0 to 1 and was not taken by the flow.
    EXPECT_EQ(harness.completions(), 0u);
    // Continue follows the view: disabled until the number is plausible.
    ASSERT_TRUE(harness.pumpUntil([&] { return !pane()->forwardNavigateItem()->enabled(); }));
    ASSERT_TRUE(harness.type(PaymentSetup::kCardNumberField, kCardNumber));
    ASSERT_TRUE(harness.pumpUntil([&] { return pane()->forwardNavigateItem()->enabled(); }));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(atStatus(view, 2));
    // Of 4000 1234 5678 9010 the view keeps the last four digits.
    EXPECT_EQ(view->addedCards(), (std::vector<std::string>{"9010"}));

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(harness.capture.contains("CorvanePayEnroll: paymentSetupDidFinish"));
    // Runs over the whole capture at the end, so it covers showing the pane, typing the number and
    // finishing. The third group is searched for, as the last four digits are not secret here.
    for (const auto& text : harness.capture.texts()) {
        EXPECT_EQ(text.find("5678"), std::string::npos) << text;
    }
}

class CorvanePayBackTest : public CorvanePayPaneTest, public ::testing::WithParamInterface<bool> {};

// Back goes back inside the view from a later screen, and leaves the pane
// only from the view's leaving screen: the first one (status 0) without
// express provisioning, status 3 with it (so never from the first screen).
TEST_P(CorvanePayBackTest, BackLeavesThePaneOnlyFromTheViewsLeavingScreen) {
    const bool express = GetParam();
    // Set before the pane is shown, because the choice decides which screen Back may leave from.
    harness.neighbours.expressCorvanePay->answers.set("usingExpress", express);
    ASSERT_TRUE(showPane());
    auto view = setupView();
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(atStatus(view, 1));
    // What the window's Back button runs while the view has it.
    auto back = [&] {
        // The action is held in a local while it runs, since running it can change what the pane
        // holds. A failed assertion here leaves the lambda, not the test.
        auto action = pane()->previousButtonAction();
        ASSERT_TRUE(action);
        action();
    };
    // From status 1 to 0 is a step inside the view, with or without express, and the view still
    // has the button afterwards.
    back();
    ASSERT_TRUE(atStatus(view, 0));
    EXPECT_TRUE(pane()->previousButtonAction());

    back();
    // Nothing in the view is expected to change, so there is no condition to wait for; the pending
    // work is run instead.
    harness.drain();
    EXPECT_EQ(view->status.get(), 0);
    // Leaving gives the Back button back to the window.
    EXPECT_EQ(static_cast<bool>(pane()->previousButtonAction()), express);
}

INSTANTIATE_TEST_SUITE_P(Express, CorvanePayBackTest, ::testing::Bool());

// After express setup with cards accepted, the view lists those cards and
// adds them; Back on that first screen leaves the pane, not the view.
TEST_F(CorvanePayPaneTest, AfterExpressTheViewAddsTheAcceptedCards) {
    auto& express = *harness.neighbours.expressCorvanePay;
    // Both answers are needed. Accepted cards alone start the view at status 0, as the next test
    // shows.
    express.answers.set("usingExpress", true);
    express.answers.set("allExpressPurselPasses",
                        std::vector<ExpressPurselPass>{{"card-1", "Everyday Card", "Debit", ""},
                                                       {"card-2", "Travel Card", "Credit", ""}});
    ASSERT_TRUE(showPane());
    auto view = setupView();
    // With accepted cards the view opens at status 3, and Continue adds them all and goes to 4.
    ASSERT_TRUE(atStatus(view, 3));
    ASSERT_TRUE(harness.pumpUntil([&] { return pane()->templateView()->title.get() == "Add Your Cards"; }));
    EXPECT_NE(harness.driver.text(PaymentSetup::kScreenLabel).find("Everyday Card, Travel Card"), std::string::npos);

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(atStatus(view, 4));
    EXPECT_EQ(view->addedCards(), (std::vector<std::string>{"Everyday Card", "Travel Card"}));
    // Once the cards are added there is no way back to the list.
    EXPECT_FALSE(pane()->backwardNavigateItem()->enabled());
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
}

TEST_F(CorvanePayPaneTest, WithoutExpressTheAcceptedCardsAreNotOffered) {
    auto& express = *harness.neighbours.expressCorvanePay;
    express.answers.set("allExpressPurselPasses",
                        std::vector<ExpressPurselPass>{{"card-1", "Everyday Card", "Debit", ""}});
    ASSERT_TRUE(showPane());
    auto view = setupView();
    // The cards are there, but express was not used, so the view begins at its ordinary first
    // screen.
    ASSERT_TRUE(atStatus(view, 0));
}

TEST_F(CorvanePayPaneTest, WithoutAnEndpointThePaneMovesOnAtOnce) {
    // An empty optional stands for an agent that answered without an endpoint. The pane still
    // appears, then completes with Forward and counts as seen.
    agent().answers.set("getCorvanePayRemoteWebServiceEndpoint", std::optional<platform::Value>());
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(harness.capture.contains("Error gathering pursel web end point"));
    EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeeCorvanePaySetup());
}

TEST_F(CorvanePayPaneTest, TheItemIsPassedOverWhenManagementSkipsPayments) {
    // Reads the descriptor alone: the payment skip key is what lets management pass the item over,
    // and the item lists no express features.
    EXPECT_EQ(CorvanePayFlowItem::descriptor().skipKey, PelwickSkipKey::Payment);
    EXPECT_TRUE(CorvanePayFlowItem::descriptor().expressFeatures.empty());
}

}  // namespace
