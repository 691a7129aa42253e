// The multilingual model against the real locale data (ICU, the XKB layouts
// database, our resources) under a temporary root, with the daemon and the
// rest of the state object faked: proposals, the language write for the
// machine and the user, the keyboards applied only on commit, dictation, and
// the analytics dictionary.

#include "flow/state/SetupStateManager.h"
#include "intl/keyboards/QVKeyboard.h"
#include "intl/multilingual/MultilingualListRules.h"
#include "intl/multilingual/MultilingualManager.h"
#include "platform/foundation/StringTable.h"
#include "platform/locale/DictationPreferences.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"
#include "support/FakeNeighbours.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using platform::Array;
using platform::Value;
using platform::inputsources::InputSource;
using platform::inputsources::InputSourceService;
using Strings = std::vector<std::string>;

// Each test gets its own state object and a manager built on a real input source service, while
// the locale, preferred languages and preferences it works with are static and outlive it. The
// constructor therefore sets every one of these before it builds the manager.
class MultilingualManagerTest : public ::testing::Test {
protected:
    MultilingualManagerTest() {
        // The reset comes first so that preferences left by an earlier test cannot show through,
        // and so that it cannot undo the home set on the next line.
        platform::Preferences::resetProcessState();
        platform::Preferences::setCurrentUserHome("/var/setup");
        platform::StringTable::setPreferredLanguages({"en-GB"});
        MultilingualManager::setTestingLocaleID("en_IN");
        // A test may have set a testing language. Without this line it would take the place of the
        // preferred en-GB in the next test.
        MultilingualManager::setTestingLanguageID(std::nullopt);
        state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
        MultilingualSystem system;
        system.inputSources = service;
        // Names are collected in order, so a test can check both that a notification was sent and
        // that it was sent once.
        system.postNotification = [this](const std::string& name) { posted.push_back(name); };
        // The work runs inline on the calling thread, so whatever the manager hands over is done
        // before the next expectation looks at the result.
        system.onMainThreadAndWait = [](const std::function<void()>& work) { work(); };
        // This callback and the one below share hotKey, so once the manager has enabled the
        // switching hot key, a later query sees it as enabled.
        system.switchingHotKeyEnabled = [this] { return hotKey; };
        system.enableSwitchingHotKey = [this] { hotKey = true; };
        manager = std::make_shared<MultilingualManager>(*state, std::move(system));
    }
    ~MultilingualManagerTest() override {
        MultilingualManager::setTestingLocaleID(std::nullopt);
        platform::StringTable::setPreferredLanguages({});
        platform::Preferences::resetProcessState();
    }

    Strings identifiers(const Array& list) const { return MultilingualManager::languageListFromLanguageDictionaries(list); }
    Strings names(const std::vector<InputSource>& sources) const {
        Strings out;
        for (const auto& source : sources) out.push_back(source.identifier);
        return out;
    }

    // Members are destroyed in reverse order: the manager goes first and the temporary root last,
    // so the root is still there while the others are torn down.
    testing_support::TempRoot root;
    platform::log::Capture log;
    testing_support::FakeNeighbours neighbours = testing_support::FakeNeighbours::all();
    std::shared_ptr<SetupStateManager> state;
    std::shared_ptr<InputSourceService> service = std::make_shared<InputSourceService>();
    std::vector<std::string> posted;
    bool hotKey = false;
    std::shared_ptr<MultilingualManager> manager;
};

TEST_F(MultilingualManagerTest, ProposesTheLocalesLanguagesWithThePreferredOneFirstAndTheWorkingRegion) {
    struct Case {
        std::string locale;
        std::string preferred;
        Strings proposed;
    };
    // The second row shows the plain defaults of en_IN, en-IN and hi-IN, because French matches
    // neither. In the first row en-GB shares its base language with en-IN, so it replaces that
    // entry and leads the list.
    const std::vector<Case> cases{
        {"en_IN", "en-GB", {"en-GB", "hi-IN"}},
        {"en_IN", "fr-FR", {"en-IN", "hi-IN"}},
        {"fr_CA", "fr-FR", {"fr-FR", "en-CA"}},
        {"de_DE", "de-AT", {"de-AT"}},
        {"ja_JP", "en-US", {"en-US", "ja-JP"}},  // the preferred language goes first
    };
    for (const auto& c : cases) {
        MultilingualManager::setTestingLocaleID(c.locale);
        MultilingualManager::setTestingLanguageID(c.preferred);
        // Passing no list drops the order held by the manager, so each case is proposed afresh
        // from its own locale and language.
        manager->setLanguageOrder(std::nullopt);
        EXPECT_EQ(identifiers(manager->orderedLanguagesForCurrentLocale()), c.proposed) << c.locale;
    }
}

