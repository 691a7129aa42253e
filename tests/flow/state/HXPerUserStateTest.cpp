/*
 * Checks how the per-user setup record passes between memory, its dictionary form and the stored
 * preferences file. One helper fills a record completely and another parses the file on disk, so a
 * test can compare what was set, what was stored and what is read back. The dictionary loader and
 * the preferences loader treat missing values differently, and separate tests fix each behaviour.
 * The last test covers the single record shared by the process, whose starting content depends on
 * the user id in the environment and which is reset after each change of that id.
 */
#include "StateTestSupport.h"
#include "flow/state/HXPerUserState.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using platform::Value;

// These keys appear in the dictionary form but must not reach the stored file. The list is used
// twice: to check that each key is missing on disk, and to take them out of the expected value
// before comparing a reloaded record. Two other skip flags, for first login optimization and
// express settings updating, are not listed because they are stored.
const std::set<std::string> kTransientKeys{"SkipTempra",         "SkipAccessibility",     "SkipAppearance",
                                           "SkipExpressLanguage", "SkipPreferredLanguage", "SkipSpokenLanguage",
                                           "SkipKeyboards"};

// A record with every exchanged field set to something other than its default.
void fillEveryField(HXPerUserState& r) {
    // One call fills two keys, the version and the build, which matters when the filled fields are
    // added up to reach 50.
    r.setPreviousSystemVersion("14.5", "23F79");
    r.setLastSeenDrummetBuildVersion("24A1");
    r.setIsInitialAccountOnKivo(true);
    r.setInitialSetupBuildVersion("22A380");
    r.setInitialSetupProductVersion("13.0");
    r.setInitialAccountSetupDate(platform::Date::fromUnixSeconds(1700000000));
    // The loop variable's type is deduced from the braced list, so every setter in it must have
    // the same signature. A setter taking anything but a flag needs its own line.
    for (auto setter : {&HXPerUserState::setDidSeeCloudSetup, &HXPerUserState::setDidSeeGlimberSetup,
                        &HXPerUserState::setDidSeeAccessibility, &HXPerUserState::setDidSeeWareport,
                        &HXPerUserState::setDidSeeCorvanePaySetup, &HXPerUserState::setDidSeeMurrinSetup,
                        &HXPerUserState::setDidSeePrivacy, &HXPerUserState::setDidSeeTempra,
                        &HXPerUserState::setSkipTempra, &HXPerUserState::setSkipAccessibility,
                        &HXPerUserState::setDidSeeAppearance, &HXPerUserState::setDidSeeTetherlock,
                        &HXPerUserState::setSkipAppearance, &HXPerUserState::setSkipExpressLanguage,
                        &HXPerUserState::setSkipPreferredLanguage, &HXPerUserState::setSkipSpokenLanguage,
                        &HXPerUserState::setSkipKeyboards, &HXPerUserState::setDidSeeSyncSetup,
                        &HXPerUserState::setDidSeeSyncSetup2, &HXPerUserState::setDidSeeCirrantLoginForStorageServices,
                        &HXPerUserState::setSkipFirstLoginOptimization, &HXPerUserState::setSkipExpressSettingsUpdating,
                        &HXPerUserState::setDidSeeTermsOfAddress, &HXPerUserState::setDidSeeBastilMode,
                        &HXPerUserState::setMiniDrummetLaunchedPostMigration,
                        &HXPerUserState::setMiniDrummetShouldLaunchToResumeSetup}) {
        (r.*setter)(true);
    }
    // Each string gets a different value, so two keys swapped in the mapping would show up. The
    // value follows from the position in the list: the sixth setter gets 15.5 and the twelfth
    // 15.11. Inserting a setter earlier shifts these, and the round-trip test expects both
    // literally.
    int n = 0;
    for (auto setter : {&HXPerUserState::setLastPrivacyBundleVersion, &HXPerUserState::setLastSeenCloudProductVersion,
                        &HXPerUserState::setLastSeenDiagnosticsProductVersion,
                        &HXPerUserState::setLastSeenMurrinProductVersion,
                        &HXPerUserState::setLastSeenIntelligenceProductVersion,
                        &HXPerUserState::setLastSeenNewFeaturesProductVersion,
                        &HXPerUserState::setLastSeenAgeRangeSelectionProductVersion,
                        &HXPerUserState::setLastSeenSyncProductVersion,
                        &HXPerUserState::setLastSeenStorageServicesProductVersion,
                        &HXPerUserState::setLastLaunchedMiniDrummetForStorageServicesVersion,
                        &HXPerUserState::setLastSeenFDERecoveryFlow, &HXPerUserState::setFDEEscrowType,
                        &HXPerUserState::setLastPreLoginTasksPerformedBuild,
                        &HXPerUserState::setLastPreLoginTasksPerformedVersion}) {
        (r.*setter)("15." + std::to_string(n++));
    }
    r.setFDEUpsellStorageLogicalVolumeUUIDs(platform::Array{Value("A-1"), Value("B-2")});
    r.setMiniDrummetLaunchReason(15);
    r.setMiniDrummetSetupValues(platform::Dictionary{{"Express", Value(true)}});
}

