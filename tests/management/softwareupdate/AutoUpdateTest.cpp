// The automatic-updates offer and the update-complete pane: what each
// button hands the update manager and analytics, when the items run, and
// the two wordings.

#include "flow/state/HXPerUserState.h"
#include "management/softwareupdate/SoftwareUpdateManager.h"
#include "management/softwareupdate/autoupdate/AutoUpdateFlowItem.h"
#include "management/softwareupdate/autoupdate/AutoUpdateViewController.h"
#include "management/softwareupdate/autoupdate/SoftwareUpdateCompleteViewController.h"
#include "management/softwareupdate/autoupdate/UpdateCompleteFlowItem.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeExpressSetupManager.h"
#include "support/fakes/FakeMDMSkipKeyManager.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

namespace {

using Nav = PelwickWindowControllerNavigationType;
using Action = PelwickWindowControllerFlowCompletionAction;

// Tests the automatic-update offer against a SoftwareUpdateManager, with express setup, skip keys,
// user agent and analytics faked. item() builds a new flow item for each use, so what one item
// records reaches the next through the shared manager. Tests call flowItemCompleted or needsToRun
// and then read the manager's flags or the recorded analytics calls. The string table and the
// default express collector are process-wide, so the constructor sets them and the destructor
// resets them.
class AutoUpdateTest : public ::testing::Test {
protected:
    AutoUpdateTest() {
        platform::StringTable::setResourceRoot(ARVENEL_SOURCE_DIR "/resources");
        platform::StringTable::clearCache();
        // Members are initialised before the constructor body runs, so express and analytics,
        // declared further down, already exist here.
        express->expressFeatures.insert(ExpressSetupFeature::AutoUpdate);
        // The express difference goes to the process's collector.
        HXFlowItem::setDefaultExpressAnalyticsManager(analytics);
    }
    ~AutoUpdateTest() override {
        // Left set, the process-wide collector could still send a later test's calls to this
        // fixture's fake.
        HXFlowItem::setDefaultExpressAnalyticsManager(nullptr);
        platform::StringTable::clearCache();
    }

    // The account is a parameter because it picks the wording. The manager, express and analytics
    // objects are the fixture's own, while the skip-key and user-agent fakes are new for each
    // item.
    std::shared_ptr<AutoUpdateFlowItem> item(HXPerUserState& perUser) {
        return std::make_shared<AutoUpdateFlowItem>(manager, express, std::make_shared<fakes::FakeMDMSkipKeyManager>(),
                                                    std::make_shared<fakes::FakeUserAgent>(), perUser, analytics);
    }
    // An item that does not reply leaves the optional empty, which equals neither true nor false,
    // so silence is not mistaken for a no. The reply writes to a local, so it has to arrive before
    // needsToRun returns.
    static std::optional<bool> runs(HXFlowItem& item) {
        std::optional<bool> answer;
        item.needsToRun([&](bool runs) { answer = runs; });
        return answer;
    }

