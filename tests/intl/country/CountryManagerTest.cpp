// The country model: where its suggestions come from, the rows it builds,
// the globe of a region, and what it writes for the machine (through the
// daemon) and for the current user, under a temporary root.

#include "intl/country/CountryFlowItem.h"
#include "intl/country/CountryList.h"
#include "intl/country/CountryManager.h"
#include "flow/state/SetupStateManager.h"
#include "intl/IntlRegistration.h"
#include "intl/multilingual/MultilingualManager.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchLatch.h"
#include "platform/foundation/PropertyList.h"
#include "platform/locale/LanguageChooserRecord.h"
#include "support/FakeNeighbours.h"
#include "support/RunLoopPump.h"
#include "support/fakes/FakeFrankenDrummetManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/UITestDriver.h"
#include "platform/foundation/StringTable.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeSystemAdministration.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace {

using platform::Value;
using Codes = std::vector<std::string>;

class CountryModel : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Preferences::resetProcessState();
        platform::Preferences::setCurrentUserHome("/var/setup");
        platform::StringTable::setPreferredLanguages({"en-US"});
    }
    void TearDown() override {
        platform::StringTable::setPreferredLanguages({});
        platform::Preferences::resetProcessState();
    }

    static CountryManager::Sources sources(std::optional<std::string> firmware, std::optional<Codes> chooser,
                                           std::optional<Codes> wifi) {
        CountryManager::Sources s;
        s.firmwareOverride = [firmware] { return firmware; };
        s.languageChooserGuesses = [chooser] { return chooser; };
        s.wifiCountryCodes = [wifi] { return wifi; };
        return s;
    }

    static Codes codesOf(const platform::Array& rows, std::size_t count) {
        Codes codes;
        for (std::size_t i = 0; i < count && i < rows.size(); ++i)
            codes.push_back(CountryList::isSeparator(rows[i]) ? "--" : CountryList::codeOf(rows[i]));
        return codes;
    }

    testing_support::TempRoot root;
    std::shared_ptr<fakes::FakeSystemAdministration> daemon = std::make_shared<fakes::FakeSystemAdministration>();
};

