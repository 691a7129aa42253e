// The join sheet on the setup window: what it asks for each kind of network,
// that the typed password reaches the service and never the accessibility
// tree, and that Cancel answers once with the cancelled error.

#include "../NetworkFlowFakes.h"

#include "network/connection/NetworkingBaseFlowItem.h"
#include "network/wifi/WiFiFlowItem.h"
#include "network/wifi/WiFiJoinSheet.h"
#include "network/wifi/WiFiNetworkList.h"
#include "app/panes/PelwickStrings.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/SecureTextField.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeWiFiService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using namespace network;
namespace wifi = platform::wifi;

// Drives the join sheet in a test window against a fake Wi-Fi service that knows three networks:
// one personal, one enterprise and one open. join() starts a request on a background thread while
// the test thread pumps the interface, waits for a control to appear, then types and presses as a
// person would. The completion keeps the error it was given and counts its calls, and the
// service's current SSID tells whether the join took place. Some tests hand the sheet a network;
// others hand it none, so that it has to ask for one.
wifi::WiFiNetwork makeNetwork(const std::string& ssid, std::int64_t security) {
    wifi::WiFiNetwork network;
    network.ssidString = ssid;
    network.ssid = wifi::ssidBytes(ssid);
    network.security = security;
    network.rssi = -60;
    return network;
}

// SetUp leaves the Wi-Fi pane idle on screen and the sheet tied to its window. A test then calls
// join(), works the controls and waits with answered().
class WiFiJoinSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The password comes before the user name in addNetwork, so Office accepts "ada" with
        // "badge". The tests type these same values.
        service->addNetwork(makeNetwork("Home", wifi::kSecurityWPA2Personal), "correct horse");
        service->addNetwork(makeNetwork("Office", wifi::kSecurityWPA2Enterprise), "badge", "ada");
        service->addNetwork(makeNetwork("Cafe", wifi::kSecurityOpen));
        auto item = std::make_shared<WiFiFlowItem>(std::make_shared<network_test::FakeNetworkFlowManager>(),
                                                   std::make_shared<network_test::FakeWiFiModel>(),
                                                   HXPrimaryType::Pelwick, HXSecondaryType::None);
        auto d = NetworkingBaseFlowItem::sharedDescriptor(HXFlowItemKind::WiFi);
        // Replaces the descriptor's factory so that the pane shows the item built above on the
        // fakes.
        d.make = [item](const std::shared_ptr<SetupStateManager>&) { return item; };
        ASSERT_TRUE(harness.show(d));
        ASSERT_TRUE(harness.waitForIdlePane(SelectWiFiController::kIdentifier));
        // The window is looked up when the sheet asks for it, not captured here.
        sheet = std::make_shared<WiFiJoinSheet>(service, [this] { return harness.controller->window(); });
        // The sheet follows the model object, so a test can still fill model->list after SetUp, as
        // long as it does so before join().
        sheet->useNetworksOf(model);
    }
    // Starts a join from a background thread, as the model does.
    void join(std::optional<wifi::WiFiNetwork> network) {
        wifi::DisplayedScanResult result;
        result.network = std::move(network);
        // The future has to be kept: one returned by std::async blocks in its destructor until the
        // work ends, and a discarded one would stop the test thread that must pump the sheet. For
        // the same reason a second join() waits here for the previous worker.
        worker = std::async(std::launch::async, [this, result] {
            sheet->joinScanResult(result, std::nullopt, [this](std::optional<platform::Error> error) {
                answers++;
                answer = std::move(error);
            });
        });
    }
    // Keeps the main loop turning while it waits, since the sheet needs that thread to do its
    // work.
    bool answered() {
        return harness.pumpUntil([&] { return answers.load() > 0; });
    }

    testing_support::PaneHarness harness;
    std::shared_ptr<fakes::FakeWiFiService> service = std::make_shared<fakes::FakeWiFiService>();
    // The model's Wi-Fi list, which the sheet offers when no network was chosen.
    std::shared_ptr<network_test::FakeWiFiModel> model = std::make_shared<network_test::FakeWiFiModel>();
    std::shared_ptr<WiFiJoinSheet> sheet;
    std::future<void> worker;
    // A count instead of a flag, so that a second answer to the same request can be noticed.
    std::atomic<int> answers{0};
    std::optional<platform::Error> answer;
};

