// The accessibility item without a window: the nearby device's settings are
// restored before the pane is considered (once per run, so a person's own
// changes on the pane survive a second forward pass), and each way of
// leaving sets, clears or keeps the seen mark.

#include "intl/accessibility/AccessibilityFlowItem.h"

#include "../IntlTestSupport.h"
#include "platform/foundation/PropertyList.h"
#include "support/fakes/FakeProximitySetupManager.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::Preferences;
using platform::Value;
using Navigation = PelwickWindowControllerNavigationType;
using Action = PelwickWindowControllerFlowCompletionAction;

// The device's settings travel as bytes: the property list is written as XML text and copied into
// the blob. The outer keys are preference domains, the inner ones the settings to restore.
platform::Data blobOf(const Value& settings) {
    const std::string xml = platform::plist::serialize(settings);
    return platform::Data(xml.begin(), xml.end());
}

class AccessibilityItemTest : public ::testing::Test {
protected:
    // The answer is read as soon as the call returns, so only a reply given during the call
    // counts, and no reply reads as false.
    static bool needsToRun(HXFlowItem& item) {
        std::optional<bool> answer;
        item.needsToRun([&](bool runs) { answer = runs; });
        return answer.value_or(false);
    }
    // Empty when no value is stored, which the tests keep apart from a stored false.
    static std::optional<bool> zoom() { return Preferences("corvane.universalaccess").boolValue("zoomEnabled"); }
    HXPerUserState& record() { return HXPerUserState::currentPerUserState(); }

    // Declared first, so the preferences and the per-user record are reset before the other
    // members are made, and cleaned up after they are gone.
    intl_testing::Machine machine;
    std::shared_ptr<fakes::FakeProximitySetupManager> proximity = std::make_shared<fakes::FakeProximitySetupManager>();
};

TEST_F(AccessibilityItemTest, TheNearbyDevicesSettingsAreRestoredEvenWhenThePaneIsSkipped) {
    proximity->sentAccessibilitySettings = blobOf(Value::dictionary(
        {{"corvane.universalaccess", Value::dictionary({{"zoomEnabled", true}})}}));
    // With the mark already set the item declines to run, so a true zoom value below can only come
    // from a restore that does not depend on the pane being shown.
    record().setDidSeeAccessibility(true);
    AccessibilityFlowItem item(record(), proximity);
    EXPECT_FALSE(needsToRun(item));
    EXPECT_EQ(zoom(), true);
}

TEST_F(AccessibilityItemTest, ASecondForwardPassKeepsWhatThePersonChangedSince) {
    proximity->sentAccessibilitySettings = blobOf(Value::dictionary(
        {{"corvane.universalaccess", Value::dictionary({{"zoomEnabled", true}})}}));
    AccessibilityFlowItem item(record(), proximity);
    EXPECT_TRUE(needsToRun(item));
    // Proves the first pass did restore; without that, the false at the end would say nothing
    // about the second pass.
    ASSERT_EQ(zoom(), true);
    // The opposite of the blob's true, so a second restore would turn it back and fail the last
    // check.
    Preferences("corvane.universalaccess").set("zoomEnabled", false);
    EXPECT_TRUE(needsToRun(item));
    EXPECT_EQ(zoom(), false);
}

TEST_F(AccessibilityItemTest, WithoutANearbyDeviceOrBlobNothingIsRestoredAndThePaneRuns) {
    // Two ways to have nothing to restore: no manager at all, and a manager whose settings were
    // left unset.
    for (auto manager : {std::shared_ptr<fakes::FakeProximitySetupManager>(), proximity}) {
        AccessibilityFlowItem item(record(), manager);
        EXPECT_TRUE(needsToRun(item));
        EXPECT_EQ(zoom(), std::nullopt);
    }
}

TEST_F(AccessibilityItemTest, LeavingSetsClearsOrKeepsTheSeenMark) {
    struct Case {
        Navigation navigation;
        bool before;
        bool after;
        Action action;
    };
    // Next starts unseen and Back starts seen, so the change shows. Alternate and Cancel run from
    // both values, since one start could not tell keeping the mark from setting or clearing it.
    // Only Back answers with the Back action.
    const Case cases[] = {
        {Navigation::Next, false, true, Action::Forward},     {Navigation::Back, true, false, Action::Back},
        {Navigation::Alternate, false, false, Action::Forward}, {Navigation::Alternate, true, true, Action::Forward},
        {Navigation::Cancel, false, false, Action::Forward},  {Navigation::Cancel, true, true, Action::Forward},
    };
    AccessibilityFlowItem item(record(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.navigation));
        // One item and one record serve all rows, so each row writes its own starting mark and
        // does not depend on the row before.
        record().setDidSeeAccessibility(c.before);
        // Counted apart from the action, because a second reply would merely overwrite the first
        // and go unnoticed.
        int replies = 0;
        std::optional<Action> action;
        item.flowItemCompleted(c.navigation, [&](Action a) {
            ++replies;
            action = a;
        });
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(record().didSeeAccessibility(), c.after);
        // Not seen: offered again the next time the flow reaches the kind.
        EXPECT_EQ(needsToRun(item), !c.after);
    }
}

}  // namespace