TEST_F(MultilingualManagerTest, LanguageOrderTakesIdentifiersOrDictionariesAndAddsTheWorkingRegion) {
    MultilingualManager::setTestingLocaleID("en_GB");
    // The bare "en" has no region and takes GB from the working locale, giving en-GB. The entry
    // de-AT already has a region and keeps it.
    manager->setLanguageOrder(Array{"en", "de-AT"});
    const Array order = manager->orderedLanguagesForCurrentLocale();
    EXPECT_EQ(identifiers(order), (Strings{"en-GB", "de-AT"}));
    EXPECT_EQ(intl::localizedLabelOf(order[0]), "English");  // the label of what was passed in

    const Array copy = order;
    // An entry returned by the manager goes straight back in as a dictionary, so a pane can hand
    // over the entries it was given without turning them into identifiers.
    manager->setLanguageOrder(Array{copy[1]});
    EXPECT_EQ(identifiers(manager->orderedLanguagesForCurrentLocale()), (Strings{"de-AT"}));
    // An empty list and no list are different answers. The empty list is kept as a choice of no
    // languages; std::nullopt returns to the proposal, which is en-GB alone for en_GB.
    manager->setLanguageOrder(Array{});
    EXPECT_TRUE(manager->orderedLanguagesForCurrentLocale().empty());
    manager->setLanguageOrder(std::nullopt);
    EXPECT_EQ(identifiers(manager->orderedLanguagesForCurrentLocale()), (Strings{"en-GB"}));
}

TEST_F(MultilingualManagerTest, LanguagesAreWrittenForTheMachineAndTheUserAndTheChangeIsPosted) {
    struct Case {
        bool daemonAnswer;
        const char* logged;
    };
    // Both answers run through the same manager, so the recorded calls and notifications are
    // cleared for each pass. The log is not cleared, but the expected lines differ in their last
    // word.
    for (const Case& c : {Case{true, "success"}, Case{false, "failed"}}) {
        neighbours.systemAdministration->calls.clear();
        posted.clear();
        neighbours.systemAdministration->answer = c.daemonAnswer;
        manager->setLanguageOrder(Array{"fr-FR", "en-IN"});
        // A failed machine-wide write is reported; the user's list is written anyway.
        EXPECT_EQ(manager->applyLanguageSettings(), c.daemonAnswer);
        // The fake's line shows <value> in place of the list, so only the domain and the key are
        // checked here. The contents are checked on the user's preferences below.
        EXPECT_EQ(neighbours.systemAdministration->calls.lines(),
                  Strings{"writeMachineDefaults arvenel.global CorvaneLanguages=<value>"});
        const platform::Preferences user(platform::Preferences::kAnyApplication);
        EXPECT_EQ(user.value("CorvaneLanguages"), Value::array({"fr-FR", "en-IN"}));
        // There is exactly one notification per apply, and it is also sent when the daemon has
        // refused the machine-wide write.
        EXPECT_EQ(posted, Strings{"CorvaneLanguagePreferencesChangedNotification"});
        EXPECT_TRUE(log.contains(std::string("Multilingual: CorvaneLanguages = { 'fr-FR', 'en-IN' } (") + c.logged + ")"));
    }
    // The analytics text joins the identifiers of the chosen order with a comma and a space, not
    // the labels.
    EXPECT_EQ(manager->multilingualAnalyticsDictionary().dictionaryValue()->at("selected_languages"), Value("fr-FR, en-IN"));
}

