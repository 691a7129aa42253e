// The Wi-Fi model: the list's placeholder and refreshes as a table, the
// country-code votes, and applySettings over the in-memory Wi-Fi service
// with a dialog that types the password a test chooses.

#include "../NetworkFlowFakes.h"

#include "network/wifi/WiFiManager.h"
#include "network/wifi/WiFiNetworkList.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/log/Log.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeWiFiService.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace network;
using network_test::FakeNetworkFlowManager;
using platform::Value;
using platform::wifi::WiFiNetwork;
namespace wifi = platform::wifi;

// Every network made here has the same BSSID, so the tests tell them apart by name. Leaving
// country as nullopt makes a network that adds no country vote.
WiFiNetwork makeNetwork(const std::string& ssid, std::int64_t security, std::int64_t rssi = -60,
                        std::optional<std::string> country = std::nullopt) {
    WiFiNetwork network;
    network.ssidString = ssid;
    network.ssid = wifi::ssidBytes(ssid);
    network.bssid = "aa:bb:cc:00:00:01";
    network.rssi = rssi;
    network.security = security;
    network.countryCode = std::move(country);
    return network;
}

// Carries the name alone, so neither the placeholder flag nor the separator flag is set and the
// list code takes it for an ordinary row.
Value named(const std::string& name) { return Value::dictionary({{kKeyNetworkName, name}}); }
// The default text differs from the "new" that the table test passes in, so a row left unreplaced
// shows up in the compared names.
Value placeholderRow(const std::string& text = "old") {
    return Value::dictionary({{kKeyWirelessScanningPlaceholder, true}, {kKeyNetworkName, text}});
}
Value separatorRow() { return Value::dictionary({{kKeyWirelessIsSeparator, true}, {kKeyNetworkName, ""}}); }

// Dereferences the name without a check, so every row given to it must hold a string under
// kKeyNetworkName. That is why separatorRow carries an empty name instead of none.
std::vector<std::string> namesOf(const platform::Array& list) {
    std::vector<std::string> names;
    for (const auto& entry : list) names.push_back(*entry.find(kKeyNetworkName)->stringValue());
    return names;
}

// Counts by the flag and not by the text, so a leftover placeholder is found whatever it says.
std::size_t placeholders(const platform::Array& list) {
    return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [](const Value& entry) {
        return entryFlag(entry, kKeyWirelessScanningPlaceholder);
    }));
}

// The first placeholder found keeps its position and takes the new text, later ones are dropped,
// and a list without one gets it at the end. So old, A, old becomes new, A, while A alone becomes
// A, new.
TEST(WiFiNetworkListTest, ThePlaceholderIsReplacedWhereverItStandsAndNeverDoubled) {
    const struct Case {
        const char* name;
        platform::Array list;
        std::vector<std::string> expected;
    } cases[] = {
        {"empty", {}, {"new"}},
        {"first", {placeholderRow(), named("A")}, {"new", "A"}},
        {"middle", {named("A"), placeholderRow(), named("B")}, {"A", "new", "B"}},
        {"last", {named("A"), placeholderRow()}, {"A", "new"}},
        {"none", {named("A")}, {"A", "new"}},
        {"two already", {placeholderRow(), named("A"), placeholderRow()}, {"new", "A"}},
    };
    for (const auto& c : cases) {
        auto result = withScanningPlaceholder(c.list, "new");
        EXPECT_EQ(namesOf(result), c.expected) << c.name;
        EXPECT_EQ(placeholders(result), 1u) << c.name;
        // A second pass still has exactly one.
        EXPECT_EQ(placeholders(withScanningPlaceholder(result, "again")), 1u) << c.name;
    }
}

