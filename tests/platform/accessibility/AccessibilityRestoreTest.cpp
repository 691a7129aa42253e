// Settings sent by a nearby device are checked before they are applied: the
// size, the shape, and each setting against the carry-over list and its type.

#include "platform/accessibility/AccessibilityCarryOver.h"
#include "platform/accessibility/AccessibilitySettingsRestore.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

namespace {

using platform::Preferences;
using platform::Value;
using platform::accessibility::AccessibilityCarryOver;
using platform::accessibility::AccessibilitySettingsRestore;

platform::Data bytes(const std::string& text) { return platform::Data(text.begin(), text.end()); }
// Gives the serialized property list as raw bytes, the form in which restoreForSetup takes the
// settings.
platform::Data blobOf(const Value& value) { return bytes(platform::plist::serialize(value)); }

// Preferences state belongs to the process, so it is reset before and after each test. The root is
// a member: it exists before the constructor's body runs and is removed only after the
// destructor's body, so both resets happen while it is in place.
class AccessibilityRestoreTest : public ::testing::Test {
protected:
    AccessibilityRestoreTest() {
        Preferences::resetProcessState();
        Preferences::setCurrentUserHome("/home/tester");
    }
    ~AccessibilityRestoreTest() override { Preferences::resetProcessState(); }
    testing_support::TempRoot root;
};

TEST_F(AccessibilityRestoreTest, OnlySettingsOfTheListWithTheirTypeAreApplied) {
    const Value sent = Value::dictionary({
        {"corvane.universalaccess", Value::dictionary({{"zoomEnabled", true},
                                                       {"reduceMotion", "yes"},          // wrong type
                                                       {"mouseDriverCursorSize", 4.0}})},  // not on the list
        {"arvenel.global", Value::dictionary({{"InterfaceStyle", "Dark"}, {"AppleLocale", "xx"}})},
        {"corvane.loginwindow", Value::dictionary({{"autoLoginUser", "root"}})},  // not on the list
        {"corvane.universalaccess.extra", 3},                                     // not a dictionary
    });
    const auto result = AccessibilitySettingsRestore::restoreForSetup(blobOf(sent));
    // Accepted speaks of the blob as a whole; it stays true although single settings in it are
    // refused.
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.applied, 2u);
    // The two applied are zoomEnabled and InterfaceStyle. The five refused are reduceMotion,
    // mouseDriverCursorSize, AppleLocale, the loginwindow entry and the domain whose value is a
    // number: a domain that is not a dictionary counts as one refusal.
    EXPECT_EQ(result.refused, 5u);
    EXPECT_EQ(AccessibilityCarryOver::carriedValues(),
              Value::dictionary({{"corvane.universalaccess", Value::dictionary({{"zoomEnabled", true}})},
                                 {"arvenel.global", Value::dictionary({{"InterfaceStyle", "Dark"}})}}));
    // Two of the refused keys are also read straight from their own domains, so the proof does not
    // rest on carriedValues alone.
    EXPECT_FALSE(Preferences("corvane.loginwindow").value("autoLoginUser"));
    EXPECT_FALSE(Preferences("arvenel.global").value("AppleLocale"));
}

TEST_F(AccessibilityRestoreTest, ABlobThatIsTooLargeOrNotADictionaryIsRefusedWhole) {
    // A well-formed dictionary with a setting that would be applied in a smaller blob. Only the
    // 70000 characters of padding make it too large, so this case tests the size check and not the
    // parser.
    std::string large = platform::plist::serialize(Value::dictionary(
        {{"corvane.universalaccess", Value::dictionary({{"zoomEnabled", true}, {"pad", std::string(70000, 'a')}})}}));
    const platform::Data cases[] = {
        bytes(large),
        bytes("not a property list"),
        blobOf(Value::array({true})),
        blobOf(Value("zoomEnabled")),
        {},
    };
    for (const auto& blob : cases) {
        const auto result = AccessibilitySettingsRestore::restoreForSetup(blob);
        EXPECT_FALSE(result.accepted);
        EXPECT_EQ(result.applied, 0u);
    }
    // One check after the loop is enough, since anything a blob had applied would still be there.
    // It also shows that zoomEnabled from the large blob was not applied before the refusal.
    EXPECT_EQ(AccessibilityCarryOver::carriedValues(), Value::dictionary());
}

}  // namespace
