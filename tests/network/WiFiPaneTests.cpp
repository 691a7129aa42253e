// The Wi-Fi pane and its flow item over a fake model: rows with bars and
// locks, the placeholder that cannot be chosen, what Continue hands the
// model, the outcomes of the join as a table, and the signal bars.

#include "NetworkFlowFakes.h"

#include "network/wifi/WiFiFlowItem.h"
#include "network/wifi/WiFiListKeys.h"
#include "network/wifi/WiFiTransformers.h"
#include "platform/ui/controls/TableView.h"
#include "support/PaneHarness.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeSoftwareUpdateManager.h"

#include <gtest/gtest.h>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/prefs/Preferences.h"
#include "app/panes/PelwickStrings.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <sys/stat.h>
#include <unistd.h>

#include <future>

namespace {

using namespace network;
using network_test::FakeNetworkFlowManager;
using network_test::FakeWiFiModel;
using platform::Value;
using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;

// The pairs sit on both sides of each threshold: -100 gives no bar and -99 one, -83 one and -82
// two, -71 two and -70 three. Readings that are not negative are pinned as well: 0 gives no bars
// and 20 gives two.
TEST(WiFiBarsTest, TheThresholdsGiveTheBars) {
    const std::pair<std::int32_t, int> cases[] = {{-99, 1}, {-100, 0}, {-82, 2}, {-83, 1}, {-70, 3},
                                                  {-71, 2}, {20, 2},   {0, 0},   {-30, 3}, {-200, 0}};
    for (const auto& [rssi, bars] : cases) EXPECT_EQ(WiFiBarAndSShowTransformer::barsForRSSI(rssi), bars) << rssi;
}

// The raw signal strength goes under the bars key; turning it into bars is left to the
// transformer, so -75 here ends up as two.
Value entry(const char* name, std::int64_t rssi, bool locked, bool enterprise = false) {
    return Value::dictionary({{kKeyNetworkName, name},
                              {kKeyNetworkBars, rssi},
                              {kKeyPasswordProtected, locked},
                              {kKeyIsEnterprise, enterprise}});
}

// Carries no strength and no lock state, so code that reads a row has to cope with both keys
// missing.
Value placeholder() {
    return Value::dictionary({{kKeyWirelessScanningPlaceholder, true}, {kKeyNetworkName, "Looking"}});
}

TEST(WiFiTransformersTest, EachEntryShowsItsNameLockAndSpokenStrength) {
    EXPECT_EQ(WiFiNameTransformer().transformedValue(entry("Cafe", -60, false)), "Cafe");
    EXPECT_TRUE(WiFiLockTransformer().transformedValue(entry("Home", -60, true)).has_value());
    EXPECT_FALSE(WiFiLockTransformer().transformedValue(entry("Cafe", -60, false)).has_value());
    // The scanning row is neither locked nor rated: both transformers return nothing instead of a
    // default symbol.
    EXPECT_FALSE(WiFiLockTransformer().transformedValue(placeholder()).has_value());
    EXPECT_FALSE(WiFiBarAndSShowTransformer().transformedValue(placeholder(), false).has_value());
    auto signal = WiFiBarAndSShowTransformer().transformedValue(entry("Cafe", -75, false), false);
    ASSERT_TRUE(signal.has_value());
    // -75 lies between the thresholds -82 and -70, hence two bars.
    EXPECT_EQ(signal->bars, 2);
    EXPECT_EQ(signal->variableValue, 0.5);
    EXPECT_FALSE(signal->accessibilityDescription.empty());
    EXPECT_NE(signal->accessibilityDescription, "SELECT_WIFI_STRENGTH_2_DESCRIPTION");  // a text, not the key
}

class WiFiPaneTest : public ::testing::Test {
protected:
    HXFlowItemDescriptor descriptor() {
        auto d = NetworkingBaseFlowItem::sharedDescriptor(HXFlowItemKind::WiFi);
        // Hands out the fixture's own item every time, so a test can reach the shown pane through
        // it.
        d.make = [item = item](const std::shared_ptr<SetupStateManager>&) { return item; };
        return d;
    }
    bool showPane() {
        // Showing is not enough: the tests touch the table, so this also waits until the pane is
        // idle.
        return harness.show(descriptor()) && harness.waitForIdlePane(SelectWiFiController::kIdentifier);
    }
    platform::ui::TableView* table() {
        return harness.driver.find<platform::ui::TableView>(SelectWiFiController::kNetworkTable);
    }

