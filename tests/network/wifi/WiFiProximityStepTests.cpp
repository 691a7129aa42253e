// The Wi-Fi item's proximity step: networks a nearby device handed over are
// joined instead of showing the pane, the outcome is noted for analytics, and
// the usual rules decide otherwise. First as a table over a fake model, then
// through the real model (made over a given list, so no refresh is needed)
// and the in-memory Wi-Fi service, which shows the join runs once per run.
// Also the model's override of its default interface.

#include "../NetworkFlowFakes.h"

#include "network/wifi/WiFiFlowItem.h"
#include "network/wifi/WiFiManager.h"
#include "network/wifi/WiFiNetworkList.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeProximitySetupManager.h"
#include "support/fakes/FakeWiFiService.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace network;
using network_test::FakeNetworkFlowManager;
using network_test::FakeWiFiModel;
using platform::Secret;
using platform::Value;
namespace wifi = platform::wifi;

using Passwords = std::vector<std::optional<Secret>>;

// Builds the list in the shape the item receives it: one dictionary per name, with the SSID both
// as raw bytes and as text. Passwords are not part of it; they travel in a separate Passwords
// list, which the tests fill with one entry per network.
platform::Array handedOver(const std::vector<std::string>& names) {
    platform::Array networks;
    for (const auto& name : names)
        networks.push_back(Value::dictionary({{"SSID", Value(wifi::ssidBytes(name))}, {"SSID_STR", name}}));
    return networks;
}