// Parses the file itself instead of asking the preferences layer, so the tests see what really
// reached the disk. The path has to match the home folder of the test user. The result can be
// empty, so callers check it before looking up keys.
std::optional<Value> storedDomain(const testing_support::TempRoot& root) {
    return platform::plist::parse(root.read("/home/tester/.config/arvenel/preferences/corvane.Arvenel.plist"));
}

class PerUserStateTest : public StateTest {};

// Strings, dates, collections and the other flags stay out of the dictionary until they are set.
// These three are written even when they are 0 or false, so a reader of the dictionary can count
// on finding them.
TEST_F(PerUserStateTest, AnEmptyRecordCarriesOnlyTheThreeAlwaysKeys) {
    HXPerUserState record;
    EXPECT_EQ(record.dictionaryRepresentation(),
              Value::dictionary({{"MiniDrummetLaunchReason", 0},
                                 {"MiniDrummetLaunchedPostMigration", false},
                                 {"MiniDrummetShouldLaunchToResumeSetup", false}}));
}

TEST_F(PerUserStateTest, EveryFieldRoundTripsThroughTheDictionaryForm) {
    HXPerUserState record;
    fillEveryField(record);
    const Value dictionary = record.dictionaryRepresentation();
    // Two keys come from the system version call, 5 from the other single setters before the
    // loops, 26 from the flags, 14 from the numbered strings and 3 from the last lines of the
    // helper, which makes 50. A new exchanged field must be added to the helper and to this
    // number.
    ASSERT_EQ(dictionary.size(), 50u);
    // The dictionary key does not always follow the setter's name. This one is filled by
    // setLastSeenNewFeaturesProductVersion, and the three lookups below also use keys that differ
    // from their setters, so the literal keys are checked here.
    EXPECT_EQ(*dictionary.find("DidSeeNewFeaturesProductVersion"), Value("15.5"));
    EXPECT_EQ(*dictionary.find("DidSeeAppearanceSetup"), Value(true));
    EXPECT_EQ(*dictionary.find("selectedFDEEscrowType"), Value("15.11"));
    EXPECT_EQ(*dictionary.find("FDELGVOLUUIDs"), Value::array({"A-1", "B-2"}));
    EXPECT_EQ(*dictionary.find("MiniDrummetLaunchReason"), Value(15));
    HXPerUserState copy(dictionary);
    // Comparing whole dictionaries covers all 50 keys at once, including those not looked up by
    // name above.
    EXPECT_EQ(copy.dictionaryRepresentation(), dictionary);
}

// Loading from a dictionary merges: a key that is missing leaves the field alone. An unset flag is
// left out of the dictionary, so a false value in one record cannot turn off a true one in another
// by this route.
TEST_F(PerUserStateTest, LoadingNeverClearsAField) {
    HXPerUserState record;
    record.setDidSeeMurrinSetup(true);
    record.setLastSeenMurrinProductVersion("15.0");
    HXPerUserState other;
    const Value dictionary = other.dictionaryRepresentation();
    EXPECT_EQ(dictionary.find("DidSeeMurrinSetup"), nullptr);
    record.loadFromDictionary(dictionary);
    record.loadFromDictionary(std::nullopt);
    EXPECT_TRUE(record.didSeeMurrinSetup());
    EXPECT_EQ(record.lastSeenMurrinProductVersion(), "15.0");
    // A value of the wrong type leaves the field as it was; flags take their truth value.
    record.loadFromDictionary(Value::dictionary({{"LastSeenMurrinProductVersion", 16}, {"DidSeePrivacy", 1}}));
    // The number 16 is not converted to a string, so 15.0 stays. The number 1 given for a flag
    // does count as true.
    EXPECT_EQ(record.lastSeenMurrinProductVersion(), "15.0");
    EXPECT_TRUE(record.didSeePrivacy());
}