TEST(WiFiNetworkListTest, ARefreshAddsDropsSortsAndKeepsWhatWasFirstScanned) {
    // "home" is listed at -80 and scanned again below at -40, so the signal left in the result
    // tells which of the two scans won.
    platform::Array list = {placeholderRow(), separatorRow(), networkEntry(makeNetwork("home", wifi::kSecurityWPA2Personal, -80))};
    auto result = refreshedList(list, {makeNetwork("Cafe", wifi::kSecurityOpen, -50, "fr"),
                                       makeNetwork("home", wifi::kSecurityWPA2Personal, -40, "FR"),
                                       makeNetwork("", wifi::kSecurityOpen), makeNetwork("Zoo", 4096)});
    // The empty name is the separator; the placeholder and the scanned network with an empty SSID
    // are both gone. The order ignores case: by plain byte order "Zoo" would come before "home".
    EXPECT_EQ(namesOf(result.list), (std::vector<std::string>{"", "Cafe", "home", "Zoo"}));
    EXPECT_EQ(placeholders(result.list), 0u);
    // "fr" and "FR" both count as FR, one vote for each network that names a country. "home" votes
    // although it was already listed, and "Zoo" has no country and adds nothing.
    EXPECT_EQ(result.countryCodes, (std::vector<std::string>{"FR", "FR"}));
    // The listed network keeps the signal of the scan that first listed it.
    EXPECT_EQ(result.list[2].find(kKeyNetworkBars)->integerValue(), -80);
    EXPECT_TRUE(entryFlag(result.list[1], kKeyPasswordProtected) == false);
    // A security value other than the open one marks the row as password protected, while "Cafe"
    // above is open and is not marked.
    EXPECT_TRUE(entryFlag(result.list[3], kKeyPasswordProtected));
    // A network the next scan misses is gone; the separator stays; a failed scan empties the rest.
    auto next = refreshedList(result.list, {makeNetwork("Cafe", wifi::kSecurityOpen)});
    EXPECT_EQ(namesOf(next.list), (std::vector<std::string>{"", "Cafe"}));
    // An empty scan result drops every network but not the separator, so the list never loses its
    // fixed row.
    EXPECT_EQ(namesOf(refreshedList(next.list, {}).list), (std::vector<std::string>{""}));
}

TEST(WiFiNetworkListTest, CountryVotesAreBounded) {
    std::vector<std::string> codes;
    // Offers 300 votes in all, so the size check below can hold only while kMaxCountryCodeVotes is
    // no larger than that. The last vote offered must also be the last one kept.
    for (int i = 0; i < 100; ++i) appendCountryCodeVotes(codes, {"DE", "FR", "IT"});
    EXPECT_EQ(codes.size(), kMaxCountryCodeVotes);
    EXPECT_EQ(codes.back(), "IT");
}

// A dialog that joins through the service with the password the test typed.
class TypingJoinDialog : public wifi::WiFiJoinInterface {
public:
    // Keeps a reference and not a share of ownership, so the service must outlive every join made
    // through the dialog.
    explicit TypingJoinDialog(wifi::WiFiService& service) : service_(service) {}
    // Calls done on the caller's thread before returning, whether the join worked or not. A result
    // without a network is reported as a cancelled join and never reaches the service.
    void joinScanResult(const wifi::DisplayedScanResult& result, std::optional<wifi::WiFiAuthorization>,
                        Completion done) override {
        if (!result.network) return done(platform::Error(wifi::kWiFiErrorDomain, wifi::kErrorJoinCancelled, {}));
        wifi::JoinRequest request;
        request.network = *result.network;
        // The password is read at the time of the join, so a test can change typed between
        // attempts on the same dialog.
        request.password = platform::Secret(typed);
        done(service_.join("wl0", request));
    }
    std::string typed;

private:
    wifi::WiFiService& service_;
};

class WiFiModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main();
        // The networks are added before the manager is made, so its first scan already finds both.
        // Their country codes differ in case on purpose of the vote check: "de" and "DE" must
        // count as the same country.
        service->addNetwork(makeNetwork("Home", wifi::kSecurityWPA2Personal, -60, "de"), "correct horse");
        service->addNetwork(makeNetwork("Cafe", wifi::kSecurityOpen, -75, "DE"));
        manager = WiFiManager::make(net, service, dialog);
    }
    // Polling stops before the manager is released, and the run loop is then drained so that work
    // already queued on it runs while the fixture's members still exist.
    void TearDown() override {
        manager->stopPollingForNetworks();
        manager.reset();
        platform::RunLoop::main().runUntilIdle();
    }
    // Waits for the first scan to replace the placeholder with the two networks from SetUp. A test
    // that adds or removes a network before calling this must change the count.
    bool refreshed() {
        return testing_support::pumpUntil([&] {
            auto list = manager->networkList();
            return list.arrayValue() && list.arrayValue()->size() == 2 && placeholders(*list.arrayValue()) == 0;
        });
    }
    template <typename F>
    auto offMain(F work) {
        // The async policy matters: a deferred future never reports ready to wait_for, so the pump
        // below would not end. The work runs on its own thread while this one keeps serving the
        // main run loop.
        auto result = std::async(std::launch::async, std::move(work));
        EXPECT_TRUE(testing_support::pumpUntil(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return result.get();
    }

    testing_support::TempRoot root;
    platform::log::Capture capture;
    std::shared_ptr<fakes::FakeWiFiService> service = std::make_shared<fakes::FakeWiFiService>();
    // Built from *service, so service has to stay declared above it; members are also destroyed in
    // reverse, which takes the dialog away first.
    std::shared_ptr<TypingJoinDialog> dialog = std::make_shared<TypingJoinDialog>(*service);
    std::shared_ptr<FakeNetworkFlowManager> net = std::make_shared<FakeNetworkFlowManager>();
    std::shared_ptr<WiFiManager> manager;
};

TEST_F(WiFiModelTest, TheFirstRefreshListsTheNetworksSortedAndCountsTheirCountries) {
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(namesOf(*manager->networkList().arrayValue()), (std::vector<std::string>{"Cafe", "Home"}));
    // One vote comes from each network, and "de" is raised to upper case before it is counted.
    EXPECT_EQ(manager->countryCodes(), (std::vector<std::string>{"DE", "DE"}));
    EXPECT_TRUE(manager->wavletAvailable());
    EXPECT_TRUE(capture.contains("Starting WiFi polling"));
}

TEST_F(WiFiModelTest, ApplyingJoinsWithTheRightPasswordOnlyAndKeepsOnlyThatPassword) {
    ASSERT_TRUE(refreshed());
    // Index 1 is "Home" because the sorted list is Cafe, Home. The row is copied, so the same
    // selection can be made again in each case.
    const Value home = manager->networkList().arrayValue()->at(1);
    // The order of the rows matters, since applyCalls adds up over the whole loop: it must stay 0
    // through both failures and become 1 with the last row. A row added after the success would
    // need another expected count.
    struct Case {
        const char* typed;
        bool required;
        bool applied;
        const char* alertTitle;  // nullptr: no alert
    } cases[] = {
        {"wrong", false, false, "Could not join the network"},
        {"wrong", true, false, "no internet"},  // a required connection asks for one
        {"correct horse", false, true, nullptr},
    };
    for (const auto& c : cases) {
        dialog->typed = c.typed;
        net->connectionRequired = c.required;
        manager->setUserSelectedNetwork(home);
        // A fresh alert for each case, so a title left by an earlier failure cannot satisfy a
        // later check.
        PelwickErrorAlertDictionary alert;
        EXPECT_EQ(offMain([&] { return manager->applySettings(&alert); }), c.applied) << c.typed;
        if (c.alertTitle) {
            EXPECT_EQ(alert.title, std::optional<std::string>(c.alertTitle)) << c.typed;
        }
        EXPECT_EQ(net->applyCalls.load(), c.applied ? 1 : 0);
    }
    EXPECT_TRUE(net->connectedToWiFi.load());
    EXPECT_EQ(manager->currentWirelessNetworkName(), std::optional<std::string>("Home"));
    // The wrong password was tried twice for the same network, yet only the one that joined is
    // stored.
    EXPECT_EQ(service->storedPasswords(), (std::map<std::string, std::string>{{"Home", "correct horse"}}));
    // The log capture covers the whole test, including the successful join, so the password must
    // not have been written at any step.
    EXPECT_FALSE(capture.contains("correct horse"));
}

// A service whose saving of the join configuration waits until the test lets it go.
class HeldSaveService : public fakes::FakeWiFiService {
public:
    // Signals entered, then blocks the calling thread until release is set. A promise can be set
    // only once, so each service of this type allows a single save.
    wifi::SavedJoinConfiguration saveJoinConfiguration(const std::string& interfaceName) override {
        entered.set_value();
        released.wait();
        return FakeWiFiService::saveJoinConfiguration(interfaceName);
    }
    std::promise<void> entered;
    std::promise<void> release;
    // Initialized from release, which must therefore be declared before it. Being a shared future,
    // it lets the wait return at once when release was set earlier.
    std::shared_future<void> released = release.get_future().share();
};

TEST(WiFiModelLifetimeTest, ASaveStillRunningWhenTheModelIsDroppedFinishesWithTheModelStillThere) {
    platform::RunLoop::main();
    platform::log::Capture capture;
    auto service = std::make_shared<HeldSaveService>();
    service->addNetwork(makeNetwork("Home", wifi::kSecurityWPA2Personal), "correct horse");
    auto dialog = std::make_shared<TypingJoinDialog>(*service);
    dialog->typed = "correct horse";
    auto net = std::make_shared<FakeNetworkFlowManager>();
    auto manager = WiFiManager::make(net, service, dialog);
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        auto list = manager->networkList();
        return list.arrayValue() && list.arrayValue()->size() == 1 && placeholders(*list.arrayValue()) == 0;
    }));
    manager->setUserSelectedNetwork(manager->networkList().arrayValue()->at(0));
    // Passes no alert, as none is expected here. The call runs on another thread so that this one
    // can pump the run loop it may depend on.
    auto applied = std::async(std::launch::async, [&] { return manager->applySettings(nullptr); });
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] { return applied.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // applySettings has to return while the save is still held back, which shows that it does not
    // wait for the save to finish.
    ASSERT_TRUE(applied.get());
    // Makes sure the save has really begun before the model is dropped; otherwise the test could
    // pass without the two ever overlapping.
    ASSERT_EQ(service->entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // The owner lets go while the save is still running; the save then ends
    // and keeps what it learnt in joins that must still exist.
    manager->stopPollingForNetworks();
    // A weak pointer watches the model without keeping it alive, so it expires only when the last
    // owner, the running save included, has let go.
    std::weak_ptr<WiFiManager> model = manager;
    manager.reset();
    // Set only after the owner's reference is gone, so whatever the save does next relies on the
    // reference it holds itself.
    service->release.set_value();
    EXPECT_TRUE(testing_support::pumpUntil([&] { return model.expired(); }));
    EXPECT_TRUE(capture.contains("Saved joined wifi information with uuid: 00000000-0000-0000-0000-000000000001"));
}

TEST_F(WiFiModelTest, NoInterfaceLeavesThePlaceholderAndNoHardware) {
    service->setInterfaces({});
    // A second manager beside the fixture's own, made after the interfaces were emptied so that it
    // never sees one. TearDown knows nothing of it, so the test stops its polling itself.
    auto bare = WiFiManager::make(net, service, dialog);
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        auto list = bare->networkList();
        return list.arrayValue() && placeholders(*list.arrayValue()) == 1;
    }));
    EXPECT_FALSE(bare->wavletAvailable());
    bare->stopPollingForNetworks();
}

}  // namespace