TEST_F(WiFiJoinSheetTest, APersonalNetworkAsksForAPasswordThatTheTreeNeverShows) {
    join(makeNetwork("Home", wifi::kSecurityWPA2Personal));
    // join() returns at once, so the sheet has to be awaited before its controls are checked.
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists(WiFiJoinSheet::kPasswordField); }));
    EXPECT_FALSE(harness.driver.exists(WiFiJoinSheet::kUsernameField));
    EXPECT_FALSE(harness.driver.exists(WiFiJoinSheet::kTrustCheckbox));
    ASSERT_TRUE(harness.type(WiFiJoinSheet::kPasswordField, "correct horse"));
    auto* field = harness.driver.find<platform::ui::SecureTextField>(WiFiJoinSheet::kPasswordField);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->accessibilityValue(), "");
    // Searches the description of the whole tree, because the password could also surface outside
    // the field checked above.
    EXPECT_EQ(harness.driver.describe().find("correct horse"), std::string::npos);
    ASSERT_TRUE(harness.press(WiFiJoinSheet::kJoinButton));
    ASSERT_TRUE(answered());
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(service->currentSSID(), std::optional<std::string>("Home"));
    // The sheet is gone once it has answered.
    EXPECT_FALSE(harness.driver.exists(WiFiJoinSheet::kPasswordField));
}

TEST_F(WiFiJoinSheetTest, AWrongPasswordAnswersTheServicesErrorAndCancelAnswersCancelled) {
    struct Case {
        const char* typed;  // nullptr: Cancel
        std::int64_t code;
    } cases[] = {{"wrong", wifi::kErrorWrongPassword}, {nullptr, wifi::kErrorJoinCancelled}};
    for (const auto& c : cases) {
        // Both cases share one fixture. Without the reset, answered() would be satisfied by the
        // first case's answer and the second would check nothing.
        answers = 0;
        join(makeNetwork("Home", wifi::kSecurityWPA2Personal));
        ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists(WiFiJoinSheet::kPasswordField); }));
        // A wrong password ends the request with the service's error; the sheet does not stay up
        // for another try.
        if (c.typed) {
            ASSERT_TRUE(harness.type(WiFiJoinSheet::kPasswordField, c.typed));
            ASSERT_TRUE(harness.press(WiFiJoinSheet::kJoinButton));
        } else {
            ASSERT_TRUE(harness.press(WiFiJoinSheet::kCancelButton));
        }
        ASSERT_TRUE(answered());
        // Lets queued work run first, so that a surplus answer would be counted before the exact
        // comparison below.
        harness.drain();
        EXPECT_EQ(answers.load(), 1);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->code, c.code);
        EXPECT_FALSE(service->currentSSID().has_value());
    }
}

TEST_F(WiFiJoinSheetTest, An8021XNetworkAsksForUserPasswordAndTrust) {
    join(makeNetwork("Office", wifi::kSecurityWPA2Enterprise));
    // The user name field is what sets this sheet apart from the personal one, so it is the
    // control to wait for.
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists(WiFiJoinSheet::kUsernameField); }));
    EXPECT_TRUE(harness.driver.exists(WiFiJoinSheet::kTrustCheckbox));
    ASSERT_TRUE(harness.type(WiFiJoinSheet::kUsernameField, "ada"));
    ASSERT_TRUE(harness.type(WiFiJoinSheet::kPasswordField, "badge"));
    ASSERT_TRUE(harness.press(WiFiJoinSheet::kTrustCheckbox));
    ASSERT_TRUE(harness.press(WiFiJoinSheet::kJoinButton));
    ASSERT_TRUE(answered());
    // The streamed text is evaluated only when the expectation fails, which is when answer holds
    // an error, so a passing run does not dereference an empty optional.
    EXPECT_FALSE(answer.has_value()) << answer->description();
    EXPECT_EQ(service->currentSSID(), std::optional<std::string>("Office"));
}

TEST_F(WiFiJoinSheetTest, AnOpenNetworkJoinsWithoutASheet) {
    join(makeNetwork("Cafe", wifi::kSecurityOpen));
    // Nothing is typed or pressed: pumping alone has to bring the answer.
    ASSERT_TRUE(answered());
    EXPECT_FALSE(answer.has_value());
    EXPECT_FALSE(harness.driver.exists(WiFiJoinSheet::kPasswordField));
}