    // Before the harness, which points the string lookup at a small table of its own.
    std::filesystem::path sourceResources = platform::StringTable::resourceRoot();
    testing_support::PaneHarness harness;
    std::shared_ptr<FakeNetworkFlowManager> net = std::make_shared<FakeNetworkFlowManager>();
    // The tests address these rows by number: 0 is "Cafe", 1 is "Home" and 2 is the placeholder.
    std::shared_ptr<FakeWiFiModel> wifi = [] {
        auto w = std::make_shared<FakeWiFiModel>();
        w->list = Value::array({entry("Cafe", -60, false), entry("Home", -75, true), placeholder()});
        return w;
    }();
    std::shared_ptr<fakes::FakeSoftwareUpdateManager> update = std::make_shared<fakes::FakeSoftwareUpdateManager>();
    // Built from the three fakes above, so it must stay declared after them; earlier it would copy
    // pointers that are not yet initialised.
    std::shared_ptr<WiFiFlowItem> item = std::make_shared<WiFiFlowItem>(
        net, wifi, HXPrimaryType::Pelwick, HXSecondaryType::None, WiFiFlowItem::Neighbours{nullptr, nullptr, update});
};

TEST_F(WiFiPaneTest, ThePaneListsTheNetworksPollsWhileShownAndKeepsTheChoiceAcrossRefreshes) {
    ASSERT_TRUE(showPane());
    EXPECT_EQ(wifi->pollStarts.load(), 1);
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(table()->numberOfRows(), 3);
    // The placeholder row cannot be chosen.
    table()->clickRow(2);
    // -1 means that no row is selected, so the click on the placeholder had no effect.
    EXPECT_EQ(table()->selectedRow(), -1);
    ASSERT_TRUE(harness.driver.selectRow(SelectWiFiController::kNetworkTable, 1));
    // A refresh that sorts a new network in front keeps "Home" chosen.
    wifi->setList(Value::array({entry("Airport", -50, false), entry("Cafe", -60, false), entry("Home", -75, true)}));
    // Lets the main loop work through the refresh before the table is read.
    harness.drain();
    // "Home" moved from row 1 to row 2. The selection follows the network and not the index, which
    // would now point at "Cafe".
    EXPECT_EQ(table()->selectedRow(), 2);
    EXPECT_TRUE(harness.driver.isShown(testing_support::PaneHarness::kAlternateButton));
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    // Compares by name what Continue handed to the model, so this fails if the pane passes on the
    // entry that took over the old row.
    EXPECT_EQ(WiFiNameTransformer().transformedValue(wifi->selected), "Home");
    EXPECT_EQ(net->userChoice(), std::optional<std::string>("wifi"));
    EXPECT_EQ(net->seconds.load(), 15);
}

// The machine's country is written for every user; the person's own domain
// does not decide the wording.
void setCountry(platform::PrefUser user, const char* country) {
    platform::Preferences domain(platform::Preferences::kAnyApplication, user, platform::PrefHost::Any);
    domain.set("Country", Value(country));
    // Synchronizing writes the value out before it is looked up elsewhere. A failing ASSERT leaves
    // only this helper, not the calling test, and it is the reason the helper returns void.
    ASSERT_TRUE(domain.synchronize());
}

TEST_F(WiFiPaneTest, TheWordingFollowsTheMachinesCountryEachTimeThePaneIsAboutToShow) {
    // A decoy: the current user says CN while the machine says DE, and the wording must follow the
    // machine.
    setCountry(platform::PrefUser::Current, "CN");
    setCountry(platform::PrefUser::Any, "DE");
    EXPECT_FALSE(isWAPI());
    auto pane = item->wifiViewController();  // made, and titled, before the country changes
    // Lower case on purpose: the country code has to match whatever its case.
    setCountry(platform::PrefUser::Any, "cn");
    EXPECT_TRUE(isWAPI());
    ASSERT_TRUE(showPane());
    // The pane was made while the country was DE, so this title proves that it is set again on
    // showing and not just on creation.
    EXPECT_EQ(pane->templateView()->title(), PelwickStrings::localized("SELECT_WLAN_TITLE"));
    setCountry(platform::PrefUser::Any, "FR");
    // Called directly, to repeat the step before showing without tearing the pane down.
    pane->viewWillAppear();
    EXPECT_EQ(pane->templateView()->title(), PelwickStrings::localized("SELECT_WIFI_TITLE"));
}

// The model refuses the join and supplies an alert. The flow must stay on the pane, with the same
// row selected, so the person can try again.
TEST_F(WiFiPaneTest, AFailedJoinShowsItsAlertAndKeepsTheNetworkSelected) {
    wifi->applyAnswer = false;
    wifi->applyAlert = PelwickErrorAlertDictionary{"Could not join", "body", {}, {}};
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.driver.selectRow(SelectWiFiController::kNetworkTable, 1));
    // Queued before Continue is pressed, because the alert comes up during the join and needs its
    // answer ready.
    harness.driver.answerNextModal("Try Again");
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::KeepButtonsDisabled);
    harness.settle();
    EXPECT_TRUE(harness.capture.contains("Attempting to set up network..."));
    // The row chosen before the join, "Home", is still selected once the alert is closed.
    EXPECT_EQ(table()->selectedRow(), 1);
    EXPECT_TRUE(net->declined.load());
}

