// The data-protection panes a person answers, in the real setup window:
// this computer's password (wrong, then right), the security code of each
// kind (typed digit by digit, refused, used up), the determination's
// password checks, and the several-codes offer.

#include "VexaFixture.h"

#include "cloudaccount/vexa/VexaDeterminationFlowItem.h"
#include "cloudaccount/vexa/VexaDeterminationViewController.h"
#include "cloudaccount/vexa/VexaEnrollmentTolkEntryViewController.h"
#include "cloudaccount/vexa/VexaEnrollmentTolkFlowItem.h"
#include "cloudaccount/vexa/VexaLocalSecretFlowItem.h"
#include "cloudaccount/vexa/VexaLocalSecretViewController.h"
#include "cloudaccount/vexa/VexaMultipleTolkFlowItem.h"
#include "cloudaccount/vexa/VexaMultipleTolksOptInController.h"
#include "app/panes/NavigateItem.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

namespace {

using namespace vexa_testing;
using platform::Value;
using Answer = fakes::FakeUserAgent::VexaAnswer;
using platform::cloudaccounts::SecurityCodeEntryView;

class VexaPanesTest : public VexaFixture {
protected:
    // Pane must offer a kIdentifier and be the type that the descriptor's item shows; on a
    // mismatch or a pane that stays away the result is null, and the tests assert on it.
    template <typename Pane>
    std::shared_ptr<Pane> show(const HXFlowItemDescriptor& descriptor, std::int64_t status,
                               std::optional<Value> info = std::nullopt) {
        auto cloud = std::dynamic_pointer_cast<CirrantManager>(record());
        // Status and info are set before the window is shown, because the item reads the status to
        // decide whether it runs at all. Without info, the manager's own is left untouched.
        cloud->setVexaEnrollmentStatus(status);
        if (info) cloud->setVexaStatusInfo(*info);
        if (!harness.show(descriptor, perUserRun()) || !harness.waitForIdlePane(Pane::kIdentifier)) return nullptr;
        return std::dynamic_pointer_cast<Pane>(harness.pane());
    }
    // A view that exists but sits inside a hidden parent counts as not shown, and so does one that
    // is absent.
    bool shown(std::string_view identifier) {
        auto* view = harness.driver.findOrNull(identifier);
        return view && !view->isHiddenOrHasHiddenAncestor();
    }
};

TEST_F(VexaPanesTest, AWrongLoginPasswordIsRefusedAndClearedThenTheRightOneGoesToDataProtection) {
    auto pane = show<VexaLocalSecretViewController>(VexaLocalSecretFlowItem::descriptor(), HXVexaRequiresLocalSecret);
    ASSERT_TRUE(pane);
    EXPECT_FALSE(pane->backwardNavigateItem()->enabled());
    ASSERT_TRUE(harness.type(VexaLocalSecretViewController::kPasswordField, "wrong password"));
    // No answer was set for validateUserPassword, so the fake refuses this password.
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    // Waits for the note and for the field to be usable again: the check has then ended, and the
    // next password can be typed.
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->showPasswordError() && pane->textFieldEnabled(); }));
    EXPECT_TRUE(shown(VexaLocalSecretViewController::kIncorrectPasswordLabel));
    auto* field = dynamic_cast<platform::ui::SecureTextField*>(
        harness.driver.find(VexaLocalSecretViewController::kPasswordField));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isEmpty()) << "the refused password is cleared";
    EXPECT_FALSE(agent().calls.contains("provideVexaLocalSecret")) << "a refused password never reaches data protection";
    EXPECT_EQ(harness.completions(), 0u);

    // Typing hides the note; the right password is given to the agent and its answer moves on.
    ASSERT_TRUE(harness.type(VexaLocalSecretViewController::kPasswordField, "right password"));
    EXPECT_FALSE(pane->showPasswordError());
    // Both answers have to be in place before Continue is pressed, since the check and the
    // hand-over to data protection follow from that one press.
    agent().answers.set("validateUserPassword", true);
    agent().answers.set("provideVexaLocalSecret", Answer{HXVexaEnrolled, std::nullopt, std::nullopt});
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(agent().sentSecret("validateUserPassword"), "right password");
    EXPECT_EQ(agent().sentSecret("provideVexaLocalSecret"), "right password");
    EXPECT_EQ(manager->vexaEnrollmentStatus(), HXVexaEnrolled);
    EXPECT_FALSE(harness.capture.contains("right password"));
    EXPECT_FALSE(harness.capture.contains("wrong password"));
}

