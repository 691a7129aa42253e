// The country pane of a first boot, in the real window on the toolkit's test
// driver, committing through the real daemon client to the stand-in daemon
// on a private bus: the chosen country, its locale and its languages end up
// in the machine domain and in the setup user's domain under the root.

#include "ChildProcess.h"
#include "PrivateBus.h"

#include "daemons/HXSAConnection.h"
#include "flow/state/SetupStateManager.h"
#include "intl/country/CountryController.h"
#include "intl/country/CountryFlowItem.h"
#include "intl/country/CountryList.h"
#include "intl/country/CountryManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/prefs/Preferences.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeFrankenDrummetManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;

// Text that does not parse comes back as a default-made Value instead of an error, so a caller
// finds out through the keys it looks up, not here.
platform::Value readDomain(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return platform::plist::parse(text.str()).value_or(platform::Value());
}

TEST(CountryCommit, ChoosingARowAndContinuingWritesCountryLocaleAndLanguagesForTheMachineAndTheSetupUser) {
    // Made first and so destroyed last: the harness, the daemon and the client all end while the
    // bus is still there.
    ipc_testing::PrivateBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    PaneHarness harness;
    // France is chosen beforehand and Spain picked later, so an ES in the files can only come from
    // the row selected below, not from the pane's starting choice.
    harness.root.write("/var/lib/arvenel/firmware/lca_wifi_country_override", "FR");
    // The daemon is given the harness's own root, which is what lets the test read the files it
    // writes through harness.root.
    ipc_testing::ChildProcess daemon(ipc_testing::ChildProcess::Options{
        {ipc_testing::PrivateBus::buildPath("bin/hxsystemadministrationd"), "--root", harness.root.path().string()},
        {},
        std::nullopt,
        true});
    ASSERT_TRUE(daemon.waitForOutput("ready", std::chrono::seconds(10))) << daemon.output();
    // English is preferred while the country becomes Spain, hence the expected values below:
    // language en stays and region ES joins it, giving en-ES, then plain en, and the locale en_ES.
    platform::StringTable::setPreferredLanguages({"en-US"});
    // This home is the reason the second file checked below lies under /var/setup.
    platform::Preferences::setCurrentUserHome("/var/setup");

    auto client = std::make_shared<HXSAConnection>();
    auto drummet = std::make_shared<fakes::FakeFrankenDrummetManager>();
    harness.neighbours.country.reset();
    HXFlowItemDescriptor descriptor = CountryFlowItem::descriptor();
    // The capture copies the original make before the assignment replaces it, so the wrapper calls
    // the old function and not itself. The managers are put into the state first because the
    // original make receives that same state and builds the item from it.
    descriptor.make = [client, drummet, make = descriptor.make](const std::shared_ptr<SetupStateManager>& state) {
        state->setCountryManager(std::make_shared<CountryManager>(client, CountryManager::defaultSources()));
        state->setDrummetManager(drummet);
        return make(state);
    };
    ASSERT_TRUE(harness.show(std::move(descriptor)));
    ASSERT_TRUE(harness.waitForIdlePane(CountryController::kIdentifier));
    auto& pane = dynamic_cast<CountryController&>(*harness.pane());
    ASSERT_EQ(CountryList::codeOf(pane.userSelectedCountry()), "FR") << "the firmware's country comes first";

    // Rows are searched by country code, so the test does not depend on how the list is sorted.
    // Without an ES row the index would stay -1.
    long spain = -1;
    for (std::size_t row = 0; row < pane.rows().size(); ++row)
        if (CountryList::codeOf(pane.rows()[row]) == "ES") spain = static_cast<long>(row);
    ASSERT_TRUE(harness.driver.selectRow(CountryController::kTableIdentifier, spain));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    // The domain files are read only after the flow item has completed; reading them straight
    // after the press could come before the commit.
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);

    const platform::Value expectedLanguages = platform::Value::array({"en-ES", "en"});
    // The same four keys are expected in both files: the first is the machine's domain, the second
    // the one under the setup user's home.
    for (const char* file : {"/var/lib/arvenel/preferences/arvenel.global.plist",
                             "/var/setup/.config/arvenel/preferences/arvenel.global.plist"}) {
        SCOPED_TRACE(file);
        const platform::Value domain = readDomain(harness.root / file);
        // Stops here, printing the file's raw text, when the domain was not written, since the
        // next line dereferences what find returns.
        ASSERT_TRUE(domain.find("Country")) << harness.root.read(file);
        EXPECT_EQ(*domain.find("Country"), platform::Value("ES"));
        EXPECT_EQ(*domain.find("corvane.CorvaneModemSettingTool.LastCountryCode"), platform::Value("ES"));
        EXPECT_EQ(*domain.find("CorvaneLocale"), platform::Value("en_ES"));
        EXPECT_EQ(*domain.find("CorvaneLanguages"), expectedLanguages);
    }
    // Languages and home were set through static calls and would outlast this test, so both are
    // put back for whatever runs next in the process.
    platform::StringTable::setPreferredLanguages({});
    platform::Preferences::resetProcessState();
}

}  // namespace