// Alternate clears the declined flag and leaves the alternate flag set, Back clears both, and
// Cancel touches neither and stays on the pane.
TEST_F(WiFiPaneTest, TheOtherButtonsRecordTheRequest) {
    struct Case {
        Navigation navigation;
        Action action;
        bool alternate;
    } cases[] = {{Navigation::Alternate, Action::Forward, true},
                 {Navigation::Back, Action::Back, false},
                 {Navigation::Cancel, Action::Stay, true}};  // Cancel records nothing
    for (const auto& c : cases) {
        // Both flags start as true in each round, so a flag that was cleared can be told from one
        // that was left alone.
        net->declined = true;
        net->alternate = true;
        std::optional<Action> answer;
        // The answer is read right after the call with no pumping, so these buttons have to be
        // answered before flowItemCompleted() returns.
        item->flowItemCompleted(c.navigation, [&](Action a) { answer = a; });
        EXPECT_EQ(answer, c.action);
        EXPECT_EQ(net->alternate.load(), c.alternate);
        EXPECT_EQ(net->declined.load(), c.navigation == Navigation::Cancel);
    }
}

// Missing hardware or a declined network each keep the pane away. The last row forces it and
// expects it to run even without hardware.
TEST_F(WiFiPaneTest, ThePaneRunsOnlyWithWiFiHardwareWhenSetupIsNeeded) {
    struct Case {
        bool hardware, declined, forced, runs;
    } cases[] = {{true, false, false, true}, {false, false, false, false}, {true, true, false, false},
                 {false, false, true, true}};
    for (const auto& c : cases) {
        // A new root for each case, so the files that force the pane cannot influence another row.
        testing_support::TempRoot root;
        if (c.forced) {
            // The debug file counts only on an internal build and when root owns it.
            if (::geteuid() != 0) continue;
            root.write("/etc/arvenel/build.plist",
                       platform::plist::serialize(
                           Value::dictionary({{"InternalContent", Value::array({"corvane.Arvenel"})}})));
            const auto file = root.write("/var/db/.CorvaneSetupDebugInitialization",
                                         platform::plist::serialize(Value::dictionary({{"ForceWiFi", true}})));
            ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
            // Sets the mode outright, so the umask of the test run does not decide it.
            ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        }
        wifi->hardware = c.hardware;
        net->declined = c.declined;
        // A separate item made after the answers are set, and without neighbours, since the
        // decision needs only the two fakes and the files under the root.
        WiFiFlowItem wifiItem(net, wifi, HXPrimaryType::Pelwick, HXSecondaryType::None);
        std::optional<bool> runs;
        wifiItem.needsToRun([&](bool r) { runs = r; });
        EXPECT_EQ(runs, c.runs) << c.hardware << c.declined << c.forced;
    }
}

// The sheets the pane offers: the nag's answer per button, and the
// no-internet sheet built from the networking manager's texts and buttons.
TEST_F(WiFiPaneTest, TheNagAnswersPerButtonAndTheNoInternetSheetShowsTheManagersTexts) {
    ASSERT_TRUE(showPane());
    platform::StringTable::setResourceRoot(sourceResources);  // the program's own wording
    // Texts already looked up came from the harness's small table; without clearing them the old
    // wording could still be returned after the switch.
    platform::StringTable::clearCache();
    auto pane = item->wifiViewController();
    const std::pair<const char*, bool> nagAnswers[] = {{"Alert Button 1", true}, {"Alert Button 2", false}};
    for (const auto& [button, goOn] : nagAnswers) {
        // A list and not a single flag, so a completion that is called twice shows up as a second
        // element.
        std::vector<bool> answers;
        pane->showEmptySelectionNagWithCompletion([&](bool answer) { answers.push_back(answer); });
        // The sheet may need the run loop to appear, so its texts are read only once the message
        // exists.
        ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists("Alert Message"); }));
        EXPECT_EQ(harness.driver.text("Alert Message"), "Continue without a Wi-Fi network?");
        EXPECT_EQ(harness.driver.text("Alert Button 1"), "Continue");
        EXPECT_EQ(harness.driver.text("Alert Button 2"), "Go Back");
        ASSERT_TRUE(harness.press(button));
        harness.settle();
        EXPECT_EQ(answers, std::vector<bool>{goOn}) << button;
        EXPECT_FALSE(harness.driver.exists("Alert Message"));
    }

    // A missing button list and an empty one both fall back to a single "Try Again", so the sheet
    // can always be closed; a list with entries is shown as given and in order.
    const struct {
        std::optional<std::vector<std::string>> buttons;
        std::vector<std::string> shown;
    } sheets[] = {{std::nullopt, {"Try Again"}},
                  {std::vector<std::string>{}, {"Try Again"}},
                  {std::vector<std::string>{"Retry", "Restart"}, {"Retry", "Restart"}}};
    for (const auto& sheet : sheets) {
        // Set before the sheet is requested, because its buttons are taken from the manager's
        // dictionary.
        net->reachabilityButtons = sheet.buttons;
        pane->showUnableToContinue();
        ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists("Alert Message"); }));
        EXPECT_EQ(harness.driver.text("Alert Message"), "no internet");
        EXPECT_EQ(harness.driver.text("Alert Informative Text"), "connect first");
        for (std::size_t i = 0; i < sheet.shown.size(); ++i)
            EXPECT_EQ(harness.driver.text("Alert Button " + std::to_string(i + 1)), sheet.shown[i]);
        // Button names count from 1, so the number after the last expected one must not exist. Two
        // buttons, for example, mean there is no "Alert Button 3".
        EXPECT_FALSE(harness.driver.exists("Alert Button " + std::to_string(sheet.shown.size() + 1)));
        ASSERT_TRUE(harness.press("Alert Button 1"));
        harness.settle();
        EXPECT_FALSE(harness.driver.exists("Alert Message"));
        EXPECT_EQ(harness.completions(), 0u) << "closing the sheet does nothing more";
    }
}