TEST_F(VexaPanesTest, TheSecurityCodeEntryFollowsTheKindTheStatusNames) {
    struct Case {
        // The second row names both a numeric and a random code and gives no length: numeric wins
        // and the length falls back to 6. An empty dictionary gives a plain entry.
        Value info;
        SecurityCodeEntryView::Kind kind;
        std::size_t length;
    } cases[] = {
        {Value::dictionary({{"kHXVexaTolkIsNumericKey", true}, {"kHXVexaTolkNumericLengthKey", 4}}),
         SecurityCodeEntryView::Kind::Numeric, 4},
        {Value::dictionary({{"kHXVexaTolkIsNumericKey", true}, {"kHXVexaTolkIsRandomKey", true}}),
         SecurityCodeEntryView::Kind::Numeric, 6},
        {Value::dictionary({{"kHXVexaTolkIsRandomKey", true}}), SecurityCodeEntryView::Kind::Random, 6},
        {Value::dictionary(), SecurityCodeEntryView::Kind::Plain, 6},
    };
    auto pane = show<VexaEnrollmentTolkEntryViewController>(VexaEnrollmentTolkFlowItem::descriptor(),
                                                            HXVexaRequiresTolkAuth, cases[0].info);
    ASSERT_TRUE(pane);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info.description());
        manager->setVexaStatusInfo(c.info);
        // The pane is shown once only. Replacing the info and calling this again makes it choose
        // its entry view anew, so the view is fetched from the pane afresh in each row.
        pane->willBecomeVisible();
        ASSERT_TRUE(pane->tolkEntryView());
        EXPECT_EQ(pane->tolkEntryView()->kind(), c.kind);
        // Only a numeric entry has its length checked; the 6 in the random and plain rows is not
        // compared with anything.
        if (c.kind == SecurityCodeEntryView::Kind::Numeric) {
            EXPECT_EQ(pane->tolkEntryView()->length(), c.length);
        }
    }
}

TEST_F(VexaPanesTest, ACodeTypedDigitByDigitIsSentWhenCompleteAndARefusalKeepsThePane) {
    auto pane = show<VexaEnrollmentTolkEntryViewController>(
        VexaEnrollmentTolkFlowItem::descriptor(), HXVexaRequiresTolkAuth,
        Value::dictionary({{"kHXVexaTolkIsNumericKey", true}, {"kHXVexaTolkNumericLengthKey", 6}}));
    ASSERT_TRUE(pane);
    // Replying with the same status is how the agent refuses a code: it still requires one.
    agent().answers.set("validateTolkForVexa", Answer{HXVexaRequiresTolkAuth, std::nullopt, Value::dictionary()});
    for (char digit : std::string("12345")) ASSERT_TRUE(harness.type(SecurityCodeEntryView::kFieldIdentifier, std::string(1, digit)));
    // Lets pending work finish first; a check that a call was not made would otherwise pass merely
    // by being too early.
    harness.settle();
    EXPECT_FALSE(agent().calls.contains("validateTolkForVexa")) << "five digits of six are not a code yet";
    EXPECT_TRUE(pane->forwardNavigateItem()->enabled());
    // The sixth digit completes the code and sends it without Continue being pressed.
    ASSERT_TRUE(harness.type(SecurityCodeEntryView::kFieldIdentifier, "6"));
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->showError(); }));
    EXPECT_EQ(agent().sentSecret("validateTolkForVexa"), "123456");
    // The refused code is cleared, so the next one starts from an empty entry.
    EXPECT_TRUE(pane->tolkEntryView()->code().empty());
    EXPECT_EQ(harness.completions(), 0u);

    // Used up: the limit alert, then the Alternate path.
    agent().answers.set("validateTolkForVexa",
                        Answer{HXVexaRequiresTolkAuth, Value::array(), Value::dictionary({{"kHXVexaDeviceLimitReached", true}})});
    // The code may also arrive in one piece: six characters at once trigger the sending just like
    // the last single digit did.
    ASSERT_TRUE(harness.type(SecurityCodeEntryView::kFieldIdentifier, "654321"));
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->shownAlert() != nullptr; }));
    EXPECT_EQ(pane->shownAlert()->messageText(), "Too many attempts");
    ASSERT_TRUE(answer(pane->shownAlert()));
    // The pane completes only after the alert has been answered.
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_TRUE(harness.capture.contains("limit reached using single Tolk"));
    EXPECT_FALSE(harness.capture.contains("654321"));
}