TEST_F(MultilingualManagerTest, ProposingKeyboardsChangesNothingAndApplyingEnablesExactlyTheChosenOnes) {
    // One keyboard outside the French proposal's first place is enabled beforehand, so any change
    // made by merely asking for the proposal would show up.
    ASSERT_TRUE(service->enable("xkb:us"));
    MultilingualManager::setTestingLocaleID("fr_FR");
    MultilingualManager::setTestingLanguageID("fr-FR");
    const auto proposed = manager->inputSourcesForCurrentLocale();
    ASSERT_FALSE(proposed.empty());
    EXPECT_EQ(proposed.front().identifier, "xkb:fr");
    EXPECT_EQ(service->enabledIdentifiers(), Strings{"xkb:us"});  // showing a pane changes nothing

    struct Case {
        Strings chosen;
        bool hotKeyAfter;
    };
    // One keyboard leaves the switching hot key alone; two need it to switch between them, so it
    // is enabled. The second case also shows replacement: xkb:de from the first case must be gone
    // afterwards.
    for (const Case& c : {Case{{"xkb:de"}, false}, Case{{"xkb:fr", "xkb:gb"}, true}}) {
        hotKey = false;
        neighbours.systemAdministration->calls.clear();
        std::vector<InputSource> sources;
        // The result is dereferenced unchecked, so every identifier in the cases must exist in the
        // layouts database.
        for (const auto& identifier : c.chosen) sources.push_back(*service->sourceWithIdentifier(identifier));
        manager->setEnabledInputSources(sources);
        EXPECT_TRUE(manager->applyKeyboardSettings());
        // The comparison includes the order, and the first chosen keyboard becomes the selected
        // one.
        EXPECT_EQ(service->enabledIdentifiers(), c.chosen);
        EXPECT_EQ(service->selectedIdentifier(), c.chosen.front());
        EXPECT_EQ(hotKey, c.hotKeyAfter);
        const auto lines = neighbours.systemAdministration->calls.lines();
        ASSERT_EQ(lines.size(), 1u);
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. The value written after the domain is left open.
        EXPECT_EQ(lines[0].rfind("writeMachineDefaults corvane.Toolvane ", 0), 0u) << lines[0];
    }
    // Without a chosen list the proposal for the locale is applied.
    manager->setEnabledInputSources(std::nullopt);
    manager->applyKeyboardSettings();
    // The whole proposal has replaced xkb:fr and xkb:gb from the last case, in the order in which
    // it was proposed.
    EXPECT_EQ(service->enabledIdentifiers(), names(proposed));
}

TEST_F(MultilingualManagerTest, DictationStartsFromTheStoredOrDefaultLanguagesAndAppliesThePanesList) {
    MultilingualManager::setTestingLocaleID("fr_CA");
    // Nothing is stored yet, so the list comes from the locale: fr_CA gives fr-CA.
    auto defaults = manager->orderedDictationLanguagesForCurrentLocale();
    ASSERT_TRUE(defaults);
    EXPECT_EQ(identifiers(*defaults), Strings{"fr-CA"});

    // A dictionary with the identifier alone is enough here; no label is needed to store the
    // language.
    manager->setPreferredDictationLanguages(Array{Value::dictionary({{"languageIdentifier", "en-GB"}})});
    manager->applyDictationSettings();
    EXPECT_EQ(platform::locale::DictationPreferences::preferredLanguages(), Strings{"en-GB"});

    // With the pane's list dropped, the stored en-GB is used, although the locale fr_CA would give
    // fr-CA as it did above.
    manager->setPreferredDictationLanguages(std::nullopt);
    EXPECT_EQ(identifiers(*manager->orderedDictationLanguagesForCurrentLocale()), Strings{"en-GB"});

    // A language without dictation and nothing stored: no list at all.
    platform::locale::DictationPreferences::setPreferredLanguages({});
    // The held list has to be dropped as well as the stored one, or the manager could answer from
    // it instead of looking at the new locale.
    manager->setPreferredDictationLanguages(std::nullopt);
    MultilingualManager::setTestingLocaleID("is_IS");
    EXPECT_FALSE(manager->orderedDictationLanguagesForCurrentLocale());
    // Applying without a list must cope with the missing value and leave the stored languages
    // empty.
    manager->applyDictationSettings();
    EXPECT_EQ(platform::locale::DictationPreferences::preferredLanguages(), Strings{});
}

