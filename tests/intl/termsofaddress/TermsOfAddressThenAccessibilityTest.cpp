// Terms of address, then accessibility, in the real window through the pane
// harness: the person picks a form, moves on, turns a setting on and picks
// an appearance; what the carry-over list yields is what was chosen. Going
// back shows the terms-of-address pane again with no form picked.

#include "../IntlTestSupport.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/HXPerUserState.h"
#include "intl/IntlRegistration.h"
#include "intl/accessibility/AccessibilityFlowItem.h"
#include "intl/accessibility/AccessibilitySetupViewController.h"
#include "intl/termsofaddress/TermOfAddressButton.h"
#include "intl/termsofaddress/TermOfAddressFlowItem.h"
#include "intl/termsofaddress/TermsOfAddressViewController.h"
#include "platform/accessibility/AccessibilityCarryOver.h"
#include "platform/locale/InflectionService.h"
#include "platform/ui/Application.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeAnalyticsManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using platform::Value;
using platform::locale::GrammaticalInflection;
using testing_support::PaneHarness;

// Walks two flow items in the real window and checks that what is picked in a pane reaches the
// stores outside it. The fixture sets up languages, interfaces and a registry with both items,
// then starts the flow. Each test presses controls by identifier, waits for the next pane to be
// idle, and then reads the per-user record, the inflection service, the fakes or the carry-over
// list. The wait has to come before the pane is touched, since the harness answers for whichever
// pane is current.
constexpr const char* kTerms = TermsOfAddressViewController::kIdentifier;
constexpr const char* kAccessibility = AccessibilitySetupViewController::kIdentifier;

class TermsThenAccessibilityTest : public ::testing::Test {
protected:
    TermsThenAccessibilityTest() {
        // The onboarding manager is held outside the fixture, so it is reset at both ends: a test
        // neither starts with an earlier one's manager nor leaves its own behind.
        AccessibilitySetupViewController::resetOnboardingManagerForTesting();
        intl_testing::writePresetTable(harness.root.path() / "resources");
        // A language with forms of address; without one the terms item would decline to run and
        // the flow would not open on its pane.
        platform::StringTable::setPreferredLanguages({"de"});
        IntlRegistration::registerInterfaces(harness.driver.app().interfaces());
        auto registry = std::make_shared<HXFlowItemRegistry>();
        registry->registerDescriptor(TermOfAddressFlowItem::descriptor());
        registry->registerDescriptor(AccessibilityFlowItem::descriptor());
        // Comes after the table, languages, interfaces and descriptors, because starting the flow
        // puts them to use.
        started = harness.start(registry);
        harness.settle();
    }
    // The body runs before the members are destroyed, so the manager is reset while the harness
    // still exists.
    ~TermsThenAccessibilityTest() override { AccessibilitySetupViewController::resetOnboardingManagerForTesting(); }

    // Null while another pane is current, so callers first make sure that the terms pane is
    // showing.
    std::shared_ptr<TermsOfAddressViewController> termsPane() {
        return std::dynamic_pointer_cast<TermsOfAddressViewController>(harness.pane());
    }
    bool anyFormOn() {
        auto buttons = termsPane()->radioButtons();
        return std::any_of(buttons.begin(), buttons.end(),
                           [](const auto& b) { return b->state.get() == platform::ui::ControlState::On; });
    }

    PaneHarness harness;
    // A fatal assertion cannot be used in a constructor, so the result is kept here and each test
    // asserts it first.
    bool started = false;
};