TEST_F(PerUserStateTest, TheStoredFormIsAStandardXmlPropertyListOfFortyThreeKeys) {
    HXPerUserState record;
    fillEveryField(record);
    ASSERT_TRUE(record.writeToDefaults());
    EXPECT_TRUE(logged("Writing per-user state"));
    const std::string text = root.read("/home/tester/.config/arvenel/preferences/corvane.Arvenel.plist");
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_NE(text.find("<plist version=\"1.0\">"), std::string::npos);
    EXPECT_NE(text.find("<key>InitialAccountSetupDate</key>\n\t<date>2023-11-14T22:13:20Z</date>"), std::string::npos)
        << text;
    const auto stored = storedDomain(root);
    ASSERT_TRUE(stored && stored->isDictionary());
    // Of the 50 filled keys the 7 transient ones are dropped, which leaves 43.
    EXPECT_EQ(stored->size(), 43u);
    for (const auto& key : kTransientKeys) EXPECT_EQ(stored->find(key), nullptr) << key;

    // The process state is reset and the home folder is set again before reading, and the values
    // go into a new record. What is compared below has therefore come back through the preferences
    // layer, not from the record that was written.
    platform::Preferences::resetProcessState();
    platform::Preferences::setCurrentUserHome("/home/tester");
    HXPerUserState loaded;
    loaded.loadFromUserDefaults();
    Value expected = record.dictionaryRepresentation();
    for (const auto& key : kTransientKeys) expected.erase(key);
    EXPECT_EQ(loaded.dictionaryRepresentation(), expected);
}

// Fields without a value are skipped when writing, so an older stored string survives. Flags and
// the launch reason always have a value, so an untouched record overwrites them: true becomes
// false and 12 becomes 0. Writing a record that was not loaded first can therefore lose stored
// flags.
TEST_F(PerUserStateTest, WritingKeepsStoredValuesOfAbsentFieldsAndStoresFalseAndZero) {
    {
        HXPerUserState first;
        first.setLastSeenMurrinProductVersion("14.0");
        first.setDidSeePrivacy(true);
        first.setMiniDrummetLaunchReason(12);
        ASSERT_TRUE(first.writeToDefaults());
    }
    HXPerUserState second;
    ASSERT_TRUE(second.writeToDefaults());
    const auto stored = storedDomain(root);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored->find("LastSeenMurrinProductVersion"), Value("14.0"));
    EXPECT_EQ(*stored->find("DidSeePrivacy"), Value(false));
    EXPECT_EQ(*stored->find("MiniDrummetLaunchReason"), Value(0));
}

// Unlike loading from a dictionary, loading from the preferences replaces fields even when nothing
// usable is stored. The string YES is not taken as true for a flag, and the number 14 is not taken
// as a version string.
TEST_F(PerUserStateTest, StoredValuesOfAnotherTypeReadAsAbsent) {
    root.write("/home/tester/.config/arvenel/preferences/corvane.Arvenel.plist",
               platform::plist::serialize(Value::dictionary({{"InitialAccountSetupDate", "yesterday"},
                                                             {"DidSeePrivacy", "YES"},
                                                             {"PreviousSystemVersion", 14},
                                                             {"MiniDrummetLaunchReason", 5},
                                                             {"DidSeeTempra", true}})));
    HXPerUserState record;
    // The field starts with a date, so the check below shows that the load cleared it and not
    // merely that it was never set.
    record.setInitialAccountSetupDate(platform::Date());
    record.loadFromUserDefaults();
    EXPECT_FALSE(record.initialAccountSetupDate());
    EXPECT_FALSE(record.didSeePrivacy());
    EXPECT_FALSE(record.previousSystemVersion());
    EXPECT_EQ(record.miniDrummetLaunchReason(), 5u);
    EXPECT_TRUE(record.didSeeTempra());
    // The static readers apply the same type rules without a record: the text date reads as
    // absent, YES as false, and the number 5 comes back as a value.
    EXPECT_FALSE(HXPerUserState::_dateForKey("InitialAccountSetupDate"));
    EXPECT_FALSE(HXPerUserState::_boolForKey("DidSeePrivacy"));
    EXPECT_TRUE(HXPerUserState::_boolForKey("DidSeeTempra"));
    EXPECT_EQ(HXPerUserState::_numberForKey("MiniDrummetLaunchReason"), Value(5));
}