TEST_F(MultilingualManagerTest, AnalyticsLeaveOutWhatIsMissingAndCustomisedChangesNothing) {
    const Value empty = manager->multilingualAnalyticsDictionary();
    // The customised flag is present from the start, while the other two keys are absent
    // altogether until there is something to report, not present with an empty text.
    EXPECT_EQ(empty.dictionaryValue()->count("did_customize"), 1u);
    EXPECT_EQ(empty.dictionaryValue()->count("selected_languages"), 0u);
    EXPECT_EQ(empty.dictionaryValue()->count("locale"), 0u);

    manager->setCustomized(true);
    // Once the person has customised, the joint apply succeeds without any write: the languages,
    // keyboards and dictation panes each commit their own part when they are left.
    EXPECT_TRUE(manager->applySettings());
    EXPECT_TRUE(neighbours.systemAdministration->calls.lines().empty());
    EXPECT_EQ(manager->multilingualAnalyticsDictionary().dictionaryValue()->at("did_customize"), Value(true));
}

// The working locale follows the enrollment's language and region when the
// enrollment gives a language and the two form an available locale; the
// enrollment's language is also the preferred language of the proposals.
class MultilingualEnrollmentTest : public MultilingualManagerTest {
protected:
    // The base constructor has already set en_IN as testing locale, which would win over the
    // enrollment, so it is cleared here. The process locale en_US is what remains when the
    // enrollment does not count.
    MultilingualEnrollmentTest() {
        MultilingualManager::setTestingLocaleID(std::nullopt);
        platform::locale::LanguageInfo::setCurrentLocaleIdentifier("en_US");
    }
    ~MultilingualEnrollmentTest() override { platform::locale::LanguageInfo::setCurrentLocaleIdentifier(""); }

    // The answers are changed on the fake that the state object was made with, so the next query
    // sees them without a new manager. std::nullopt stands for a key the enrollment does not give,
    // which differs from an empty text.
    void enroll(std::optional<std::string> language, std::optional<std::string> region) {
        auto& answers = neighbours.cloudConfiguration->answers;
        answers.set("language", std::move(language));
        answers.set("region", std::move(region));
    }
};

TEST_F(MultilingualEnrollmentTest, TheWorkingLocaleTakesTheEnrollmentsLanguageAndRegionWhenTheyFormALocale) {
    using Text = std::optional<std::string>;
    struct Case {
        Text language;
        Text region;
        std::string locale;
        std::string logged;  // empty: nothing about the enrollment
    };
    // A missing part is filled from the process locale en_US. Language de without a region becomes
    // de_US, which is not available and is ignored, while an empty language with GB becomes en_GB.
    // The log names the parts as received, so a missing region appears as (null).
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, "en_US", ""},
        {std::nullopt, "DE", "en_US", ""},  // a region alone changes nothing
        {"fr", "CA", "fr_CA", "MultilingualManager: locale fr_CA from cloud config language fr and region CA"},
        {"de", std::nullopt, "en_US",
         "MultilingualManager: ignoring invalid locale de_US from cloud config language de and region (null)"},
        {"en", "GB", "en_GB", "MultilingualManager: locale en_GB from cloud config language en and region GB"},
        {"", "GB", "en_GB", "MultilingualManager: locale en_GB from cloud config language  and region GB"},
        {"xx", "ZZ", "en_US",
         "MultilingualManager: ignoring invalid locale xx_ZZ from cloud config language xx and region ZZ"},
        {"de/../..", "DE", "en_US",
         "MultilingualManager: ignoring invalid locale de/../.._DE from cloud config language de/../.. and region DE"},
    };
    for (const auto& c : cases) {
        enroll(c.language, c.region);
        // Cleared for each case, so a message from the case before can neither satisfy nor spoil
        // the check.
        log.clear();
        EXPECT_EQ(MultilingualManager::currentLocale(), c.locale) << c.language.value_or("nil");
        const auto texts = log.texts();
        const bool mentioned = std::any_of(texts.begin(), texts.end(),
                                           [](const std::string& t) { return t.find("cloud config") != std::string::npos; });
        if (c.logged.empty())
            EXPECT_FALSE(mentioned) << c.language.value_or("nil");
        else
            EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
    // A testing locale and the debug value still come first.
    MultilingualManager::setTestingLocaleID("ja_JP");
    EXPECT_EQ(MultilingualManager::currentLocale(), "ja_JP");
}