// The mandatory-update check asks only on first boot, off the main thread,
// and moves on at its end only when that was asked for.
TEST_F(WiFiPaneTest, TheMandatoryUpdateCheckAsksOnFirstBootOnlyAndMovesOnWhenAsked) {
    ASSERT_TRUE(showPane());
    auto pane = item->wifiViewController();
    EXPECT_FALSE(pane->completedMandatoryUpdateCheck());
    // The name describes the run, hasManager decides whether there is anyone to ask, required is
    // the scripted reply, and goOn is the request to leave the pane afterwards.
    const struct Case {
        const char* name;
        HXPrimaryType primary;
        bool hasManager;
        bool required;
        bool goOn;
    } cases[] = {
        {"per-user run: done at once", HXPrimaryType::MiniDrummet, true, true, true},
        {"first boot, no update manager", HXPrimaryType::Pelwick, false, false, false},
        {"first boot, not required", HXPrimaryType::Pelwick, true, false, false},
        {"first boot, required, moves on", HXPrimaryType::Pelwick, true, true, true},
    };
    for (const auto& c : cases) {
        harness.capture.clear();
        // Calls and log are cleared for each case; a question recorded in an earlier one would
        // otherwise satisfy the checks below.
        update->calls.clear();
        update->answers.set("requiresUpdateBlockingUntilInterval", c.required);
        // Completions add up over the whole test, so each case compares against the count it
        // started with.
        const std::size_t before = harness.completions();
        pane->setUpdateCheck({c.primary, c.hasManager ? update : nullptr});
        pane->setShouldGoToNextPaneAfterMandatoryUpdateCheck(c.goOn);
        pane->startMandatoryUpdateCheck();
        // Checked without pumping: a per-user run has to be complete by the time the start call
        // returns.
        if (c.primary != HXPrimaryType::Pelwick) {
            EXPECT_TRUE(pane->completedMandatoryUpdateCheck()) << c.name;
        }
        ASSERT_TRUE(harness.pumpUntil([&] { return pane->completedMandatoryUpdateCheck(); })) << c.name;
        // Both conditions are needed. The per-user row has a manager that would say yes, and still
        // it must not be asked; the first boot row without a manager has nobody to ask, and the
        // check finishes all the same.
        const bool asked = c.primary == HXPrimaryType::Pelwick && c.hasManager;
        // The fake records a call as its name and argument, so this also pins the interval of 30.
        EXPECT_EQ(update->calls.contains("requiresUpdateBlockingUntilInterval 30"), asked) << c.name;
        // Being asked is not enough for this log line: the reply must also be that an update is
        // required.
        EXPECT_EQ(harness.capture.contains("started mandatory update check"), asked && c.required) << c.name;
        // The per-user row asks to move on as well, yet it is expected to stay, so the request
        // alone does not decide.
        const bool movesOn = c.goOn && c.primary == HXPrimaryType::Pelwick;
        if (movesOn) {
            ASSERT_TRUE(harness.waitForCompletions(before + 1)) << c.name;
            EXPECT_EQ(harness.completion(), Action::Forward) << c.name;
        } else {
            // Gives an unwanted completion time to arrive; comparing the count at once could pass
            // too early.
            harness.settle();
            EXPECT_EQ(harness.completions(), before) << c.name;
        }
    }
}

}  // namespace
