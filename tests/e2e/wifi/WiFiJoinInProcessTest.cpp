// The Wi-Fi pane of the wifi-offline machine in the real window on the
// toolkit's test driver, joining through the program's Wi-Fi client and the
// join sheet to the platform-services process on a private bus: a wrong
// password gives the alert that the network could not be joined, the right
// one joins and the internet becomes reachable.

#include "ChildProcess.h"
#include "PrivateBus.h"

#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindow.h"
#include "network/NetworkingManager.h"
#include "network/wifi/WiFiFlowItem.h"
#include "network/wifi/WiFiJoinSheet.h"
#include "network/wifi/WiFiManager.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/wifi/WiFiServiceClient.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace {

using platform::Value;
using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;

// A machine description's JSON as a property-list value.
Value valueOf(const nlohmann::json& json) {
    if (json.is_boolean()) return Value(json.get<bool>());
    // Holds for unsigned numbers as well as signed ones; both are stored as a signed 64-bit
    // integer.
    if (json.is_number_integer()) return Value(json.get<std::int64_t>());
    if (json.is_string()) return Value(json.get<std::string>());
    if (json.is_array()) {
        platform::Array items;
        for (const auto& item : json) items.push_back(valueOf(item));
        return Value(std::move(items));
    }
    // Nested values go through the same function: {"a": [1, true]} becomes a dictionary whose "a"
    // is an array of an integer and a boolean.
    if (json.is_object()) {
        Value dictionary = Value::dictionary();
        for (const auto& [key, item] : json.items()) dictionary[key] = valueOf(item);
        return dictionary;
    }
    // Null and floating-point numbers match none of the cases above and end as a default Value.
    return Value();
}

// The parse throws when the file is missing or holds invalid JSON, so a wrong name cannot pass as
// an empty description.
nlohmann::json machine(const char* name) {
    std::ifstream in(std::string(ARVENEL_SOURCE_DIR) + "/resources/machines/" + name + ".json");
    return nlohmann::json::parse(in);
}

// SetUp() lays the machine's state into a temporary root, starts the services on it and shows the
// pane with a client on the same bus. Members are destroyed in reverse order: the managers go
// first, then the child process, then the harness with the root, and the bus last.
class WiFiJoinInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp() keeps the test body from running, but TearDown() still
        // runs.
        ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
        // auto copies the services out of the temporary document. Since the copy is const, looking
        // up a key that is not there is undefined, so the description must have both "wifi" and
        // "network".
        const auto services = machine("wifi-offline")["services"];
        namespace fs = platform::fs;
        ASSERT_TRUE(fs::createDirectories(harness.root / "/var/lib/arvenel/services"));
        ASSERT_TRUE(fs::writePropertyListFile(harness.root / "/var/lib/arvenel/services/wifi.plist",
                                              valueOf(services["wifi"])));
        ASSERT_TRUE(fs::writePropertyListFile(harness.root / "/var/lib/arvenel/services/network.plist",
                                              valueOf(services["network"])));
        platformd = std::make_unique<ipc_testing::ChildProcess>(ipc_testing::ChildProcess::Options{
            {ipc_testing::PrivateBus::buildPath("bin/hxplatformd"), "--root", harness.root.path().string()},
            {},
            std::nullopt,
            true});
        // The client below is made only after the process has reported itself ready; on a timeout
        // the output so far becomes the failure message.
        ASSERT_TRUE(platformd->waitForOutput("ready", std::chrono::seconds(10))) << platformd->output();

        networkManager = std::make_shared<network::NetworkingManager>(watcher);
        auto service = std::make_shared<platform::wifi::WiFiServiceClient>(bus.address());
        // The sheet gets a function instead of a window, so the window is looked up when the sheet
        // asks for it and not while the objects are still being wired.
        auto sheet = std::make_shared<network::WiFiJoinSheet>(service, [this] { return harness.controller->window(); });
        wifiManager = network::WiFiManager::make(networkManager, service, sheet);
        // The manager and the sheet need each other: the manager is made with the sheet, and only
        // then can the sheet be given the manager.
        sheet->useNetworksOf(wifiManager);
        auto item = std::make_shared<network::WiFiFlowItem>(networkManager, wifiManager, HXPrimaryType::Pelwick,
                                                            HXSecondaryType::None);
        // A copy of the shared descriptor, so replacing make affects this test alone. The
        // replacement hands out the item built above, which ties the pane to the fixture's own
        // managers.
        auto descriptor = network::NetworkingBaseFlowItem::sharedDescriptor(HXFlowItemKind::WiFi);
        descriptor.make = [item](const std::shared_ptr<SetupStateManager>&) { return item; };
        ASSERT_TRUE(harness.show(descriptor));
        ASSERT_TRUE(harness.waitForIdlePane(network::SelectWiFiController::kIdentifier));
    }
    void TearDown() override {
        // The manager is still null when SetUp() failed before making it. Polling stops before the
        // harness is drained.
        if (wifiManager) wifiManager->stopPollingForNetworks();
        harness.drain();
    }
    // Gives the network's index in the manager's list, which joinWith() uses as the table row, or
    // -1 when the name is absent. Entries without a string under "NetworkName" are passed over but
    // still count as rows.
    long rowOf(const std::string& name) {
        // The local copy keeps the pointers into its entries valid throughout the loop.
        const Value list = wifiManager->networkList();
        for (std::size_t i = 0; list.arrayValue() && i < list.arrayValue()->size(); ++i) {
            const Value* entryName = list.arrayValue()->at(i).find("NetworkName");
            if (entryName && entryName->stringValue() && *entryName->stringValue() == name) return static_cast<long>(i);
        }
        return -1;
    }
    // Chooses the network, continues and types `password` into the sheet.
    void joinWith(const char* password) {
        // The networks come from another process, so the row may not exist yet. It is looked up
        // again for the selection, as its index can change with the list.
        ASSERT_TRUE(harness.pumpUntil([&] { return rowOf("Harbour Home") >= 0; }, std::chrono::seconds(30)));
        ASSERT_TRUE(harness.driver.selectRow(network::SelectWiFiController::kNetworkTable, rowOf("Harbour Home")));
        ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
        // Typing has to wait until the sheet that Continue opens has its password field.
        ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists(network::WiFiJoinSheet::kPasswordField); }));
        ASSERT_TRUE(harness.type(network::WiFiJoinSheet::kPasswordField, password));
        ASSERT_TRUE(harness.press(network::WiFiJoinSheet::kJoinButton));
    }

    ipc_testing::PrivateBus bus;
    PaneHarness harness;
    std::unique_ptr<ipc_testing::ChildProcess> platformd;
    network::InternetReachabilityWatcher watcher;
    std::shared_ptr<network::NetworkingManager> networkManager;
    std::shared_ptr<network::WiFiManager> wifiManager;
};