TEST_F(CountryModel, TheFirstSourceWithAValidCodeDecidesTheSuggestionsAndTheFirstRows) {
    struct Case {
        const char* what;
        std::optional<std::string> firmware;
        std::optional<Codes> chooser;
        std::optional<Codes> wifi;
        Codes firstRows;  // "--" for the separator
    };
    const std::vector<Case> cases{
        {"the firmware override wins over everything", "FR", Codes{"DE"}, Codes{"CH", "CH"}, {"FR", "AF"}},
        {"an override that is no country falls to the language chooser", "QQ", Codes{"DE", "AT"}, Codes{"CH"},
         {"DE", "AT", "--", "AF"}},
        {"no override, no guesses: the Wi-Fi votes", std::nullopt, std::nullopt, Codes{"DE", "DE", "FR"},
         {"DE", "AF"}},
        {"guesses that are all invalid fall to the Wi-Fi votes", std::nullopt, Codes{"QQ"}, Codes{"NZ"},
         {"NZ", "AF"}},
        {"no source: the sorted list alone, no separator", std::nullopt, std::nullopt, std::nullopt,
         {"AF", "AX", "AL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CountryManager manager(daemon, sources(c.firmware, c.chooser, c.wifi));
        const platform::Array rows = manager.countriesShownToTheUser();
        EXPECT_EQ(codesOf(rows, c.firstRows.size()), c.firstRows);
        std::size_t separators = 0;
        for (const auto& row : rows) separators += CountryList::isSeparator(row) ? 1 : 0;
        EXPECT_LE(separators, 1u);
    }
}

TEST_F(CountryModel, TheFullListHoldsEveryNamedCountryOnceSortedByItsName) {
    CountryManager manager(daemon, sources("FR", std::nullopt, std::nullopt));
    const platform::Array rows = manager.countriesShownToTheUser();
    ASSERT_GT(rows.size(), 200u);
    EXPECT_EQ(CountryList::nameOf(rows[0]), "France");
    std::size_t france = 0;
    for (const auto& row : rows) france += CountryList::codeOf(row) == "FR" ? 1 : 0;
    EXPECT_EQ(france, 2u) << "once among the suggestions, once in the full list";
    // Åland sorts with the A's for a reader of English, not after Z.
    EXPECT_EQ(CountryList::codeOf(rows[2]), "AX");
}

// The first list is made off the main thread while the first window comes
// up. A first use that comes while it is being made waits for it and gets the
// whole list, the same one a model that makes it on first use gives; the
// sources are asked once and the list is counted in the log once.
TEST_F(CountryModel, AFirstUseDuringTheBackgroundPreparationGetsTheWholeList) {
    using namespace std::chrono_literals;
    CountryManager onFirstUse(daemon, sources(std::nullopt, std::nullopt, Codes{"NZ", "NZ", "AU"}));
    const platform::Array expected = onFirstUse.countriesShownToTheUser();
    ASSERT_EQ(codesOf(expected, 2), (Codes{"NZ", "AF"}));

    platform::log::Capture log;
    platform::DispatchLatch entered;
    platform::DispatchLatch release;
    std::atomic<int> asked{0};
    auto held = sources(std::nullopt, std::nullopt, std::nullopt);
    held.wifiCountryCodes = [&]() -> std::optional<Codes> {
        ++asked;
        entered.signal();
        // Bounded: a broken join fails the comparison below, it does not hang.
        release.waitFor(10s);
        return Codes{"NZ", "NZ", "AU"};
    };
    auto manager = std::make_shared<CountryManager>(daemon, std::move(held));
    CountryManager::prepareInBackground(manager);
    ASSERT_TRUE(entered.waitFor(10s)) << "the preparation never started";

    std::thread releaser([&] { release.signal(); });
    const platform::Array rows = manager->countriesShownToTheUser();
    releaser.join();

    EXPECT_EQ(rows, expected);
    EXPECT_EQ(manager->languageBasedAssetName(), onFirstUse.languageBasedAssetName());
    EXPECT_EQ(asked.load(), 1);
    std::size_t counted = 0;
    for (const auto& text : log.texts())
        counted += text == fmt::format("Current Language=en-US, {} countries found.", expected.size()) ? 1 : 0;
    EXPECT_EQ(counted, 1u);
}

TEST_F(CountryModel, SuggestedIsTrueOnlyForAChosenSuggestion) {
    CountryManager manager(daemon, sources(std::nullopt, Codes{"DE", "AT"}, std::nullopt));
    EXPECT_FALSE(manager.userSelectedSuggestedCountry());
    manager.setUserSelectedCountry(Value::dictionary({{"ISO Country Code", "AT"}, {"Localized Name", "Austria"}}));
    EXPECT_TRUE(manager.userSelectedSuggestedCountry());
    manager.setUserSelectedCountry(Value::dictionary({{"ISO Country Code", "IT"}, {"Localized Name", "Italy"}}));
    EXPECT_FALSE(manager.userSelectedSuggestedCountry());
    EXPECT_EQ(manager.selectedCountryNameInEnglish(), "Italy");
}

TEST_F(CountryModel, CountryRulesAndTheGlobeOfARegion) {
    EXPECT_FALSE(CountryManager::isLocationServicesAllowedInCountry("KR"));
    EXPECT_TRUE(CountryManager::isLocationServicesAllowedInCountry("KP"));
    EXPECT_TRUE(CountryManager::isLocationServicesAllowedInCountry(std::nullopt));

    struct Case {
        const char* region;
        const char* asset;
    };
    const std::vector<Case> cases{
        {"FR", "GlobeEUAfrica"},     // Western Europe (155) is not in the table; Europe (150) is
        {"KE", "GlobeEUAfrica"},     // Eastern Africa, within Africa
        {"IN", "GlobeSouthAsia"},    // Southern Asia (34)
        {"SA", "GlobeAsiaOceania"},  // Western Asia (145), within Asia (142)
        {"AU", "GlobeAsiaOceania"},
        {"BR", "GlobeAmericas"},
        {"ZZ", "GlobeAmericas"},  // neither area nor continent: the Americas
    };
    CountryManager manager(daemon, sources(std::nullopt, std::nullopt, std::nullopt));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        manager.refreshLanguageBasedAssetNameForCountry(std::string(c.region));
        EXPECT_EQ(manager.languageBasedAssetName(), std::optional<std::string>(c.asset));
    }
}

TEST_F(CountryModel, TheCountryLocaleAndLanguagesAreWrittenForTheMachineAndTheUser) {
    CountryManager manager(daemon, sources(std::nullopt, std::nullopt, std::nullopt));
    manager.setSystemCountryWithISOCode("FR");
    const Codes languages = manager.setSystemLocaleWithISOCode("FR");
    EXPECT_EQ(languages, (Codes{"en-FR", "en"}));
    EXPECT_EQ(manager.userSelectedLocaleIdentifier(), "en_FR");
    EXPECT_EQ(daemon->calls.lines(),
              (std::vector<std::string>{
                  "writeMachineDefaults arvenel.global Country=FR,corvane.CorvaneModemSettingTool.LastCountryCode=FR",
                  "writeMachineDefaults arvenel.global CorvaneLocale=en_FR",
                  "writeMachineDefaults arvenel.global CorvaneLanguages=<value>"}));
    platform::Preferences user(platform::Preferences::kAnyApplication, platform::PrefUser::Current);
    EXPECT_EQ(user.stringValue("Country"), "FR");
    EXPECT_EQ(user.stringValue("CorvaneLocale"), "en_FR");
    EXPECT_EQ(user.arrayValue("CorvaneLanguages"), (platform::Array{Value("en-FR"), Value("en")}));
    EXPECT_TRUE(root.exists("/var/setup/.config/arvenel/preferences/arvenel.global.plist"));
}

// The person's language keeps its script in the chosen region, the list
// written follows the locale data's fallbacks, and once the process reads
// the new list the model's language and the analytics' primary language are
// its first entry.
TEST_F(CountryModel, TheDeviceLanguageKeepsItsScriptAndTheLanguagesFollowTheLocaleData) {
    struct Case {
        const char* preferred;
        const char* region;
        const char* locale;
        Codes languages;
    };
    const Case cases[] = {
        {"zh-HK", "HK", "zh_Hant_HK", {"zh-Hant-HK", "zh-Hant"}},
        {"zh-Hant-TW", "HK", "zh_Hant_HK", {"zh-Hant-HK", "zh-Hant"}},
        {"zh-Hant-TW", "CN", "zh_Hant_CN", {"zh-Hant-CN", "zh-Hant"}},
        {"sr-Latn-RS", "RS", "sr_Latn_RS", {"sr-Latn-RS", "sr-Latn"}},
        {"sr-RS", "RS", "sr_RS", {"sr-RS", "sr"}},
        {"en-US", "GB", "en_GB", {"en-GB", "en-001", "en"}},
        {"es", "MX", "es_MX", {"es-MX", "es-419", "es"}},
        {"fr-FR", "CA", "fr_CA", {"fr-CA", "fr"}},
    };
    auto neighbours = testing_support::FakeNeighbours::all();
    auto state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preferred) + " in " + c.region);
        platform::StringTable::setPreferredLanguages({c.preferred});
        CountryManager manager(daemon, sources(std::nullopt, std::nullopt, std::nullopt));
        EXPECT_EQ(manager.setSystemLocaleWithISOCode(c.region), c.languages);
        EXPECT_EQ(manager.userSelectedLocaleIdentifier(), c.locale);
        platform::Preferences user(platform::Preferences::kAnyApplication, platform::PrefUser::Current);
        EXPECT_EQ(user.stringValue("CorvaneLocale"), c.locale);
        EXPECT_EQ(user.arrayValue("CorvaneLanguages"), platform::Array(c.languages.begin(), c.languages.end()));

        platform::StringTable::setPreferredLanguages(c.languages);
        EXPECT_EQ(CountryManager::currentISOLanguageCode(), c.languages.front());
        MultilingualManager multilingual(*state, MultilingualSystem{});
        const Value analytics = multilingual.multilingualAnalyticsDictionary();
        const Value* primary = analytics.find("primary_language");
        ASSERT_TRUE(primary);
        EXPECT_EQ(*primary, Value(c.languages.front()));
    }
}