TEST_F(MultilingualEnrollmentTest, TheEnrollmentsLanguageIsThePreferredOneUnlessATestingLanguageIsSet) {
    // The testing locale fixes the defaults at fr-CA and en-CA, so only the preferred language
    // varies in this test.
    MultilingualManager::setTestingLocaleID("fr_CA");
    enroll("fr", std::nullopt);
    // The enrollment's "fr" takes the place of fr-CA as it stands, without a region being added.
    EXPECT_EQ(MultilingualManager::defaultLanguagesForMultilingualSetup(), (Strings{"fr", "en-CA"}));
    MultilingualManager::setTestingLanguageID("fr-FR");
    EXPECT_EQ(MultilingualManager::defaultLanguagesForMultilingualSetup(), (Strings{"fr-FR", "en-CA"}));
    // Without one, or with an empty one, the process's preferred language.
    MultilingualManager::setTestingLanguageID(std::nullopt);
    enroll(std::nullopt, std::nullopt);
    // The process's own result is kept as the yardstick, so that an empty enrollment language can
    // be compared with a missing one.
    const auto fromTheProcess = MultilingualManager::defaultLanguagesForMultilingualSetup();
    EXPECT_NE(fromTheProcess, (Strings{"fr", "en-CA"}));
    enroll("", std::nullopt);
    EXPECT_EQ(MultilingualManager::defaultLanguagesForMultilingualSetup(), fromTheProcess);
}

TEST_F(MultilingualEnrollmentTest, WithoutAConfigurationTheProcessLocaleAndLanguagesAreUsed) {
    enroll("fr", "CA");
    // This establishes that the enrollment is in effect; without it the en_US below could come
    // from a configuration that was never used.
    ASSERT_EQ(MultilingualManager::currentLocale(), "fr_CA");
    // The state object of a run without device management has no configuration.
    testing_support::FakeNeighbours unmanaged = testing_support::FakeNeighbours::all();
    unmanaged.cloudConfiguration = nullptr;
    auto unmanagedState = unmanaged.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    // Building a manager is the step under test: it replaces the configuration behind the static
    // functions with the one of its own state, here none. The fixture's manager still exists but
    // no longer decides the locale.
    MultilingualManager withoutConfiguration(*unmanagedState, MultilingualSystem{});
    EXPECT_EQ(MultilingualManager::currentLocale(), "en_US");
    // A configuration that is gone counts as absent too.
    MultilingualManager::setCloudConfigurationManager(neighbours.cloudConfiguration);
    ASSERT_EQ(MultilingualManager::currentLocale(), "fr_CA");
    {
        auto gone = std::make_shared<fakes::FakeCloudConfigurationManager>();
        gone->answers.set("language", std::optional<std::string>("de"));
        // The test's own ownership of this configuration ends with the block, before the locale is
        // asked for.
        MultilingualManager::setCloudConfigurationManager(gone);
    }
    EXPECT_EQ(MultilingualManager::currentLocale(), "en_US");
}

TEST(QVKeyboardTest, RecordsKeepTheirBundleAndNeedNoIcon) {
    const InputSourceService service;
    const auto layout = *service.sourceWithIdentifier("xkb:fr");
    const QVKeyboard record = QVKeyboard::keyboardWithInputSource(layout);
    EXPECT_EQ(record, record);
    EXPECT_EQ(record.inputRef(), "xkb:fr");  // no icon, still enabled and selected by its reference
    // A missing icon leaves its key out of the record instead of storing an empty value.
    EXPECT_EQ(record.keyboardInfo().count("Icon"), 0u);
    EXPECT_NE(record, QVKeyboard::keyboardWithInputSource(*service.sourceWithIdentifier("xkb:de")));

    const auto mode = service.sourceWithIdentifier("corvane.inputmethod.SCIM.ITABC");
    ASSERT_TRUE(mode);
    // For an input mode the bundle is the identifier without its last part:
    // corvane.inputmethod.SCIM.ITABC belongs to corvane.inputmethod.SCIM.
    EXPECT_EQ(QVKeyboard::keyboardWithInputSource(*mode).bundleID(), "corvane.inputmethod.SCIM");
    EXPECT_EQ(QVKeyboard::keyboardWithInputSource(*mode).resID(), 0);
    // Without a script and a bundle a record equals nothing, itself included.
    const QVKeyboard empty;
    EXPECT_FALSE(empty.isEqual(empty));
}

}  // namespace