TEST_F(WiFiJoinInProcess, AWrongPasswordGivesTheAlertAndTheRightOneJoinsAndReachesTheInternet) {
    joinWith("not-the-password");
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::KeepButtonsDisabled);
    // The alert of a network that could not be joined; Try Again stays on the pane.
    auto sheet = [&] { return harness.controller->setupWindow()->attachedSheet(); };
    // The alert is attached separately from the completion, so it gets a wait of its own before
    // sheet() is dereferenced.
    ASSERT_TRUE(harness.pumpUntil([&] { return sheet() != nullptr; }));
    auto* message =
        dynamic_cast<platform::ui::TextField*>(harness.driver.findIn(*sheet()->contentView(), "Alert Message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->stringValue(), PelwickStrings::localized("WIFI_MANAGER_GENERIC_ERROR_TITLE"));
    auto* tryAgain =
        dynamic_cast<platform::ui::Button*>(harness.driver.findIn(*sheet()->contentView(), "Alert Button 2"));
    ASSERT_NE(tryAgain, nullptr);
    EXPECT_EQ(tryAgain->title(), "Try Again");
    ASSERT_TRUE(tryAgain->performClick());
    // Checked before the second attempt, so that the reachability found at the end can only come
    // from the successful join.
    EXPECT_FALSE(networkManager->internetIsReachable());

    // The refused join completed with the buttons kept disabled; joinWith() presses Continue again
    // and so needs it enabled first.
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.isEnabled(PaneHarness::kContinueButton); }));
    joinWith("lighthouse-42");
    // The settings wait for the internet on the process clock, which moves
    // here while the join and the reachability answer arrive for real.
    ASSERT_TRUE(harness.pumpUntil(
        [&] {
            // Each round moves the process clock by 200 ms, so five rounds pass one second of it
            // however little real time they take. The limit of 60 seconds bounds the wait.
            harness.driver.advance(std::chrono::milliseconds(200));
            // The count runs over the whole test: the first completion was the refused join, the
            // second is this one.
            return harness.completions() >= 2;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(networkManager->internetIsReachable());
    EXPECT_TRUE(networkManager->wasConnectedToWiFi());
    EXPECT_EQ(wifiManager->currentWirelessNetworkName(), std::optional<std::string>("Harbour Home"));
    EXPECT_FALSE(harness.capture.contains("lighthouse-42"));
}

}  // namespace