// An account counts as new when the previous version is absent, empty, 0 or begins with 0 and a
// dot. The case 01 also begins with a zero but is not new, so testing the first character alone
// would be wrong.
TEST_F(PerUserStateTest, NewUserAccount) {
    const std::vector<std::pair<std::optional<std::string>, bool>> table{
        {std::nullopt, true}, {"", true}, {"0", true}, {"0.1", true}, {"10.15", false}, {"15.0", false}, {"01", false},
    };
    for (const auto& [previous, isNew] : table) {
        HXPerUserState record;
        record.setPreviousSystemVersion(previous, std::nullopt);
        EXPECT_EQ(record.isNewUserAccount(), isNew) << previous.value_or("<absent>");
    }
}

TEST_F(PerUserStateTest, InitialAccountInformationIsRecordedOnce) {
    setSystemVersion("15.1", "24B83");
    HXPerUserState record;
    record.createSetupInformationForInitialAccount(true);
    EXPECT_EQ(record.initialSetupProductVersion(), "15.1");
    EXPECT_EQ(record.initialSetupBuildVersion(), "24B83");
    EXPECT_TRUE(record.isInitialAccountOnKivo());
    ASSERT_TRUE(record.initialAccountSetupDate());
    // Only the beginning of the message is compared, because the date at its end changes with each
    // run.
    EXPECT_TRUE(loggedStartingWith("DEBUG: product version - 15.1\nbuild version - 24B83\ninitial account - 1\nsetup date - "));
    const auto date = record.initialAccountSetupDate();

    // The system version changes between the two calls. If the second call recorded anything, the
    // record would show 16.0 and the account flag would turn false. The last line of the test
    // confirms that the new version was really in effect.
    setSystemVersion("16.0", "25A1");
    record.createSetupInformationForInitialAccount(false);
    EXPECT_TRUE(logged("Account has been previously set up, not recording initial setup data"));
    EXPECT_EQ(record.initialSetupProductVersion(), "15.1");
    EXPECT_TRUE(record.isInitialAccountOnKivo());
    EXPECT_EQ(record.initialAccountSetupDate(), date);
    EXPECT_EQ(HXPerUserState::currentSystemProductVersion(), "16.0");
}

// Cleared strings become empty, not absent, and the date becomes a default date, while the setup
// values do become absent. The difference matters because writing leaves the stored value in place
// for an absent field.
TEST_F(PerUserStateTest, ClearingResetsTheListedFieldsOnly) {
    HXPerUserState record;
    fillEveryField(record);
    record._clearPreferences();
    EXPECT_EQ(record.previousSystemVersion(), "");
    EXPECT_EQ(record.lastSeenAgeRangeSelectionProductVersion(), "");
    EXPECT_EQ(record.initialAccountSetupDate(), platform::Date());
    EXPECT_EQ(record.FDEUpsellStorageLogicalVolumeUUIDs(), platform::Array{});
    EXPECT_EQ(record.miniDrummetLaunchReason(), 0u);
    EXPECT_FALSE(record.miniDrummetSetupValues());
    EXPECT_FALSE(record.didSeeAccessibility());
    EXPECT_FALSE(record.miniDrummetShouldLaunchToResumeSetup());
    // Kept.
    EXPECT_TRUE(record.didSeeGlimberSetup());
    EXPECT_TRUE(record.didSeeTempra());
    EXPECT_TRUE(record.skipKeyboards());
}

TEST_F(PerUserStateTest, TheProcessRecordStartsEmptyForTheSetupUserAndLoadedForAUser) {
    {
        HXPerUserState stored;
        stored.setDidSeePrivacy(true);
        ASSERT_TRUE(stored.writeToDefaults());
    }
    ::setenv("ARVENEL_UID", "248", 1);
    // The process keeps one record, so it is reset after the id changes to have the next access
    // build it again. With id 248 the stored flag is ignored, with 501 it is loaded.
    HXPerUserState::resetCurrentPerUserStateForTesting();
    EXPECT_FALSE(HXPerUserState::currentPerUserState().didSeePrivacy());
    ::setenv("ARVENEL_UID", "501", 1);
    HXPerUserState::resetCurrentPerUserStateForTesting();
    EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeePrivacy());
    EXPECT_EQ(&HXPerUserState::currentPerUserState(), &HXPerUserState::currentPerUserState());
    ::unsetenv("ARVENEL_UID");
}

}  // namespace