// Runs the item's question as the flow does, off the main thread.
bool needsToRun(WiFiFlowItem& item) {
    // The question runs on a worker while this thread keeps pumping, so anything posted to the
    // main run loop in the meantime can still be carried out. Waiting on the future directly would
    // block that loop.
    auto answer = std::async(std::launch::async, [&] {
        std::optional<bool> runs;
        // The reply has to arrive before needsToRun returns. The local is returned straight
        // afterwards, so it stays empty if the callback has not been called by then, and the check
        // on has_value below fails.
        item.needsToRun([&](bool r) { runs = r; });
        return runs;
    });
    // A wait of zero seconds only polls the future, which lets the pump keep turning between
    // polls. The get() that follows then finds the answer ready.
    EXPECT_TRUE(testing_support::pumpUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto runs = answer.get();
    EXPECT_TRUE(runs.has_value()) << "needsToRun replies exactly once";
    // A missing reply has already failed the expectation above; true, the answer that shows the
    // pane, merely lets the caller carry on.
    return runs.value_or(true);
}

// Each row breaks one link of the chain: session, networks, passwords, join, apply. The pane is
// skipped only in the last row, where nothing is broken. The call counts show where the chain
// stops: a failed join gives 1 join and 0 applies, while failed settings give 1 and 1 and still
// show the pane.
TEST(WiFiProximityStepTest, HandedOverNetworksSkipThePaneOnlyWhenJoinedAndApplied) {
    const struct Case {
        const char* name;
        bool session;         // a nearby-device session exists
        bool sentNetworks;
        bool sentPasswords;
        bool joins;           // the model's answer
        bool applies;         // the networking manager's answer
        // The expected answer of needsToRun: true shows the pane, false skips it.
        bool runs;
        // The text after the operation's name in the analytics call: "1" when the networks were
        // joined and applied, "0" in the other rows.
        const char* note;
        int joinCalls;
        int applyCalls;
    } cases[] = {
        {"no session", false, true, true, true, true, true, "0", 0, 0},
        {"nothing sent", true, false, false, true, true, true, "0", 0, 0},
        {"networks without passwords", true, true, false, true, true, true, "0", 0, 0},
        {"passwords without networks", true, false, true, true, true, true, "0", 0, 0},
        {"join fails", true, true, true, false, true, true, "0", 1, 0},
        {"joined but the settings fail", true, true, true, true, false, true, "0", 1, 1},
        {"joined and applied", true, true, true, true, true, false, "1", 1, 1},
    };
    for (const auto& c : cases) {
        // Fresh fakes for each row, so the counters and the recorded calls start from nothing.
        auto net = std::make_shared<FakeNetworkFlowManager>();
        auto model = std::make_shared<FakeWiFiModel>();
        auto proximity = std::make_shared<fakes::FakeProximitySetupManager>();
        auto analytics = std::make_shared<fakes::FakeAnalyticsManager>();
        if (c.sentNetworks) proximity->sentWifiNetworks = handedOver({"Home"});
        if (c.sentPasswords) proximity->sentWifiPasswords = Passwords{Secret("correct horse")};
        model->proximityAnswer = c.joins;
        net->applyAnswer = c.applies;
        // Without a session the item gets a null proximity manager, even though the fake was
        // filled above. The first row therefore has data and willing answers, and still must make
        // no join.
        WiFiFlowItem item(net, model, HXPrimaryType::Pelwick, HXSecondaryType::None,
                          {c.session ? proximity : nullptr, analytics, nullptr});
        EXPECT_EQ(needsToRun(item), c.runs) << c.name;
        // The whole list of calls is compared, so a row passes only with a single note, and the
        // rows that never attempt a join must note their "0" too.
        EXPECT_EQ(analytics->calls.lines(),
                  std::vector<std::string>{std::string("noteNetworkJoinedUsingProximityData ") + c.note})
            << c.name;
        EXPECT_EQ(model->proximityJoins.load(), c.joinCalls) << c.name;
        EXPECT_EQ(net->applyCalls.load(), c.applyCalls) << c.name;
        // The value is looked at only in rows that reach the apply call, where it must be 15.
        if (c.applyCalls) {
            EXPECT_EQ(net->seconds.load(), 15) << c.name;
        }
    }
}

// Analytics is optional: with a null collector a successful join and apply must still skip the
// pane.
TEST(WiFiProximityStepTest, WithoutAnAnalyticsCollectorTheStepStillDecides) {
    auto net = std::make_shared<FakeNetworkFlowManager>();
    auto model = std::make_shared<FakeWiFiModel>();
    auto proximity = std::make_shared<fakes::FakeProximitySetupManager>();
    proximity->sentWifiNetworks = handedOver({"Home"});
    // One entry that holds no password. The list itself is present, so this counts as passwords
    // having been sent, unlike the row above that sends networks without passwords.
    proximity->sentWifiPasswords = Passwords{std::nullopt};
    model->proximityAnswer = true;
    WiFiFlowItem item(net, model, HXPrimaryType::Pelwick, HXSecondaryType::None, {proximity, nullptr, nullptr});
    EXPECT_FALSE(needsToRun(item));
}

// The real model over the in-memory service: the handed-over network is in
// the list the model was made with, so the join by name finds it.
TEST(WiFiProximityModelTest, TheHandedOverNetworkIsJoinedOncePerRun) {
    // Obtains the main run loop on the test's own thread, before needsToRun starts a worker that
    // might otherwise be the first to ask for it.
    platform::RunLoop::main();
    const struct {
        const char* password;
        bool runs;
        const char* note;
    } cases[] = {{"correct horse", false, "1"}, {"wrong", true, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        testing_support::TempRoot root;
        // Capturing starts before the model and the item are made, so the password check at the
        // end covers all they log.
        platform::log::Capture capture;
        wifi::WiFiNetwork home;
        home.ssidString = "Home";
        home.ssid = wifi::ssidBytes("Home");
        home.bssid = "aa:bb:cc:00:00:01";
        home.rssi = -60;
        home.security = wifi::kSecurityWPA2Personal;
        auto service = std::make_shared<fakes::FakeWiFiService>();
        // The service knows the network by this password only. The row's password is what the
        // nearby device sends, so "wrong" reaches the join and fails there.
        service->addNetwork(home, "correct horse");
        auto net = std::make_shared<FakeNetworkFlowManager>();
        // The model and the item share one networking manager, so the checks on net below see what
        // either of them did to it.
        auto model = std::make_shared<WiFiManager>(net, platform::Array{networkEntry(home)}, service, nullptr);
        auto proximity = std::make_shared<fakes::FakeProximitySetupManager>();
        auto analytics = std::make_shared<fakes::FakeAnalyticsManager>();
        proximity->sentWifiNetworks = handedOver({"Home"});
        proximity->sentWifiPasswords = Passwords{Secret(c.password)};
        WiFiFlowItem item(net, model, HXPrimaryType::Pelwick, HXSecondaryType::None, {proximity, analytics, nullptr});

        // Later passes answer from the first join without joining, or applying the settings, again.
        for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(needsToRun(item), c.runs);
        // One join after three passes, in the failing row as well: a failed join is remembered
        // just like a successful one and is not tried again.
        EXPECT_EQ(service->calls.countOperation("join"), 1u);
        EXPECT_EQ(net->applyCalls.load(), c.runs ? 0 : 1);
        // The note, unlike the join, is repeated: three passes leave three notes, all with the
        // remembered outcome.
        EXPECT_EQ(analytics->calls.count(std::string("noteNetworkJoinedUsingProximityData ") + c.note), 3u);
        EXPECT_EQ(model->didJoinNetworkUsingProximityData(), !c.runs);
        EXPECT_EQ(net->connectedToWiFi.load(), !c.runs);
        // Neither password may appear in the log. The search is for plain text, so any logged
        // message with the word "wrong" in it would fail the second row.
        EXPECT_FALSE(capture.contains(c.password));
    }
}

// The four rows combine the build kind with the presence of an override. Only an internal build
// with an override answers "usb0"; the others fall back to the service, which gives "wl1" for the
// list wl0, wl1.
TEST(WiFiDefaultInterfaceTest, TheOverrideCountsOnlyOnAnInternalBuild) {
    const struct {
        bool internal;
        std::optional<std::string> override;
        std::optional<std::string> expected;
    } cases[] = {
        {false, std::nullopt, "wl1"},
        {false, "usb0", "wl1"},
        {true, std::nullopt, "wl1"},
        {true, "usb0", "usb0"},
    };
    for (const auto& c : cases) {
        testing_support::TempRoot root;
        if (c.internal)
            root.write("/etc/arvenel/build.plist",
                       platform::plist::serialize(
                           Value::dictionary({{"InternalContent", Value::array({"corvane.Arvenel"})}})));
        auto service = std::make_shared<fakes::FakeWiFiService>();
        service->setInterfaces({"wl0", "wl1"});
        WiFiManager model(std::make_shared<FakeNetworkFlowManager>(), platform::Array{}, service, nullptr);
        model.setOverrideDefaultInterface(c.override);
        EXPECT_EQ(model.defaultInterface(), c.expected) << c.internal << c.override.value_or("-");
        // The override reads back as it was set even where defaultInterface ignores it, so a
        // stored override does not mean that it is in effect.
        EXPECT_EQ(model.overrideDefaultInterface(), c.override);
        // Hardware is the service's answer, whatever the override.
        service->setInterfaces({});
        // With no interfaces left there is nothing to fall back on. An internal build still
        // answers its override, "usb0", and the other rows answer nothing.
        EXPECT_EQ(model.defaultInterface(), c.internal ? c.override : std::nullopt);
        EXPECT_FALSE(model.wavletAvailable());
    }
}

}  // namespace
