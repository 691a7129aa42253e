// A first boot walked with Continue from the country pane: the real country
// model commits through the daemon client to the stand-in daemon on a
// private bus, then the terms-of-address pane asks for a form (German has
// presets), then the accessibility pane turns a setting on; what the
// carry-over list yields is what was chosen.

#include "ChildProcess.h"
#include "PrivateBus.h"

#include "../../intl/IntlTestSupport.h"
#include "daemons/HXSAConnection.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "intl/IntlRegistration.h"
#include "intl/accessibility/AccessibilityFlowItem.h"
#include "intl/accessibility/AccessibilitySetupViewController.h"
#include "intl/country/CountryController.h"
#include "intl/country/CountryFlowItem.h"
#include "intl/country/CountryList.h"
#include "intl/country/CountryManager.h"
#include "intl/termsofaddress/TermOfAddressFlowItem.h"
#include "intl/termsofaddress/TermsOfAddressViewController.h"
#include "platform/accessibility/AccessibilityCarryOver.h"
#include "platform/foundation/StringTable.h"
#include "platform/locale/InflectionService.h"
#include "platform/ui/Application.h"
#include "platform/prefs/Preferences.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeFrankenDrummetManager.h"

#include <gtest/gtest.h>

namespace {

using platform::locale::GrammaticalInflection;
using testing_support::PaneHarness;

TEST(CountryThenTermsThenAccessibility, ContinueLeadsFromTheCountryThroughTheFormToAnAccessibilitySetting) {
    // Destroyed after everything declared below it, so the daemon and the client never outlive
    // their bus.
    ipc_testing::PrivateBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    PaneHarness harness;
    // DE is the country the pane starts with, so this walk needs no row selection: Continue alone
    // commits Germany.
    harness.root.write("/var/lib/arvenel/firmware/lca_wifi_country_override", "DE");
    ipc_testing::ChildProcess daemon(ipc_testing::ChildProcess::Options{
        {ipc_testing::PrivateBus::buildPath("bin/hxsystemadministrationd"), "--root", harness.root.path().string()},
        {},
        std::nullopt,
        true});
    // Nothing that talks to the daemon is started until it has printed ready, with ten seconds
    // allowed for it.
    ASSERT_TRUE(daemon.waitForOutput("ready", std::chrono::seconds(10))) << daemon.output();

    // These two resets clear state held outside the test's own objects, so choices left by an
    // earlier test cannot show up in this run. They are repeated at the end for the tests that
    // follow.
    AccessibilitySetupViewController::resetOnboardingManagerForTesting();
    HXPerUserState::resetCurrentPerUserStateForTesting();
    // The preset table goes under the harness's root before the flow starts. Together with German
    // as the preferred language it gives the terms-of-address pane forms to offer.
    intl_testing::writePresetTable(harness.root.path() / "resources");
    platform::StringTable::setPreferredLanguages({"de"});
    platform::Preferences::setCurrentUserHome("/var/setup");
    IntlRegistration::registerInterfaces(harness.driver.app().interfaces());

    auto client = std::make_shared<HXSAConnection>();
    auto drummet = std::make_shared<fakes::FakeFrankenDrummetManager>();
    harness.neighbours.country.reset();
    HXFlowItemDescriptor country = CountryFlowItem::descriptor();
    country.make = [client, drummet, make = country.make](const std::shared_ptr<SetupStateManager>& state) {
        state->setCountryManager(std::make_shared<CountryManager>(client, CountryManager::defaultSources()));
        state->setDrummetManager(drummet);
        return make(state);
    };
    // The descriptors are registered in the order the panes are expected: country, terms of
    // address, accessibility. The waits below follow the same sequence.
    auto registry = std::make_shared<HXFlowItemRegistry>();
    registry->registerDescriptor(std::move(country));
    registry->registerDescriptor(TermOfAddressFlowItem::descriptor());
    registry->registerDescriptor(AccessibilityFlowItem::descriptor());
    // Starts a run over the whole registry, so each press of Continue has a following pane to lead
    // to.
    ASSERT_TRUE(harness.start(registry));

    ASSERT_TRUE(harness.waitForIdlePane(CountryController::kIdentifier));
    auto& countryPane = dynamic_cast<CountryController&>(*harness.pane());
    ASSERT_EQ(CountryList::codeOf(countryPane.userSelectedCountry()), "DE") << "the firmware's country comes first";
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));

    // Waiting for this pane also marks the moment for the next check: the file is read while the
    // second pane is up, which shows the commit did not wait for the end of the run.
    ASSERT_TRUE(harness.waitForIdlePane(TermsOfAddressViewController::kIdentifier));
    EXPECT_NE(harness.root.read("/var/lib/arvenel/preferences/arvenel.global.plist").find("<string>DE</string>"),
              std::string::npos)
        << "the country was committed before the next pane";
    // The pressed button's identifier ends in the form's name, and the same word is expected as
    // the first field of the inflection read back below.
    ASSERT_TRUE(harness.press("TermOfAddress.feminine"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));

    ASSERT_TRUE(harness.waitForIdlePane(AccessibilitySetupViewController::kIdentifier));
    EXPECT_EQ(platform::locale::InflectionService().globalUserInflection(),
              (GrammaticalInflection{"feminine", GrammaticalInflection::Feminine, ""}));
    EXPECT_EQ(GrammaticalInflection::fromValue(harness.neighbours.localAccounts->userChosenInflection()),
              (GrammaticalInflection{"feminine", GrammaticalInflection::Feminine, ""}));
    // No Continue follows this press, so the setting has to be in the carry-over list as soon as
    // the button has been pressed.
    ASSERT_TRUE(harness.press("AccessibilitySetting.reduceMotion"));
    // The whole value is compared, not just one key: one domain holding one setting set to true.
    // An extra domain or a second setting would fail the test.
    EXPECT_EQ(platform::accessibility::AccessibilityCarryOver::carriedValues(),
              platform::Value::dictionary(
                  {{"corvane.universalaccess", platform::Value::dictionary({{"reduceMotion", true}})}}));

    // Puts back the languages, preferences and per-user state changed through static calls above.
    AccessibilitySetupViewController::resetOnboardingManagerForTesting();
    platform::StringTable::setPreferredLanguages({});
    platform::Preferences::resetProcessState();
    HXPerUserState::resetCurrentPerUserStateForTesting();
}

}  // namespace