TEST_F(TermsThenAccessibilityTest, AFormIsPickedThenAnAccessibilitySettingTurnedOn) {
    ASSERT_TRUE(started);
    ASSERT_EQ(harness.current(), kTerms);
    auto pane = termsPane();
    ASSERT_EQ(pane->radioButtons().size(), 3u);
    EXPECT_FALSE(harness.driver.isEnabled(PaneHarness::kContinueButton)) << "Continue waits for a choice";

    ASSERT_TRUE(harness.press("TermOfAddress.masculine"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForIdlePane(kAccessibility));
    // A newly made service sees the form, so the choice was stored beyond the pane's own objects.
    EXPECT_EQ(platform::locale::InflectionService().globalUserInflection(),
              (GrammaticalInflection{"masculine", GrammaticalInflection::Masculine, ""}));
    EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeeTermsOfAddress());
    EXPECT_TRUE(harness.neighbours.analytics->calls.contains("optedInToFeature 1 termsOfAddress"));
    EXPECT_EQ(GrammaticalInflection::fromValue(harness.neighbours.localAccounts->userChosenInflection()),
              (GrammaticalInflection{"masculine", GrammaticalInflection::Masculine, ""}))
        << "the account being created keeps the form for its first login";

    ASSERT_TRUE(harness.press("AccessibilitySetting.reduceMotion"));
    ASSERT_TRUE(harness.choose("AccessibilitySetting.InterfaceStyle", "Dark"));
    const Value carried = platform::accessibility::AccessibilityCarryOver::carriedValues();
    // The whole dictionary is compared, so settings the person did not touch must be absent. Each
    // value sits under its own domain: the switch in one, the appearance in the other.
    EXPECT_EQ(carried, Value::dictionary({
                           {"corvane.universalaccess", Value::dictionary({{"reduceMotion", true}})},
                           {"arvenel.global", Value::dictionary({{"InterfaceStyle", "Dark"}})},
                       }));
    // Continue has not been pressed on this pane, so picking the appearance is enough to set the
    // mark.
    EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeeAppearance());
}

TEST_F(TermsThenAccessibilityTest, BackShowsTheTermsPaneAgainWithNoFormPickedAndTheSameHostedView) {
    ASSERT_TRUE(started);
    ASSERT_TRUE(harness.press("TermOfAddress.feminine"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForIdlePane(kAccessibility));
    // Pane and manager are kept across Back, to be compared by pointer once the person returns.
    auto accessibility = std::dynamic_pointer_cast<AccessibilitySetupViewController>(harness.pane());
    auto manager = accessibility->accessibilityOnboardingManager();

    ASSERT_TRUE(harness.press(PaneHarness::kBackButton));
    ASSERT_TRUE(harness.waitForIdlePane(kTerms));
    harness.settle();
    // The cleared choice is checked in three places that must agree: the buttons, the form the
    // pane would hand on, and Continue, which waits for a choice again.
    EXPECT_FALSE(anyFormOn());
    EXPECT_TRUE(termsPane()->validatedInflection().isIdentity());
    EXPECT_FALSE(harness.driver.isEnabled(PaneHarness::kContinueButton));
    EXPECT_FALSE(HXPerUserState::currentPerUserState().didSeeAccessibility()) << "Back from the accessibility pane";

    ASSERT_TRUE(harness.press("TermOfAddress.neuter"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForIdlePane(kAccessibility));
    // Pointer equality: moving forward a second time shows the same pane object with the same
    // manager, not fresh ones.
    EXPECT_EQ(harness.pane(), accessibility);
    EXPECT_EQ(accessibility->accessibilityOnboardingManager(), manager);
}

TEST_F(TermsThenAccessibilityTest, SetUpLaterStoresTheEmptyFormAndMovesOn) {
    ASSERT_TRUE(started);
    // A form is switched on before leaving, so the empty form found below shows that the selection
    // is dropped. Unlike Back, this way out keeps the seen mark and reports 0.
    ASSERT_TRUE(harness.press("TermOfAddress.feminine"));
    ASSERT_TRUE(harness.press("Cancel Button"));
    ASSERT_TRUE(harness.waitForIdlePane(kAccessibility));
    EXPECT_TRUE(platform::locale::InflectionService().globalUserInflection().isIdentity());
    EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeeTermsOfAddress());
    EXPECT_TRUE(harness.neighbours.analytics->calls.contains("optedInToFeature 0 termsOfAddress"));
}

}  // namespace