TEST_F(WiFiJoinSheetTest, WithNoNetworkChosenTheSheetAsksWhichNearbyNetworkAndWhatItNeeds) {
    // The list as the model holds it: sorted by name, and a scan running.
    const std::vector<wifi::WiFiNetwork> scanned{makeNetwork("Office", wifi::kSecurityWPA2Enterprise),
                                                 makeNetwork("Home", wifi::kSecurityWPA2Personal),
                                                 makeNetwork("Cafe", wifi::kSecurityOpen)};
    // Starts from an empty previous list. The scan is given as Office, Home, Cafe, and the titles
    // expected below are in name order.
    auto rows = withScanningPlaceholder(refreshedList({}, scanned).list, "Scanning");
    rows.push_back(networkEntry(makeNetwork("", wifi::kSecurityWPA2Personal)));  // a hidden network's row
    model->list = platform::Value(std::move(rows));
    // Drops what setting up the pane recorded, so that the scan count below covers this join
    // alone.
    service->calls.clear();
    join(std::nullopt);
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists(WiFiJoinSheet::kNetworkChoice); }));
    auto* choice = harness.driver.find<platform::ui::PopUpButton>(WiFiJoinSheet::kNetworkChoice);
    ASSERT_NE(choice, nullptr);
    const std::string other = PelwickStrings::localized("WIFI_JOIN_OTHER_NETWORK");
    // The model holds five rows, but the scanning placeholder and the nameless row are not
    // offered. That leaves three networks, followed by the entry for another network.
    EXPECT_EQ(choice->itemTitles(), (std::vector<std::string>{"Cafe", "Home", "Office", other}));
    EXPECT_EQ(service->calls.countOperation("scan"), 0u) << "the sheet offers the model's list and scans nothing";
    // No title with an empty name in it.
    EXPECT_EQ(harness.driver.describe().find("\u201c\u201d"), std::string::npos);
    EXPECT_TRUE(harness.driver.isShown(WiFiJoinSheet::kNetworkChoice));

    // The open network needs nothing more; the 802.1X one asks for a user.
    EXPECT_FALSE(harness.driver.isShown(WiFiJoinSheet::kPasswordField));
    // Cafe comes first and is the initial choice. Fields come and go with the choice while the
    // sheet stays up, so these checks ask isShown where the earlier tests ask exists.
    EXPECT_FALSE(harness.driver.isShown(WiFiJoinSheet::kNetworkNameField));
    ASSERT_TRUE(harness.driver.choose(WiFiJoinSheet::kNetworkChoice, "Office"));
    EXPECT_TRUE(harness.driver.isShown(WiFiJoinSheet::kUsernameField));
    EXPECT_TRUE(harness.driver.isShown(WiFiJoinSheet::kPasswordField));
    EXPECT_TRUE(harness.driver.isShown(WiFiJoinSheet::kTrustCheckbox));
    ASSERT_TRUE(harness.type(WiFiJoinSheet::kUsernameField, "ada"));
    ASSERT_TRUE(harness.type(WiFiJoinSheet::kPasswordField, "badge"));
    ASSERT_TRUE(harness.press(WiFiJoinSheet::kJoinButton));
    ASSERT_TRUE(answered());
    EXPECT_FALSE(answer.has_value()) << answer->description();
    EXPECT_EQ(service->currentSSID(), std::optional<std::string>("Office"));
}

TEST_F(WiFiJoinSheetTest, AnotherNetworkIsTypedByNameWithItsSecurity) {
    join(std::nullopt);
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists(WiFiJoinSheet::kNetworkChoice); }));
    // Choosing the last entry turns the sheet from picking a listed network to describing one by
    // name and security.
    ASSERT_TRUE(harness.driver.choose(WiFiJoinSheet::kNetworkChoice, PelwickStrings::localized("WIFI_JOIN_OTHER_NETWORK")));
    EXPECT_TRUE(harness.driver.isShown(WiFiJoinSheet::kNetworkNameField));
    EXPECT_TRUE(harness.driver.isShown(WiFiJoinSheet::kSecurityChoice));
    EXPECT_TRUE(harness.driver.isShown(WiFiJoinSheet::kPasswordField));  // personal by default
    EXPECT_FALSE(harness.driver.isShown(WiFiJoinSheet::kUsernameField));
    ASSERT_TRUE(harness.driver.choose(WiFiJoinSheet::kSecurityChoice, PelwickStrings::localized("WIFI_JOIN_SECURITY_ENTERPRISE")));
    EXPECT_TRUE(harness.driver.isShown(WiFiJoinSheet::kUsernameField));
    // Switching back checks that the user name field is hidden again, not merely that it can
    // appear.
    ASSERT_TRUE(harness.driver.choose(WiFiJoinSheet::kSecurityChoice, PelwickStrings::localized("WIFI_JOIN_SECURITY_PERSONAL")));
    EXPECT_FALSE(harness.driver.isShown(WiFiJoinSheet::kUsernameField));
    // The typed name and the personal security match a network the fake knows, so the join can
    // succeed without any list row behind it.
    ASSERT_TRUE(harness.type(WiFiJoinSheet::kNetworkNameField, "Home"));
    ASSERT_TRUE(harness.type(WiFiJoinSheet::kPasswordField, "correct horse"));
    ASSERT_TRUE(harness.press(WiFiJoinSheet::kJoinButton));
    ASSERT_TRUE(answered());
    EXPECT_FALSE(answer.has_value()) << answer->description();
    EXPECT_EQ(service->currentSSID(), std::optional<std::string>("Home"));
}

}  // namespace