TEST_F(CountryModel, AFailingDaemonStillLeavesTheUserValuesAndAnEmptyCodeWritesNoLanguages) {
    daemon->answer = false;
    CountryManager manager(daemon, sources(std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(manager.setSystemLocaleWithISOCode("").empty());
    EXPECT_EQ(daemon->calls.lines(), std::vector<std::string>{"writeMachineDefaults arvenel.global CorvaneLocale=en"});
    platform::Preferences user(platform::Preferences::kAnyApplication, platform::PrefUser::Current);
    EXPECT_EQ(user.stringValue("CorvaneLocale"), "en");
    EXPECT_FALSE(user.value("CorvaneLanguages"));
}

// The legal rules ask the model through its protocol: they get the same
// suggestions as the pane, and null when there are none.
TEST_F(CountryModel, ThroughItsProtocolTheModelAnswersItsSuggestions) {
    CountryManager korea(daemon, sources("KR", std::nullopt, std::nullopt));
    const CountryManagerProtocol& asked = korea;
    EXPECT_EQ(asked.suggestedCountryCodes(), Value::array({"KR"}));
    EXPECT_TRUE(korea.hasSuggestions());
    CountryManager none(daemon, sources(std::nullopt, Codes{"QQ"}, std::nullopt));
    EXPECT_TRUE(static_cast<const CountryManagerProtocol&>(none).suggestedCountryCodes().isNull());
    EXPECT_FALSE(none.hasSuggestions());
}

// A daemon that never answers the locale write holds the commit only until
// the reply bound; the write then counts as failed and the user's values are
// written all the same.
TEST_F(CountryModel, ASilentDaemonEndsEachLocaleWriteAtTheReplyBound) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    platform::log::Capture log;
    daemon->holdReplies(true);
    CountryManager manager(daemon, sources(std::nullopt, std::nullopt, std::nullopt));
    std::thread mover([&] {
        for (const char* line : {"writeMachineDefaults arvenel.global CorvaneLocale=en_FR",
                                 "writeMachineDefaults arvenel.global CorvaneLanguages=<value>"}) {
            if (!daemon->waitForCall(line)) return;
            clock->advance(kHXReplyWait);
        }
    });
    const Codes languages = manager.setSystemLocaleWithISOCode("FR");
    mover.join();
    platform::Clock::install(nullptr);
    EXPECT_FALSE(languages.empty());
    EXPECT_TRUE(log.contains("CorvaneLocale = 'en_FR' (failed)"));
    EXPECT_TRUE(log.contains("The daemon did not answer the write in time"));
    platform::Preferences user(platform::Preferences::kAnyApplication, platform::PrefUser::Current);
    EXPECT_EQ(user.stringValue("CorvaneLocale"), "en_FR");
    EXPECT_TRUE(user.value("CorvaneLanguages"));
    // A reply that comes after the bound changes nothing.
    daemon->releaseReplies();
}

}  // namespace