    std::shared_ptr<SoftwareUpdateManager> manager = SoftwareUpdateManager::make({});
    std::shared_ptr<fakes::FakeExpressSetupManager> express = std::make_shared<fakes::FakeExpressSetupManager>();
    std::shared_ptr<fakes::FakeAnalyticsManager> analytics = std::make_shared<fakes::FakeAnalyticsManager>();
    // An empty dictionary holds no previous system version, which makes this a new account. Tests
    // that need an existing user call setPreviousSystemVersion on a state of their own.
    HXPerUserState newAccount{platform::Value::dictionary()};
};

// Each button: the two choices handed to the manager, the seen flag, the
// opt-in and the express difference, and exactly one reply.
TEST_F(AutoUpdateTest, EachButtonHandsItsChoicesToTheManager) {
    struct Case {
        Nav navigation;
        bool install, background, seen;
        // Null where no opt-in is expected. It also decides the express difference, so both counts
        // are 1 or both are 0.
        const char* optIn;
        Action action;
    };
    // Each row starts from install on and background off. Alternate therefore has to change both,
    // Next only the background choice, and Back only the install choice.
    const Case cases[] = {
        {Nav::Next, true, true, true, "optedInToFeature 1 AutoUpdate", Action::Forward},
        {Nav::Alternate, false, true, true, "optedInToFeature 0 AutoUpdate", Action::Forward},
        {Nav::Cancel, true, false, true, nullptr, Action::Forward},
        {Nav::Back, false, false, false, nullptr, Action::Back},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.navigation));
        // Cancel changes nothing: start from "install on, download off".
        manager->setAutomaticallyInstallKivoraUpdates(true);
        manager->setDownloadUpdatesInBackground(false);
        // Starts as the opposite of the expected value, so the check below passes only if the item
        // wrote the flag. For Back it starts true and has to be cleared.
        manager->setDidSeeAutoUpdatePrompt(!c.seen);
        // The analytics fake is shared by the rows; without this, Alternate would count Next's
        // opt-in as well and find two.
        analytics->calls.clear();
        int replies = 0;
        item(newAccount)->flowItemCompleted(c.navigation, [&](Action action) {
            ++replies;
            EXPECT_EQ(action, c.action);
        });
        // The expectation inside the callback is not evaluated if no reply comes, so the count is
        // what proves that one came.
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(manager->automaticallyInstallKivoraUpdates(), c.install);
        EXPECT_EQ(manager->downloadUpdatesInBackground(), c.background);
        EXPECT_EQ(manager->didSeeAutoUpdatePrompt(), c.seen);
        EXPECT_EQ(analytics->calls.countOperation("optedInToFeature"), c.optIn ? 1u : 0u);
        if (c.optIn) {
            EXPECT_TRUE(analytics->calls.contains(c.optIn));
        }
        EXPECT_EQ(analytics->calls.countOperation("settingDiffersForFeature"), c.optIn ? 1u : 0u);
    }
}

// Once the offer was left forward, neither place nor the update-complete
// pane runs; a new account never sees the update-complete pane.
TEST_F(AutoUpdateTest, TheSeenOfferKeepsTheOtherPlacesAway) {
    HXPerUserState existing{platform::Value::dictionary()};
    existing.setPreviousSystemVersion("15.0", "24A335");
    ASSERT_FALSE(existing.isNewUserAccount());
    // Both items are built before the flag changes and one is asked again afterwards, so the
    // answer has to come from the manager at each call.
    UpdateCompleteFlowItem complete(existing, manager);
    UpdateCompleteFlowItem completeForNew(newAccount, manager);

    manager->setDidSeeAutoUpdatePrompt(false);
    EXPECT_EQ(runs(complete), true);
    EXPECT_EQ(runs(completeForNew), false);

    item(existing)->flowItemCompleted(Nav::Next, [](Action) {});
    // A new item has to see the flag that another item wrote, which shows that the record lives in
    // the manager.
    EXPECT_EQ(runs(*item(existing)), false);
    EXPECT_EQ(runs(complete), false);

    item(existing)->flowItemCompleted(Nav::Back, [](Action) {});
    EXPECT_EQ(runs(complete), true) << "Back clears the record";
}

// A new account reads the plain offer, an existing user the post-update
// wording with the system's name; the update-complete pane says it is installed.
TEST_F(AutoUpdateTest, TheWordingsFollowTheAccount) {
    HXPerUserState existing{platform::Value::dictionary()};
    existing.setPreviousSystemVersion("15.0", "24A335");
    auto plain = std::dynamic_pointer_cast<AutoUpdateViewController>(item(newAccount)->viewController());
    auto post = std::dynamic_pointer_cast<AutoUpdateViewController>(item(existing)->viewController());
    // A view controller of another type gives a null pointer from the cast, so this has to stop
    // the test before the pointers are used.
    ASSERT_TRUE(plain && post);
    EXPECT_FALSE(plain->postUpdateVariant());
    EXPECT_TRUE(post->postUpdateVariant());
    EXPECT_EQ(plain->identifier(), "AutoUpdate");
    EXPECT_EQ(plain->templateView()->title.get(), "Keep Your Computer Up to Date");
    EXPECT_EQ(post->templateView()->title.get(), "Your Computer Is Up to Date");
    EXPECT_NE(post->templateView()->bodyText.get().find("Kivora Ostrel"), std::string::npos);

    SoftwareUpdateCompleteViewController complete;
    EXPECT_EQ(complete.identifier(), "Update Complete");
    EXPECT_EQ(complete.templateView()->title.get(), "Your Computer Is Up to Date");
    EXPECT_EQ(complete.templateView()->bodyText.get(), "Kivora Ostrel is installed on this computer.");
}

}  // namespace
