// Applying the network settings: the wired configuration through the store,
// the decision whether the person may go on, and what follows a connection.

#include "NetworkSettingsFixture.h"

#include "support/LogChecks.h"

namespace network_test {
namespace {

using network::NetworkingManager;

// Builds a dynamic state that holds nothing but links: {{"en0", true}, {"en1", false}} becomes two
// Ethernet entries, the first one active.
Value links(std::initializer_list<std::pair<const char*, bool>> ethernet) {
    platform::Array list;
    for (const auto& [device, active] : ethernet)
        list.push_back(Value::dictionary({{"DeviceName", device}, {"Type", "Ethernet"}, {"Active", active}}));
    return Value::dictionary({{"Links", Value(std::move(list))}});
}

// DNS servers and search domains stay unset on purpose of the log test below, which expects them
// printed as "(null)".
network::WiredSettings manualSettings() {
    network::WiredSettings s;
    s.configurationMethod = "Manual";
    s.ipAddress = "192.168.1.20";
    s.subnetMask = "255.255.255.0";
    s.router = "192.168.1.1";
    return s;
}

// One row of the table: the links and the scripted store results go in, and the answer, the number
// of commits and the state of each service come out. An empty commitResults leaves the commits to
// succeed.
struct ConfigureCase {
    const char* what;
    std::vector<std::pair<const char*, bool>> ethernet;  // device, link up
    std::vector<bool> commitResults;
    bool applyResult;
    bool answer;
    int commits;
    std::vector<bool> configured;  // per service: written with the manual method
};

class ConfigureManualTest : public NetworkSettingsFixture {};

// An active link narrows the work to its own service; with no active link each Ethernet service is
// written and committed in turn. The first failed commit ends the run: results {false, true} give
// one commit and leave both services unwritten, while {true, false} give two commits and keep the
// first service. Having no Ethernet service at all is a failure, not an empty success.
TEST_F(ConfigureManualTest, WritesThePluggedInServiceOrEveryEthernetServiceAndEveryFailureCounts) {
    const std::vector<ConfigureCase> cases = {
        {"cable in the second", {{"en0", false}, {"en1", true}}, {}, true, true, 1, {false, true}},
        {"no cable: both, both succeed", {{"en0", false}, {"en1", false}}, {}, true, true, 2, {true, true}},
        {"no cable: the first fails", {{"en0", false}, {"en1", false}}, {false, true}, true, false, 1, {false, false}},
        {"no cable: the second fails", {{"en0", false}, {"en1", false}}, {true, false}, true, false, 2, {true, false}},
        {"the apply fails", {{"en0", true}}, {}, false, false, 1, {true}},
        {"no Ethernet service", {}, {}, true, false, 0, {}},
    };
    for (const ConfigureCase& c : cases) {
        // Replaced before makeManager(), because the session opener copies the store pointer when
        // the manager is built; a later swap would leave the manager on the previous case's store.
        store = std::make_shared<FakeStore>();
        platform::Array services;
        platform::Array stateLinks;
        for (const auto& [device, active] : c.ethernet) {
            // Service and link are added in the same pass, so index i means the same device here,
            // in the stored document and in the expected list.
            services.push_back(service((std::string("svc-") + device).c_str(), device, keys::kEthernet));
            stateLinks.push_back(Value::dictionary({{"DeviceName", device}, {"Type", "Ethernet"}, {"Active", active}}));
        }
        store->stored = documentWith(std::move(services));
        store->commitResults = c.commitResults;
        store->applyResult = c.applyResult;
        state = Value::dictionary({{"Links", Value(std::move(stateLinks))}});
        auto manager = makeManager();
        manager->setUserChoice("lan");
        manager->setWiredSettings(manualSettings());

        // Runs off the main thread because the manager may wait for the store, which it does not
        // do on the main thread.
        EXPECT_EQ(offMain([&] { return manager->configureManual(); }), c.answer) << c.what;
        EXPECT_EQ(store->commits, c.commits) << c.what;
        // What was committed stays in the store whatever the final answer is: in the case where
        // the apply fails, the answer is false although the service already holds the manual
        // method.
        for (std::size_t i = 0; i < c.configured.size(); ++i) {
            // A service that was not written may have no IPv4 entry, so the null check has to come
            // before the method is looked up.
            const Value* ipv4 = storedService(*store, i).find(keys::kIPv4);
            EXPECT_EQ(ipv4 != nullptr && *ipv4->find(keys::kConfigMethod) == Value("Manual"), c.configured[i])
                << c.what << ", service " << i;
            if (c.configured[i]) {
                EXPECT_EQ(*storedService(*store, i).find(keys::kEnabled), Value(true)) << c.what;
            }
        }
        watcher.reset();
    }
}

// The store holds only an Ethernet service. The missing Wi-Fi service is reported before anything
// is written, hence no commit.
TEST_F(ConfigureManualTest, AWiFiChoiceWithoutAWiFiServiceFails) {
    store->stored = documentWith({service("svc-en0", "en0", keys::kEthernet)});
    auto manager = makeManager();
    manager->setUserChoice("wifi");
    EXPECT_FALSE(offMain([&] { return manager->configureManual(); }));
    EXPECT_TRUE(testing_support::logged(log, "unable to find service for connection type"));
    EXPECT_EQ(store->commits, 0);
}

TEST_F(ConfigureManualTest, TheDebugDefaultLogsTheSettingsFirst) {
    store->stored = documentWith({service("svc-en0", "en0", keys::kEthernet)});
    // The platform hook reads this member through the fixture on each call, so the manager follows
    // its current value.
    debugLogging = true;
    auto manager = makeManager();
    manager->setUserChoice("lan");
    manager->setWiredSettings(manualSettings());
    ASSERT_TRUE(offMain([&] { return manager->configureManual(); }));
    // The last two lines cover values that were never set: they are still logged, as "(null)".
    for (const char* line : {"NetworkingManager: Configuring manual ethernet", "Method: Manual", "IP:     192.168.1.20",
                             "Subnet: 255.255.255.0", "Router: 192.168.1.1", "DNS:    (null)", "Search: (null)"})
        EXPECT_TRUE(testing_support::logged(log, line)) << line;
}

// Opening the store and reading from it never commits; a missing current
// set is waited for once a second on the process clock, never on the main thread.
TEST_F(ConfigureManualTest, OpeningTheStoreWaitsOnlyOffTheMainThreadAndNeverCommits) {
    store->stored = documentWith({service("svc-en0", "en0", keys::kEthernet)});
    // The first three opens see a store without a current set. Open 1 goes to the main thread's
    // single attempt below, opens 2 and 3 to the background thread, which waits after each, and
    // open 4 finds the set. That makes the two waits expected at the end.
    store->opensWithoutCurrentSet = 3;
    state = links({{"en0", true}, {"en1", false}});
    auto manager = makeManager();
    setReachable(false);  // settles the watcher's first-answer wait, so only the store's waits are on the clock
    manager->setUserChoice("lan");

    // On the main thread: one attempt, no wait, no set yet.
    EXPECT_EQ(manager->defaultIP4ConfigurationMethod(), std::nullopt);
    EXPECT_EQ(store->opens, 1);

    // The waiting side needs its own thread, since this one has to pump the run loop and move the
    // clock for it.
    auto method = std::async(std::launch::async, [&] { return manager->defaultIP4ConfigurationMethod(); });
    auto& scheduler = platform::detail::TimerScheduler::shared();
    int waits = 0;
    for (;;) {
        // Each round ends in one of two ways: the call has answered, or its next wait is
        // registered on the manual clock. Advancing the clock before a deadline exists would have
        // nothing to aim at.
        ASSERT_TRUE(testing_support::pumpUntil([&] {
            return method.wait_for(0s) == std::future_status::ready || scheduler.nextDeadline(*clock).has_value();
        }));
        if (method.wait_for(0s) == std::future_status::ready) break;
        // Bounds the loop, so a manager that never stops waiting fails the test instead of hanging
        // it.
        ASSERT_LE(++waits, 10);
        // Meanwhile the main thread does not wait for the background one.
        EXPECT_EQ(manager->systemPreferences(), nullptr);
        // Jumps exactly to the next deadline, so one pass of the loop is one wait and the counter
        // can be compared.
        clock->advanceTo(*scheduler.nextDeadline(*clock));
    }
    EXPECT_EQ(method.get(), std::nullopt);  // the service has no IPv4 method yet
    EXPECT_EQ(waits, 2);
    EXPECT_TRUE(testing_support::logged(log, "waiting for network configuration to be established (2)"));
    // en1 had no service: it got one in the session's copy, and nothing was committed.
    auto* session = manager->systemPreferences();
    ASSERT_NE(session, nullptr);
    // One service was stored for en0; the second is the one added for en1, which had a link but no
    // service.
    EXPECT_EQ(session->currentServices()->size(), 2u);
    EXPECT_EQ(store->commits, 0);
    EXPECT_EQ(store->applies, 0);
}

class ApplySettingsTest : public NetworkSettingsFixture {};

// The first refusal fills the alert and sets the warning flag. With that flag set, the second call
// answers true although nothing became reachable.
TEST_F(ApplySettingsTest, TheFirstUnreachableOutcomeWarnsAndTheSecondLetsThePersonGoOn) {
    auto manager = makeManager();
    setReachable(false);
    PelwickErrorAlertDictionary alert;
    EXPECT_FALSE(offMain([&] { return manager->applySettings(&alert); }));
    EXPECT_TRUE(manager->userReceivedNoInternetWarning());
    EXPECT_EQ(alert.title, "This computer could not connect to the internet");
    // No button list here, unlike the enrollment case below, where the alert names its one button.
    EXPECT_FALSE(alert.buttons.has_value());

    // Set to true first, so that finding it false afterwards proves the apply cleared it.
    manager->setWasConnectedToWiFi(true);
    PelwickErrorAlertDictionary second;
    EXPECT_TRUE(offMain([&] { return manager->applySettings(&second); }));
    EXPECT_TRUE(testing_support::logged(log, "User is allowed to continue without internet connection."));
    EXPECT_FALSE(manager->wasConnectedToWiFi());
    // Both calls report their outcome to the neighbour, including the one that lets the person go
    // on: being let through does not count as connected.
    EXPECT_EQ(connectedNotes, (std::vector<bool>{false, false}));
    EXPECT_EQ(timeServerCalls.load(), 0);
    EXPECT_EQ(updateChecks.load(), 0);
}

// Two calls are needed, because the second is the one that would be let through if skipping were
// allowed.
TEST_F(ApplySettingsTest, WhenEnrollmentRequiresTheInternetEveryUnreachableOutcomeIsANo) {
    allowedToSkip = false;
    auto manager = makeManager();
    setReachable(false);
    for (int call = 0; call < 2; ++call) {
        // A fresh dictionary per call, so the title shows that this call filled it and not the one
        // before.
        PelwickErrorAlertDictionary alert;
        EXPECT_FALSE(offMain([&] { return manager->applySettings(&alert); })) << call;
        EXPECT_EQ(alert.title, "This computer needs an internet connection");
        ASSERT_TRUE(alert.buttons.has_value());
        EXPECT_EQ(*alert.buttons, std::vector<std::string>{"Try Again"});
    }
}

// The warning flag means the person saw the warning: a reachable outcome
// shows none, so a later unreachable one still warns.
TEST_F(ApplySettingsTest, AReachableOutcomeWarnsNobody) {
    auto manager = makeManager();
    setReachable(true);
    PelwickErrorAlertDictionary alert;
    EXPECT_TRUE(offMain([&] { return manager->applySettings(&alert); }));
    EXPECT_FALSE(manager->userReceivedNoInternetWarning());
    // A successful apply leaves the caller's dictionary untouched, which is why the same one can
    // be used again below.
    EXPECT_FALSE(alert.title.has_value());

    setReachable(false);
    EXPECT_FALSE(offMain([&] { return manager->applySettings(&alert); }));
    EXPECT_TRUE(manager->userReceivedNoInternetWarning());
}

// With no dictionary nothing can be shown, so the call must not mark the person as warned;
// otherwise the next call with an alert would let them through without a warning.
TEST_F(ApplySettingsTest, WithoutAnAlertToFillTheFlagStaysAndTheAnswerIsTheReachability) {
    auto manager = makeManager();
    setReachable(false);
    EXPECT_FALSE(offMain([&] { return manager->applySettings(nullptr); }));
    EXPECT_FALSE(manager->userReceivedNoInternetWarning());
    EXPECT_TRUE(testing_support::logged(log, "No message dict pointer, not attempting to show error"));
}

// The fixture's time server hook reports success at once, and after that success the second apply
// does not ask again. The update check has no such memory, so two applies give one time server
// call and two checks.
TEST_F(ApplySettingsTest, AConnectionSetsTheTimeServerOnceAndChecksForUpdatesEachTime) {
    auto manager = makeManager();
    setReachable(true);
    EXPECT_TRUE(offMain([&] { return manager->applySettings(nullptr); }));
    EXPECT_TRUE(offMain([&] { return manager->applySettings(nullptr); }));
    EXPECT_EQ(timeServerCalls.load(), 1);
    EXPECT_EQ(updateChecks.load(), 2);
    EXPECT_EQ(connectedNotes, (std::vector<bool>{true, true}));
    EXPECT_TRUE(testing_support::logged(log, "Updated the system time"));
}

// The first commit is scripted to fail while the internet is reachable. The two results stay
// apart: the caller gets false and the configuration alert, yet the connection is noted and the
// update check still runs.
TEST_F(ApplySettingsTest, AFailedWiredConfigurationIsANoButAConnectionStillCounts) {
    store->stored = documentWith({service("svc-en0", "en0", keys::kEthernet)});
    store->commitResults = {false};
    auto manager = makeManager();
    manager->setUserChoice("lan");
    manager->setWiredSettings(manualSettings());
    setReachable(true);
    PelwickErrorAlertDictionary alert;
    EXPECT_FALSE(offMain([&] { return manager->applySettings(&alert); }));
    EXPECT_EQ(alert.title, "The network settings could not be applied");
    EXPECT_EQ(connectedNotes, std::vector<bool>{true});
    EXPECT_EQ(updateChecks.load(), 1);
}

// The router has no column of its own, because it is expected exactly when an address is.
struct DefaultsCase {
    const char* what;
    Value state;
    std::optional<std::string> ipAddress;
    std::optional<std::vector<std::string>> searchDomains;
};

TEST_F(ApplySettingsTest, TheDefaultsComeFromTheLiveAddressUnlessItIsSelfAssigned) {
    // PrimaryService names the key under Services whose addresses count, so both places have to
    // use the same service id.
    auto withAddress = [](const char* address, std::optional<const char*> domain) {
        platform::Dictionary dns{{"ServerAddresses", Value::array({"10.0.0.53"})}};
        // Without a domain the key is absent while the DNS entry itself stays. That is how the
        // table tells an empty domain list from no list at all.
        if (domain)
            dns["DomainName"] = *domain;
        return Value::dictionary({
            {"GlobalIPv4", Value::dictionary({{"Router", "10.0.0.1"}, {"PrimaryService", "svc-en0"}})},
            {"GlobalDNS", Value(std::move(dns))},
            {"Services", Value::dictionary({{"svc-en0", Value::dictionary({{"ConfigMethod", "DHCP"},
                                                                            {"Addresses", Value::array({address})},
                                                                            {"SubnetMasks", Value::array({"255.0.0.0"})}})}})},
        });
    };
    // Addresses starting with 169.254 are link-local, chosen by a machine that got none from the
    // network. Such an address drops the whole set of defaults: the example.com domain in that row
    // disappears along with it, just as if there were no network.
    const std::vector<DefaultsCase> cases = {
        {"an address and a domain", withAddress("10.0.0.7", "example.com"), "10.0.0.7",
         std::vector<std::string>{"example.com"}},
        {"no domain", withAddress("10.0.0.7", std::nullopt), "10.0.0.7", std::vector<std::string>{}},
        {"self-assigned", withAddress("169.254.3.4", "example.com"), std::nullopt, std::nullopt},
        {"no network", Value::dictionary(), std::nullopt, std::nullopt},
    };
    for (const DefaultsCase& c : cases) {
        state = c.state;
        auto manager = makeManager();
        EXPECT_EQ(manager->defaults().ipAddress, c.ipAddress) << c.what;
        EXPECT_EQ(manager->defaults().searchDomains, c.searchDomains) << c.what;
        EXPECT_EQ(manager->defaults().router.has_value(), c.ipAddress.has_value()) << c.what;
        watcher.reset();
    }
    // The self-assigned address is kept out of the defaults but still appears in the log.
    EXPECT_TRUE(testing_support::logged(log, "IP: 169.254.3.4"));
}

}  // namespace
}  // namespace network_test
