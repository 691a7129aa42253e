// The Express pane and its flow item, headless in the setup window: the rows
// it lists with their states, what Continue, Customize Settings and Back
// record, Learn More's identifiers, and card art arriving late.

#include "services/ExpressFlowItem.h"
#include "services/ExpressSetupController.h"

#include "flow/state/HXPerUserState.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using F = ExpressSetupFeature;
using Lines = std::vector<std::string>;

namespace {

// A payment manager with one card whose art comes later.
class OneCardPayManager : public ExpressCorvanePayManagerProtocol {
public:
    std::shared_ptr<PelwickViewController> getAppropriateViewController() override { return nullptr; }
    // The id "card-1" is what the later art update is matched against. The name "Everyday" turns
    // up twice in the pane, inside the payment row's description and as the title of the card's
    // own row.
    std::vector<ExpressPurselPass> allExpressPurselPasses() override { return {{"card-1", "Everyday", "Debit", ""}}; }
    // Keeps the delegate weakly, so this fake never prolongs its life. The test plays the part of
    // the late art by locking this pointer and calling it.
    void setCardArtUpdateDelegate(std::weak_ptr<HXUIUpdatePurselListItemDelegate> delegate) override {
        this->delegate = std::move(delegate);
    }
    std::weak_ptr<HXUIUpdatePurselListItemDelegate> delegate;
};

class ExpressSetupPaneTest : public ::testing::Test {
protected:
    // The harness member is built before this body runs, so its root directory is there to copy
    // into. The per-user record is shared by the whole process and is reset so that nothing
    // recorded by an earlier test leaks in.
    ExpressSetupPaneTest() {
        HXPerUserState::resetCurrentPerUserStateForTesting();
        // The pane's own table beside the harness's.
        std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/Services.plist",
                                   harness.root.path() / "resources/strings/en/Services.plist",
                                   std::filesystem::copy_options::overwrite_existing);
        // Strings looked up before the copy may be cached, so the cache is dropped to make the
        // next lookup read the table just put in place.
        platform::StringTable::clearCache();
    }

    // True only when the flow item was shown and its pane then became idle. The tests set the fake
    // manager's features and answers, and any factory changes, before calling this, and read the
    // rows after it.
    bool showPane() {
        return harness.show(ExpressFlowItem::descriptor(),
                            {HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange, 501}) &&
               harness.waitForIdlePane(ExpressSetupController::kIdentifier);
    }
    // Null when the pane on show is of another class. The helpers and tests dereference the result
    // directly, so call it after showPane() has been asserted.
    std::shared_ptr<ExpressSetupController> pane() {
        return std::dynamic_pointer_cast<ExpressSetupController>(harness.pane());
    }
    // Each row as "title: status".
    Lines rows() {
        Lines found;
        for (const auto& item : pane()->templateView()->bulletItems()) found.push_back(item.title + ": " + item.statusText);
        return found;
    }
    // The fake belongs to the harness. Its answers are keyed by method name, and what is called on
    // it is logged as text, the method name followed by the arguments.
    fakes::FakeExpressSetupManager& express() { return *harness.neighbours.expressSetup; }

    PaneHarness harness;
};

TEST_F(ExpressSetupPaneTest, ContinueAppliesTheExpressValuesOfTheRowsListed) {
    // The order given here is the order expected of the rows, of the feature names and of the list
    // sent to analytics.
    express().expressFeatures = {F::LocationServices, F::DeviceAnalytics, F::Appearance};
    express().answers.set("appearanceModeAsString", std::optional<std::string>("DARK"));
    express().usingExpress = false;
    ASSERT_TRUE(showPane());
    EXPECT_EQ(rows(), (Lines{"Location Services: On", "Share Kivo Analytics: On", "Appearance: Dark"}));
    // The names are joined with quote, comma, quote and have no outer quotes, so three names give
    // two separators and the first and last quote are left to the surrounding text.
    EXPECT_EQ(pane()->enabledFeatureNamesAsString(), "LocationServices', 'DeviceAnalytics', 'Appearance");

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    // Accepting has to reach three places: the manager that applies the values, the services
    // record and analytics. The trailing 1 in each line is the accepted flag.
    EXPECT_TRUE(express().calls.contains("configureFeaturesUsingExpressValues 1"));
    EXPECT_TRUE(harness.neighbours.services->calls.contains("setUsingExpressSetupValues 1"));
    // Here the same three names are joined with bare commas, unlike the quoted form above. On
    // failure the whole analytics log is printed.
    EXPECT_TRUE(harness.neighbours.analytics->calls.contains(
        "noteFeaturesOfferedInExpressSetup LocationServices,DeviceAnalytics,Appearance 1"))
        << ::testing::PrintToString(harness.neighbours.analytics->calls.lines());
    EXPECT_TRUE(harness.capture.contains("Enabling express features"));
}