TEST_F(VexaPanesTest, AnAcceptedCodeGoesThroughTheDispatch) {
    auto pane = show<VexaEnrollmentTolkEntryViewController>(
        VexaEnrollmentTolkFlowItem::descriptor(), HXVexaRequiresTolkAuth,
        Value::dictionary({{"kHXVexaTolkIsRandomKey", true}}));
    ASSERT_TRUE(pane);
    // An accepted code need not end the exchange. The reply here is another status, which the
    // dispatch handles by giving the agent a password, and only the enrolled answer to that
    // completes the pane.
    agent().answers.set("validateTolkForVexa", Answer{HXVexaRequiresLocalSecret, std::nullopt, std::nullopt});
    ASSERT_TRUE(harness.type(SecurityCodeEntryView::kFieldIdentifier, "a-random-code"));
    EXPECT_TRUE(pane->forwardNavigateItem()->enabled());
    // A password the agent cannot take keeps the exchange going; then enrolled.
    agent().answers.set("provideVexaLocalSecret", Answer{HXVexaEnrolled, std::nullopt, std::nullopt});
    // The random code typed here is not sent by itself; Continue sends it, unlike the numeric code
    // with its known length.
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(manager->vexaEnrollmentStatus(), HXVexaEnrolled);
}

TEST_F(VexaPanesTest, TheSeveralCodesOfferAlwaysAsksToTurnThemOnAndAnUnreachableAgentEndsItsSpinner) {
    auto pane = show<VexaMultipleTolksOptInController>(VexaMultipleTolkFlowItem::descriptor(), HXVexaPromptUseRecoveryKey);
    ASSERT_TRUE(pane);
    EXPECT_FALSE(pane->backwardNavigateItem()->enabled());
    // The starting choice is 0, and yet the agent is sent 1 below: the value sent is not the index
    // of the choice.
    EXPECT_EQ(pane->setupMultipleTolksOrNot(), 0u);
    // No answer is set for setMultipleTolksEnabled, so the fake replies with its failure status
    // 12. That raises the alert and sets the abort flag.
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->shownAlert() != nullptr; }));
    EXPECT_TRUE(agent().calls.contains("setMultipleTolksEnabled 1"));
    EXPECT_TRUE(manager->abortSetup()) << "status 12: cloud setup is given up";
    ASSERT_TRUE(answer(pane->shownAlert()));
    ASSERT_TRUE(harness.waitForCompletions(1));
    // Waited for separately, since the completion alone does not show that the spinner has
    // stopped.
    ASSERT_TRUE(harness.pumpUntil([&] { return !pane->showSpinner(); }));
}

TEST_F(VexaPanesTest, TheDeterminationEnrollsWithTheHeldPasswordAndMovesOn) {
    // The answer is a bare status and not a VexaAnswer, and it is given the exact integer type
    // explicitly.
    agent().answers.set("beginVexaEnrollmentWithAuthenticationResults", std::int64_t{HXVexaSkipped});
    auto cloud = std::dynamic_pointer_cast<CirrantManager>(record());
    // There is no wait for an idle pane and no button press here: the determination does its work
    // on appearing and completes by itself.
    ASSERT_TRUE(harness.show(VexaDeterminationFlowItem::descriptor(), perUserRun()));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_TRUE(agent().calls.contains("beginVexaEnrollmentWithAuthenticationResults 0"));
    EXPECT_EQ(cloud->vexaEnrollmentStatus(), HXVexaSkipped);
    // Skipped is not a status that retries the sign-in, so the flow moves forward and the priming
    // tasks start.
    EXPECT_TRUE(harness.neighbours.prelogin->calls.contains("kickoffPrimingTasks"));
}

}  // namespace
