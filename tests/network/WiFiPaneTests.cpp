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

#include <gtest/gtest.h>

#include "platform/foundation/PropertyList.h"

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

TEST(WiFiBarsTest, TheThresholdsGiveTheBars) {
    const std::pair<std::int32_t, int> cases[] = {{-99, 1}, {-100, 0}, {-82, 2}, {-83, 1}, {-70, 3},
                                                  {-71, 2}, {20, 2},   {0, 0},   {-30, 3}, {-200, 0}};
    for (const auto& [rssi, bars] : cases) EXPECT_EQ(WiFiBarAndSShowTransformer::barsForRSSI(rssi), bars) << rssi;
}

Value entry(const char* name, std::int64_t rssi, bool locked, bool enterprise = false) {
    return Value::dictionary({{kKeyNetworkName, name},
                              {kKeyNetworkBars, rssi},
                              {kKeyPasswordProtected, locked},
                              {kKeyIsEnterprise, enterprise}});
}

Value placeholder() {
    return Value::dictionary({{kKeyWirelessScanningPlaceholder, true}, {kKeyNetworkName, "Looking"}});
}

TEST(WiFiTransformersTest, EachEntryShowsItsNameLockAndSpokenStrength) {
    EXPECT_EQ(WiFiNameTransformer().transformedValue(entry("Cafe", -60, false)), "Cafe");
    EXPECT_TRUE(WiFiLockTransformer().transformedValue(entry("Home", -60, true)).has_value());
    EXPECT_FALSE(WiFiLockTransformer().transformedValue(entry("Cafe", -60, false)).has_value());
    EXPECT_FALSE(WiFiLockTransformer().transformedValue(placeholder()).has_value());
    EXPECT_FALSE(WiFiBarAndSShowTransformer().transformedValue(placeholder(), false).has_value());
    auto signal = WiFiBarAndSShowTransformer().transformedValue(entry("Cafe", -75, false), false);
    ASSERT_TRUE(signal.has_value());
    EXPECT_EQ(signal->bars, 2);
    EXPECT_EQ(signal->variableValue, 0.5);
    EXPECT_FALSE(signal->accessibilityDescription.empty());
    EXPECT_NE(signal->accessibilityDescription, "SELECT_WIFI_STRENGTH_2_DESCRIPTION");  // a text, not the key
}

class WiFiPaneTest : public ::testing::Test {
protected:
    HXFlowItemDescriptor descriptor() {
        auto d = NetworkingBaseFlowItem::sharedDescriptor(HXFlowItemKind::WiFi);
        d.make = [item = item](const std::shared_ptr<SetupStateManager>&) { return item; };
        return d;
    }
    bool showPane() {
        return harness.show(descriptor()) && harness.waitForIdlePane(SelectWiFiController::kIdentifier);
    }
    platform::ui::TableView* table() {
        return harness.driver.find<platform::ui::TableView>(SelectWiFiController::kNetworkTable);
    }

    testing_support::PaneHarness harness;
    std::shared_ptr<FakeNetworkFlowManager> net = std::make_shared<FakeNetworkFlowManager>();
    std::shared_ptr<FakeWiFiModel> wifi = [] {
        auto w = std::make_shared<FakeWiFiModel>();
        w->list = Value::array({entry("Cafe", -60, false), entry("Home", -75, true), placeholder()});
        return w;
    }();
    std::shared_ptr<WiFiFlowItem> item = std::make_shared<WiFiFlowItem>(net, wifi, HXPrimaryType::Pelwick,
                                                                        HXSecondaryType::None);
};

TEST_F(WiFiPaneTest, ThePaneListsTheNetworksPollsWhileShownAndKeepsTheChoiceAcrossRefreshes) {
    ASSERT_TRUE(showPane());
    EXPECT_EQ(wifi->pollStarts.load(), 1);
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(table()->numberOfRows(), 3);
    // The placeholder row cannot be chosen.
    table()->clickRow(2);
    EXPECT_EQ(table()->selectedRow(), -1);
    ASSERT_TRUE(harness.driver.selectRow(SelectWiFiController::kNetworkTable, 1));
    // A refresh that sorts a new network in front keeps "Home" chosen.
    wifi->setList(Value::array({entry("Airport", -50, false), entry("Cafe", -60, false), entry("Home", -75, true)}));
    harness.drain();
    EXPECT_EQ(table()->selectedRow(), 2);
    EXPECT_TRUE(harness.driver.isShown(testing_support::PaneHarness::kAlternateButton));
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_EQ(WiFiNameTransformer().transformedValue(wifi->selected), "Home");
    EXPECT_EQ(net->userChoice(), std::optional<std::string>("wifi"));
    EXPECT_EQ(net->seconds.load(), 15);
}

TEST_F(WiFiPaneTest, AFailedJoinShowsItsAlertAndKeepsTheNetworkSelected) {
    wifi->applyAnswer = false;
    wifi->applyAlert = PelwickErrorAlertDictionary{"Could not join", "body", {}, {}};
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.driver.selectRow(SelectWiFiController::kNetworkTable, 1));
    harness.driver.answerNextModal("Try Again");
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::KeepButtonsDisabled);
    harness.settle();
    EXPECT_TRUE(harness.capture.contains("Attempting to set up network..."));
    EXPECT_EQ(table()->selectedRow(), 1);
    EXPECT_TRUE(net->declined.load());
}

TEST_F(WiFiPaneTest, TheOtherButtonsRecordTheRequest) {
    struct Case {
        Navigation navigation;
        Action action;
        bool alternate;
    } cases[] = {{Navigation::Alternate, Action::Forward, true},
                 {Navigation::Back, Action::Back, false},
                 {Navigation::Cancel, Action::Stay, true}};  // Cancel records nothing
    for (const auto& c : cases) {
        net->declined = true;
        net->alternate = true;
        std::optional<Action> answer;
        item->flowItemCompleted(c.navigation, [&](Action a) { answer = a; });
        EXPECT_EQ(answer, c.action);
        EXPECT_EQ(net->alternate.load(), c.alternate);
        EXPECT_EQ(net->declined.load(), c.navigation == Navigation::Cancel);
    }
}

TEST_F(WiFiPaneTest, ThePaneRunsOnlyWithWiFiHardwareWhenSetupIsNeeded) {
    struct Case {
        bool hardware, declined, forced, runs;
    } cases[] = {{true, false, false, true}, {false, false, false, false}, {true, true, false, false},
                 {false, false, true, true}};
    for (const auto& c : cases) {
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
            ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        }
        wifi->hardware = c.hardware;
        net->declined = c.declined;
        WiFiFlowItem wifiItem(net, wifi, HXPrimaryType::Pelwick, HXSecondaryType::None);
        std::optional<bool> runs;
        wifiItem.needsToRun([&](bool r) { runs = r; });
        EXPECT_EQ(runs, c.runs) << c.hardware << c.declined << c.forced;
    }
}

}  // namespace