TEST_F(ExpressSetupPaneTest, CustomizeSettingsDeclinesAndAnOffRowIsLeftOutOfTheList) {
    express().expressFeatures = {F::LocationServices, F::Appearance};
    // This turns the Location Services row off, but Appearance takes its status from the mode
    // string, so "AUTO" still counts as enabled and is the one feature left in the list.
    express().answers.set("boolValueForFeature", false);
    express().answers.set("appearanceModeAsString", std::optional<std::string>("AUTO"));
    ASSERT_TRUE(showPane());
    EXPECT_EQ(rows(), (Lines{"Location Services: Off", "Appearance: Auto"}));
    EXPECT_EQ(pane()->enabledFeatures(), (std::vector<F>{F::Appearance}));


    ASSERT_TRUE(harness.press(PaneHarness::kAlternateButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    // Customizing also goes forward. What sets it apart from Continue is the 0 recorded by the
    // manager and the services, not the completion action.
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(express().calls.contains("configureFeaturesUsingExpressValues 0"));
    EXPECT_TRUE(harness.neighbours.services->calls.contains("setUsingExpressSetupValues 0"));
    EXPECT_TRUE(harness.capture.contains("Continuing without enabling express features"));

    // Learn More shows the privacy sheet for the rows listed as on only.
    pane()->showLearnMore();
    // Two rows are listed but one identifier is expected, since Location Services is off and only
    // Appearance remains.
    EXPECT_EQ(pane()->templateView()->privacyLinkIdentifiers(), Lines{"id-8"});
}

TEST_F(ExpressSetupPaneTest, TheItemRunsOnlyWhenTheManagerShowsThePane) {
    express().expressFeatures = {F::LocationServices, F::DeviceAnalytics};
    express().answers.set("shouldShowExpressSetup", false);
    // Same setup types as showPane() uses, so the refusal below comes from the manager's answer
    // and not from the kind of run.
    auto state = harness.neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange);
    auto item = ExpressFlowItem::descriptor().make(state);
    ASSERT_TRUE(item);
    // An optional tells a missing answer from a false one. It is checked straight after the call,
    // so the reply has to come before needsToRun returns.
    std::optional<bool> runs;
    item->needsToRun([&](bool answer) { runs = answer; });
    EXPECT_EQ(runs, std::optional<bool>(false));

    // Without an express-setup manager (any other run) no item is built.
    auto firstBoot = harness.neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    EXPECT_FALSE(ExpressFlowItem::descriptor().make(firstBoot));
}

TEST_F(ExpressSetupPaneTest, APaymentRowListsTheCardAndItsArtArrivesLater) {
    auto pay = std::make_shared<OneCardPayManager>();
    // Has to be set before showPane(), which builds the pane. The factory hands out this same
    // object each time, so the delegate the pane registers can be read back through pay.
    harness.neighbours.adjustFactories = [pay](SetupStateManagerFactories& factories) {
        factories.expressCorvanePayManager = [pay] { return pay; };
    };
    express().expressFeatures = {F::LocationServices, F::Pursel};
    ASSERT_TRUE(showPane());
    auto items = pane()->templateView()->bulletItems();
    // Two features give three rows, because the payment row is followed by a row for its card.
    ASSERT_EQ(items.size(), 3u);
    // The card named in the text is taken off the count: one card in all, less "Everyday", leaves
    // 0 others.
    EXPECT_EQ(items[1].description, "0 other cards and “Everyday” can be added to this Kivo.");
    EXPECT_EQ(items[2].title, "Everyday");
    // The lock succeeds only while the registered delegate is still alive, so this also checks
    // that showing the pane registered one that lasts.
    auto delegate = pay->delegate.lock();
    ASSERT_TRUE(delegate);
    delegate->credentialUpdatedCardArtForIdentifier("card-1", "everyday-art");
    // An update for an id that is not listed must change nothing. Being sent second, it would
    // overwrite the card's art if ids were not compared.
    delegate->credentialUpdatedCardArtForIdentifier("card-unknown", "other-art");
    harness.settle();
    // The earlier items are a copy taken before the art came, so they have to be fetched again
    // once the updates have settled.
    items = pane()->templateView()->bulletItems();
    EXPECT_EQ(items[2].symbolName, "everyday-art");
    // The card's row is not a feature of its own, so the names still count two.
    EXPECT_EQ(pane()->enabledFeatureNamesAsString(), "LocationServices', 'Pursel");
}

}  // namespace