namespace {

// The refresh period and the polling switch, on the manual clock.
class WiFiPollingTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main();
        // Installed before the manager is made, so the timer that starts with it runs on the
        // manual clock and moves only through advance.
        platform::Clock::install(clock);
        service->addNetwork(makeNetwork("Home", wifi::kSecurityWPA2Personal), "correct horse");
        manager = WiFiManager::make(net, service, nullptr);
    }
    void TearDown() override {
        manager->stopPollingForNetworks();
        manager.reset();
        platform::RunLoop::main().runUntilIdle();
        // Comes last, when the manager is gone and the queued work has run, so nothing from the
        // test still counts on the manual clock.
        platform::Clock::install(nullptr);
    }
    std::size_t scans() const { return service->calls.countOperation("scan"); }
    // Whether the model polls once what was asked of it so far is done; its
    // queue waits for the main thread, so the question goes from another.
    bool polling() {
        auto answer = std::async(std::launch::async, [this] { return manager->isPolling(); });
        EXPECT_TRUE(testing_support::pumpUntil(
            [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return answer.get();
    }
    // Moves the clock and lets every refresh that fell due finish.
    void advance(std::chrono::seconds seconds) {
        clock->advance(seconds);
        // The answer is thrown away; the call serves as a barrier. It comes back only after the
        // work queued before it, so scans() read afterwards includes the refreshes that fell due.
        polling();
    }

    testing_support::TempRoot root;
    platform::log::Capture capture;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<fakes::FakeWiFiService> service = std::make_shared<fakes::FakeWiFiService>();
    std::shared_ptr<FakeNetworkFlowManager> net = std::make_shared<FakeNetworkFlowManager>();
    std::shared_ptr<WiFiManager> manager;
};

TEST_F(WiFiPollingTest, TheListIsScannedAtOnceThenEveryTenSecondsUntilPollingStops) {
    // Also waits for the first scan to finish, without which the count on the next line could
    // still be 0.
    EXPECT_TRUE(polling());
    EXPECT_EQ(scans(), 1u);
    advance(std::chrono::seconds(9));
    EXPECT_EQ(scans(), 1u);
    advance(std::chrono::seconds(1));
    EXPECT_EQ(scans(), 2u);
    advance(std::chrono::seconds(10));
    EXPECT_EQ(scans(), 3u);
    // A second start while polling makes no second timer.
    manager->startPollingForNetworks();
    // Thirty seconds have now passed since the start, giving scans at 0, 10, 20 and 30. A second
    // timer would push the count past 4.
    advance(std::chrono::seconds(10));
    EXPECT_EQ(scans(), 4u);

    manager->stopPollingForNetworks();
    EXPECT_FALSE(polling());
    // Six full periods go by, so a timer that survived the stop would have shown itself.
    advance(std::chrono::seconds(60));
    EXPECT_EQ(scans(), 4u);
    // Started again, it scans at once and counts its period from then.
    manager->startPollingForNetworks();
    EXPECT_TRUE(polling());
    EXPECT_EQ(scans(), 5u);
    advance(std::chrono::seconds(10));
    EXPECT_EQ(scans(), 6u);
}

// The pane starts and stops polling on the main thread while the flow stops
// it from its own threads: no start may leave a timer that a stop misses.
TEST_F(WiFiPollingTest, StartsAndStopsFromSeveralThreadsLeaveNoTimerBehindTheLastStop) {
    constexpr int kTrials = 20;
    constexpr int kRounds = 400;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(trial);
        // Must equal the number of threads started below, four starters and two stoppers, or the
        // wait for zero never ends as intended.
        std::atomic<int> running{6};
        auto starter = [&] {
            for (int i = 0; i < kRounds; ++i) manager->startPollingForNetworks();
            --running;
        };
        auto stopper = [&] {
            for (int i = 0; i < kRounds; ++i) manager->stopPollingForNetworks();
            --running;
        };
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) threads.emplace_back(starter);
        for (int i = 0; i < 2; ++i) threads.emplace_back(stopper);
        // Pumps until every thread has finished its rounds before joining them, because a plain
        // join would block the main thread that the manager's queue may be waiting for.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return running.load() == 0; }, std::chrono::seconds(60)));
        for (auto& thread : threads) thread.join();
        // Runs after all threads are joined, so it is certain to be the last request and no start
        // can follow it.
        manager->stopPollingForNetworks();
        EXPECT_FALSE(polling());
        // The number of scans made during the race depends on how the threads interleaved, so only
        // the change from here on is checked.
        const auto before = scans();
        advance(std::chrono::seconds(60));
        ASSERT_EQ(scans(), before) << "a timer outlived the last stop";
    }
}

}  // namespace