namespace {

// The shipped country model suggests the language chooser's guesses.
TEST(ShippedCountryModel, SuggestsWhatTheLanguageChooserGuessed) {
    testing_support::TempRoot root;
    platform::Preferences::resetProcessState();
    platform::StringTable::setPreferredLanguages({"en-US"});
    root.write(platform::locale::LanguageChooserRecord::kPath,
               platform::plist::serialize(Value::dictionary({{"Countries", Value::array({"CH", "AT"})}})));
    auto factories = testing_support::FakeNeighbours::all().factories();
    IntlRegistration::addManagers(factories);
    auto state = SetupStateManager::create(HXPrimaryType::Pelwick, HXSecondaryType::None, 0, factories, nullptr);
    auto country = std::dynamic_pointer_cast<CountryManager>(state->countryManager());
    ASSERT_TRUE(country);
    EXPECT_EQ(country->suggestedCountryCodes(), Value::array({"CH", "AT"}));
    platform::StringTable::setPreferredLanguages({});
    platform::Preferences::resetProcessState();
}

// With a window on the way, the shipped model leaves its list for later: it
// is made off the main thread once the first frame is out, or once the flow
// reaches the country pane when that comes first (no greeting). Either way
// it is made without anyone using the model.
class ShippedCountryModelWithAWindow : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Preferences::resetProcessState();
        platform::StringTable::setPreferredLanguages({"en-US"});
        auto factories = testing_support::FakeNeighbours::all().factories();
        IntlRegistration::addManagers(factories);
        state = SetupStateManager::create(HXPrimaryType::Pelwick, HXSecondaryType::None, 0, factories, nullptr);
    }
    void TearDown() override {
        platform::StringTable::setPreferredLanguages({});
        platform::Preferences::resetProcessState();
    }
    bool listMade() {
        return testing_support::pumpUntil([&] {
            for (const auto& text : log.texts())
                if (text.find("countries found.") != std::string::npos) return true;
            return false;
        });
    }

    testing_support::TempRoot root;
    platform::log::Capture log;
    platform::ui::UITestDriver driver;
    std::shared_ptr<SetupStateManager> state;
};

TEST_F(ShippedCountryModelWithAWindow, TheListIsMadeOnceTheFirstFrameIsOut) {
    driver.app().firstFrameWasShown();
    EXPECT_TRUE(listMade());
}

TEST_F(ShippedCountryModelWithAWindow, ReachingTheCountryPaneFirstMakesTheList) {
    auto drummet = std::make_shared<fakes::FakeFrankenDrummetManager>();
    state->setDrummetManager(drummet);
    ASSERT_TRUE(CountryFlowItem::descriptor().make(state));
    EXPECT_TRUE(listMade());
    EXPECT_FALSE(driver.app().hasShownFirstFrame());
}

}  // namespace
