// The joins of the Wi-Fi model against the in-memory Wi-Fi service: by name,
// through the join dialog, of handed-over networks, the captive-login wait on
// a manual clock, and the saved join configuration.

#include "network/wifi/WiFiJoins.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/TimerScheduler.h"
#include "platform/log/Log.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"
#include "support/fakes/FakeWiFiService.h"

#include <gtest/gtest.h>

#include <future>

namespace network_test {
namespace {

using namespace std::chrono_literals;
using platform::Error;
using platform::Secret;
using platform::Value;
using platform::wifi::WiFiNetwork;
namespace wifi = platform::wifi;

// Runs WiFiJoins against a fake Wi-Fi service, a scripted join dialog and a manual clock. The
// fixture fills the service, and make() connects the joins to lambdas that read the fixture's
// flags and record what they are told. Blocking joins go through driven(), which runs them off the
// main thread while the test thread pumps the main loop and moves the clock. Saving and restoring
// answer through a completion, which waitFor() awaits. The tables then check the returned value,
// what the service holds afterwards and the log lines.
WiFiNetwork makeNetwork(const std::string& ssid, std::int64_t security, bool captive = false) {
    WiFiNetwork network;
    network.ssidString = ssid;
    network.ssid = wifi::ssidBytes(ssid);
    network.bssid = "aa:bb:cc:00:00:01";
    network.rssi = -60;
    network.security = security;
    network.captive = captive;
    return network;
}

// The join dialog: answers with what the test scripts (by default it joins
// with the credentials the person "typed").
class FakeJoinDialog : public wifi::WiFiJoinInterface {
public:
    // The default reports success and leaves the service's current network as it was. A test that
    // needs a real join, or an error, replaces this function.
    std::function<std::optional<Error>(const wifi::DisplayedScanResult&)> answer = [](const auto&) {
        return std::optional<Error>();
    };
    // One entry per request; an empty one means that the dialog was asked without an
    // authorization.
    std::vector<std::optional<wifi::WiFiAuthorization>> authorizations;
    std::vector<std::string> shown;

    void joinScanResult(const wifi::DisplayedScanResult& result, std::optional<wifi::WiFiAuthorization> authorization,
                        Completion done) override {
        authorizations.push_back(authorization);
        shown.push_back(result.displayName);
        EXPECT_EQ(result.groupTag, 3);
        // Answers on the caller's thread before returning, so the dialog itself adds no wait to a
        // test.
        done(answer(result));
    }
};

class WiFiJoinsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main();
        // Installed before any joins object exists, so that its waits are set on the manual clock
        // from the start.
        platform::Clock::install(clock);
        service.setInterfaces({"wl0"});
        service.addNetwork(makeNetwork("Open Cafe", wifi::kSecurityOpen));
        service.addNetwork(makeNetwork("Home", wifi::kSecurityWPA2Personal), "correct horse");
        service.addNetwork(makeNetwork("Office", wifi::kSecurityWPA2Enterprise), "badge-pass", "ada");
        service.addNetwork(makeNetwork("Airport", wifi::kSecurityOpen, true));
        // listOf scans the service, so the networks have to be added first.
        list = listOf({"Airport", "Home", "Office", "Open Cafe"});
    }
    // The order matters: the joins go first, while the service, dialog and queue they were given
    // still exist. Work left on the main loop then runs with the manual clock still in place, and
    // the clock is removed last so that it does not reach the next test.
    void TearDown() override {
        joins.reset();
        platform::RunLoop::main().runUntilIdle();
        platform::Clock::install(nullptr);
    }

    // Entries as the model lists them, with the scanning placeholder first.
    Value listOf(const std::vector<std::string>& names) {
        // The placeholder has a name like any other row but carries no network, so a join by that
        // name must not find anything.
        Value entries = Value::array({Value::dictionary({{"NetworkName", Value("Looking for networks…")},
                                                         {"kKeyWirelessScanningPlaceholder", Value(true)}})});
        auto scan = service.scan("wl0", std::nullopt);
        for (const std::string& name : names) {
            for (const WiFiNetwork& network : scan.networks) {
                // A name the service does not know adds no row and raises no error. listOf({})
                // therefore yields the placeholder alone, which the tests use for a list not
                // filled yet.
                if (network.ssidString != name) continue;
                entries.push_back(Value::dictionary({{"NetworkName", Value(name)},
                                                     {"NetworkBars", Value(network.rssi)},
                                                     {"kKeyWirelessZQNetwork", network.toValue()}}));
            }
        }
        // The scan above went through the service and was recorded. Clearing it lets tests count
        // calls from zero, but it also forgets whatever was recorded before.
        service.calls.clear();
        return entries;
    }

    // withDialog is read here, so it has to be set before the call. noInterface, reachable, list
    // and the service's settings are read when the joins ask for them and may change later. A
    // second call replaces the previous object.
    WiFiJoins& make(WiFiJoins::Options options = {}) {
        WiFiJoins::Neighbours neighbours;
        neighbours.defaultInterface = [this]() -> std::optional<std::string> {
            if (noInterface) return std::nullopt;
            return std::string("wl0");
        };
        neighbours.networkList = [this] { return list; };
        neighbours.setWasConnectedToWiFi = [this](bool connected) { wasConnected.push_back(connected); };
        // Answers at once from the flag and notes the timeout, so no test really waits for a
        // network.
        neighbours.waitForNetworkReachabilityWithTimeout = [this](std::uint64_t seconds) {
            waitedSeconds.push_back(seconds);
            return reachable;
        };
        neighbours.internetRequiredTitle = [] { return std::string("Internet required"); };
        joins = std::make_unique<WiFiJoins>(service, withDialog ? &dialog : nullptr, queue, neighbours, options);
        return *joins;
    }

    // Runs `work` off the main thread and moves the manual clock whenever it
    // waits on it, until it answers.
    template <typename F>
    auto driven(F work, int* advances = nullptr) {
        // The work needs its own thread: joinNetwork refuses the main thread, and this thread has
        // to stay free to pump. The launch policy matters too, because a deferred task would never
        // report ready to the polling below.
        auto result = std::async(std::launch::async, work);
        auto& scheduler = platform::detail::TimerScheduler::shared();
        int moves = 0;
        for (;;) {
            // Two things end the pumping: the work is finished, or it is waiting on the manual
            // clock and needs time to pass.
            bool progressed = testing_support::pumpUntil([&] {
                return result.wait_for(0s) == std::future_status::ready || scheduler.nextDeadline(*clock).has_value();
            });
            EXPECT_TRUE(progressed);
            // Readiness is asked again because the pump also stops for a pending deadline.
            // Finished work must not move the clock any further, or elapsedSeconds() would report
            // time the work never waited.
            if (!progressed || result.wait_for(0s) == std::future_status::ready) break;
            if (++moves > 2000) {
                ADD_FAILURE() << "the work never ended";
                break;
            }
            // Jumps exactly to the earliest deadline, so a 30-second wait takes no such time in
            // the test and the clock shows just what the work asked for.
            clock->advanceTo(*scheduler.nextDeadline(*clock));
        }
        if (advances) *advances = moves;
        // Also rethrows, on the test's thread, an exception that ended the work.
        return result.get();
    }

    int joinByName(const std::string& name, const std::string& password, bool hidden = false) {
        return driven([&] { return joins->joinNetwork(name, Secret(password), hidden); });
    }

    std::int64_t elapsedSeconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(clock->now() - start).count();
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    // Initialised from clock, so it has to stay declared after it.
    platform::TimePoint start = clock->now();
    platform::log::Capture log;
    fakes::FakeWiFiService service;
    FakeJoinDialog dialog;
    bool withDialog = true;
    bool noInterface = false;
    bool reachable = true;
    Value list;
    std::vector<bool> wasConnected;
    std::vector<std::uint64_t> waitedSeconds;
    platform::QueuePtr queue = platform::DispatchQueue::makeSerial("wifi-networks");
    // Declared last and therefore destroyed first, before the service, dialog and queue it was
    // given.
    std::unique_ptr<WiFiJoins> joins;
};

// ---- join by name ----

struct ByNameCase {
    // Becomes part of the test's name, so it must be unique in its table and made of letters,
    // digits or underscores.
    const char* label;
    const char* name;
    const char* password;
    const char* enterpriseUser;  // nullptr: none set
    // A hidden network is looked for with a scan by the joins, while a visible one has to be in
    // the model's list.
    bool hidden;
    bool listed;                 // false: the model has not listed the network yet
    // When empty, the credentials alone decide the outcome.
    std::optional<std::int64_t> serviceError;
    // In the table 0 is joined, 1 refused credentials, 2 no answer in time and 3 any other
    // failure, including a name that was not found.
    int result;
    const char* joined;          // the current network afterwards (nullptr: none)
    const char* logLine;         // nullptr: not checked
};

class JoinByName : public WiFiJoinsFixture, public ::testing::WithParamInterface<ByNameCase> {};

TEST_P(JoinByName, AssociatesAndMapsTheOutcome) {
    const ByNameCase& c = GetParam();
    if (!c.listed) list = listOf({});
    // The rows with a scripted error use the right password, so the result comes from mapping the
    // error and not from the credentials.
    if (c.serviceError) service.setJoinError(Error(wifi::kWiFiErrorDomain, *c.serviceError));
    make();
    // Has to follow make(), which creates the object that keeps the user name.
    if (c.enterpriseUser) joins->setEnterpriseUsername(std::string(c.enterpriseUser));

    EXPECT_EQ(joinByName(c.name, c.password, c.hidden), c.result);

    EXPECT_EQ(service.currentSSID(), c.joined ? std::optional<std::string>(c.joined) : std::nullopt);
    if (c.logLine) {
        EXPECT_TRUE(testing_support::logged(log, c.logLine)) << c.logLine;
    }
    // The password must not show up in any captured log text. An empty password would be found at
    // position 0 of every string, so a control character is searched for in its place.
    for (const std::string& text : log.texts()) EXPECT_EQ(text.find(c.password[0] ? c.password : "\x01"), std::string::npos);
}

// "notListedYet" and "hiddenFoundByScan" ask for the same unlisted network with the same password
// and differ only in the hidden flag: the first ends with 3, the second with 0.
INSTANTIATE_TEST_SUITE_P(
    Table, JoinByName,
    ::testing::Values(
        ByNameCase{"open", "Open Cafe", "", nullptr, false, true, {}, 0, "Open Cafe", "Joined network `Open Cafe' on interface wl0"},
        ByNameCase{"personal", "Home", "correct horse", nullptr, false, true, {}, 0, "Home", nullptr},
        ByNameCase{"wrongPassword", "Home", "wrong", nullptr, false, true, {}, 1, nullptr, nullptr},
        ByNameCase{"enterprise", "Office", "badge-pass", "ada", false, true, {}, 0, "Office", nullptr},
        ByNameCase{"enterpriseWrongUser", "Office", "badge-pass", "bob", false, true, {}, 1, nullptr, nullptr},
        ByNameCase{"enterpriseNoUser", "Office", "badge-pass", nullptr, false, true, {}, 1, nullptr, nullptr},
        ByNameCase{"onlyThePlaceholderHasTheName", "Looking for networks…", "", nullptr, false, true, {}, 3, nullptr,
                   "Invalid network name/SSID `Looking for networks…' hidden=0"},
        ByNameCase{"notListedYet", "Home", "correct horse", nullptr, false, false, {}, 3, nullptr,
                   "Invalid network name/SSID `Home' hidden=0"},
        ByNameCase{"hiddenFoundByScan", "Home", "correct horse", nullptr, true, false, {}, 0, "Home", nullptr},
        ByNameCase{"hiddenNotFound", "Nowhere", "", nullptr, true, true, {}, 3, nullptr,
                   "Invalid network name/SSID `Nowhere' hidden=1"},
        ByNameCase{"authenticationFailed", "Home", "correct horse", nullptr, false, true, wifi::kErrorAuthenticationFailed, 1, nullptr, nullptr},
        ByNameCase{"noAnswer", "Home", "correct horse", nullptr, false, true, wifi::kErrorAssociationTimedOut, 2, nullptr, nullptr},
        ByNameCase{"otherError", "Home", "correct horse", nullptr, false, true, wifi::kErrorNetworkNotFound, 3, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// A join by name stands without a trust dictionary: it is logged as a fault, yet the result is
// joined and the data is kept. The same gap makes a join through the dialog answer false, as the
// row "enterpriseUntrusted" shows.
TEST_F(WiFiJoinsFixture, AnEnterpriseAssociationKeepsTheEnterpriseDataEvenWithoutTrust) {
    make();
    joins->setEnterpriseUsername(std::string("ada"));
    ASSERT_EQ(joinByName("Office", "badge-pass"), WiFiJoins::kJoined);

    EXPECT_EQ(joins->enterpriseNetworkSSID(), wifi::ssidBytes("Office"));
    EXPECT_EQ(joins->enterpriseNetworkUsername(), wifi::ssidBytes("ada"));
    ASSERT_TRUE(joins->enterpriseNetworkPassword());
    EXPECT_EQ(joins->enterpriseNetworkPassword()->reveal(), "badge-pass");
    EXPECT_EQ(joins->enterpriseNetworkSSIDString(), "Office");
    EXPECT_TRUE(joins->EAPTrustExceptionDictionary().isNull());
    EXPECT_TRUE(testing_support::loggedFault(log, "No EAP Trust exception dictionary received"));
}

TEST_F(WiFiJoinsFixture, AJoinByNameOnTheMainThreadIsRefusedInsteadOfDeadlocking) {
    make();
    // Called directly and not through driven(), because being on the main thread is the point. The
    // zero count below shows that the refusal comes before the service is asked.
    EXPECT_EQ(joins->joinNetwork("Home", Secret("correct horse"), false), WiFiJoins::kFailed);
    EXPECT_EQ(service.calls.countOperation("join"), 0u);
}

TEST_F(WiFiJoinsFixture, OnlyTheJoinedNetworksPasswordIsKept) {
    // Added before listOf, which can only list what a scan of the service returns.
    service.addNetwork(makeNetwork("Garden", wifi::kSecurityWPA3Personal), "roses");
    list = listOf({"Garden", "Home"});
    make();
    ASSERT_EQ(joinByName("Home", "correct horse"), WiFiJoins::kJoined);
    ASSERT_EQ(joinByName("Garden", "tulips"), WiFiJoins::kCredentialsRefused);
    // The refused join to Garden neither stores its own password nor removes the one for Home.
    // Only the successful join that follows replaces it.
    EXPECT_EQ(service.storedPasswords(), (std::map<std::string, std::string>{{"Home", "correct horse"}}));
    ASSERT_EQ(joinByName("Garden", "roses"), WiFiJoins::kJoined);
    EXPECT_EQ(service.storedPasswords(), (std::map<std::string, std::string>{{"Garden", "roses"}}));
}

// ---- the captive-network login ----

struct CaptiveCase {
    const char* label;
    int loginChecks;  // negative: the login never quits
    // Time on the manual clock. The rows show 5 seconds before the first look at the login and one
    // more for each check that finds it running: three checks give 5 + 3 = 8. A login that never
    // quits runs into the bound of 30.
    std::int64_t seconds;
    const char* logLine;
};

class CaptiveWait : public WiFiJoinsFixture, public ::testing::WithParamInterface<CaptiveCase> {};

TEST_P(CaptiveWait, WaitsForTheLoginOnTheClockWithABound) {
    const CaptiveCase& c = GetParam();
    service.setCaptiveLoginChecks(c.loginChecks);
    WiFiJoins::Options options;
    // The same figure appears in the log line expected below and in the row "neverQuits", so the
    // three have to change together.
    options.captiveWaitBound = 30s;
    make(options);

    // Joined in each row, even when the login never quits: the bound ends the waiting, not the
    // join.
    EXPECT_EQ(joinByName("Airport", ""), WiFiJoins::kJoined);
    EXPECT_EQ(elapsedSeconds(), c.seconds);
    EXPECT_TRUE(testing_support::logged(log, "Waiting for the captive-network login to finish (at most 30 seconds)"));
    EXPECT_TRUE(testing_support::logged(log, c.logLine)) << c.logLine;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptiveWait,
    ::testing::Values(CaptiveCase{"quitsAtOnce", 0, 5, "The captive-network login finished"},
                      CaptiveCase{"quitsAfterThreeChecks", 3, 8, "The captive-network login finished"},
                      CaptiveCase{"neverQuits", -1, 30,
                                  "The captive-network login is still running after 30 seconds; no longer waiting for it"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WiFiJoinsFixture, ANetworkThatIsNotCaptiveIsJoinedWithoutWaiting) {
    make();
    EXPECT_EQ(joinByName("Open Cafe", ""), WiFiJoins::kJoined);
    EXPECT_EQ(elapsedSeconds(), 0);
    // The login is not even asked about, so the missing delay does not come from a login that quit
    // at once.
    EXPECT_EQ(service.calls.countOperation("captiveLoginIsRunning"), 0u);
}

TEST_F(WiFiJoinsFixture, TheCaptiveWaitCanBeCancelled) {
    service.setCaptiveLoginChecks(-1);
    make();
    // Not run through driven(), which would keep moving the clock until the bound was reached.
    // Here the test moves it a single time.
    auto result = std::async(std::launch::async, [&] { return joins->joinNetwork("Airport", Secret(), false); });
    auto& scheduler = platform::detail::TimerScheduler::shared();
    // The worker has to set its first timer before there is a deadline to advance to.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return scheduler.nextDeadline(*clock).has_value(); }));
    clock->advanceTo(*scheduler.nextDeadline(*clock));  // the first 5 seconds
    // Waits until the login has been looked at, so that the cancel arrives among the repeated
    // checks and not during the first delay.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return service.calls.countOperation("captiveLoginIsRunning") > 0; }));
    joins->cancelCaptiveNetworkWait();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return result.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(result.get(), WiFiJoins::kJoined);
    EXPECT_TRUE(testing_support::logged(log, "The wait for the captive-network login was cancelled"));
    // The first 5 seconds and at most one further check. The join itself still counts as made.
    EXPECT_LE(elapsedSeconds(), 6);
}

// ---- through the join dialog ----

struct DialogCase {
    const char* label;
    const char* network;          // nullptr: the person chooses
    const char* joinedByDialog;   // what the dialog joins (nullptr: cancelled)
    const char* password;
    const char* user;
    bool trust;
    // What the join returns. An error from the dialog gives false, and so does a join whose data
    // cannot be read back afterwards.
    bool answer;
    const char* faultLine;        // nullptr: none expected
    const char* logLine;
};

class JoinThroughDialog : public WiFiJoinsFixture, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(JoinThroughDialog, ReadsBackWhatTheJoinLeft) {
    const DialogCase& c = GetParam();
    // The script really joins on the fake service, so the joins find there the current network,
    // password and enterprise data that they read back after the dialog.
    dialog.answer = [&](const wifi::DisplayedScanResult&) -> std::optional<Error> {
        if (!c.joinedByDialog) return Error(wifi::kWiFiErrorDomain, wifi::kErrorJoinCancelled);
        wifi::JoinRequest request;
        // A name the service does not know makes at(0) throw, so a mistyped row fails loudly.
        request.network = service.scan("wl0", c.joinedByDialog).networks.at(0);
        request.password = Secret(c.password);
        if (c.user) request.enterprise = wifi::EnterpriseCredentials{c.user, Secret(c.password), c.trust};
        return service.join("wl0", request);
    };
    make();
    std::optional<WiFiNetwork> network;
    // Left empty when the person is to choose; the dialog then receives a result with an empty
    // display name, as checked below.
    if (c.network) network = service.scan("wl0", c.network).networks.at(0);

    EXPECT_EQ(driven([&] { return joins->joinNetworkUsingZQWifiUIForNetwork(network); }), c.answer);

    EXPECT_EQ(dialog.shown, std::vector<std::string>{c.network ? c.network : ""});
    if (c.faultLine) {
        EXPECT_TRUE(testing_support::loggedFault(log, c.faultLine)) << c.faultLine;
    }
    if (c.logLine) {
        EXPECT_TRUE(testing_support::logged(log, c.logLine)) << c.logLine;
    }
}

// The two successful personal rows end on the same network by different routes: with Home named
// the log says it is already joined, with no network named the stored password is fetched. The
// enterprise rows differ only in trust, and that alone turns the answer from true to false.
INSTANTIATE_TEST_SUITE_P(
    Table, JoinThroughDialog,
    ::testing::Values(
        DialogCase{"open", "Open Cafe", "Open Cafe", "", nullptr, false, true, nullptr, "Network has open security"},
        DialogCase{"personalJustJoined", "Home", "Home", "correct horse", nullptr, false, true, nullptr, "Already on this network"},
        DialogCase{"personalChosenInTheDialog", nullptr, "Home", "correct horse", nullptr, false, true, nullptr,
                   "Successfully retrieved network password from lockrel"},
        DialogCase{"wrongPassword", "Home", "Home", "wrong", nullptr, false, false, "Error joining network: <Error domain: corvane.platform.WiFi, code -3924>", nullptr},
        DialogCase{"cancelled", "Home", nullptr, "", nullptr, false, false, "Error joining network: <Error domain: corvane.platform.WiFi, code -3950>", nullptr},
        DialogCase{"enterpriseTrusted", "Office", "Office", "badge-pass", "ada", true, true, nullptr, nullptr},
        DialogCase{"enterpriseUntrusted", "Office", "Office", "badge-pass", "ada", false, false,
                   "No EAP Trust exception dictionary received", nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WiFiJoinsFixture, ATrustedEnterpriseJoinKeepsTheDataForTheNewUser) {
    // The dialog keeps its default here and joins nothing, so the credentials and trust exceptions
    // it would have left are put into the service by hand.
    service.setStoredEnterpriseCredentials("Office", "ada", "badge-pass");
    service.setTrustExceptions("Office", Value::dictionary({{"TrustedServerNames", Value::array({Value("radius")})}}));
    make();
    // Left over from an earlier join; it must be gone after this one, although an enterprise join
    // sets no plain password.
    joins->setPassword(Secret("stale"));
    EXPECT_TRUE(driven([&] { return joins->joinNetworkUsingZQWifiUIForNetwork(service.scan("wl0", "Office").networks.at(0)); }));
    EXPECT_EQ(joins->enterpriseNetworkUsername(), wifi::ssidBytes("ada"));
    EXPECT_EQ(joins->enterpriseNetworkPassword()->reveal(), "badge-pass");
    EXPECT_EQ(joins->EAPTrustExceptionDictionary().find("TrustedServerNames")->size(), 1u);
    EXPECT_FALSE(joins->password()) << "every join through the dialog starts from nothing";
}

TEST_F(WiFiJoinsFixture, MissingEnterpriseCredentialsOrPasswordFailWithTheirStatus) {
    make();
    // The dialog reports success but the service has no credentials for Office, so the read-back
    // fails and the answer is false despite the dialog's success.
    EXPECT_FALSE(driven([&] { return joins->joinNetworkUsingZQWifiUIForNetwork(service.scan("wl0", "Office").networks.at(0)); }));
    EXPECT_TRUE(testing_support::loggedFault(log, "Unable to retrieve 802.1x data. Error: -3940"));

    // Home was asked for while another network is current, so its password has to be looked up,
    // and the service has none stored.
    service.setCurrentNetwork("Open Cafe");  // the dialog "joined" elsewhere
    EXPECT_FALSE(driven([&] { return joins->joinNetworkUsingZQWifiUIForNetwork(service.scan("wl0", "Home").networks.at(0)); }));
    EXPECT_TRUE(testing_support::loggedFault(log, "Error getting password: -3940"));
}

TEST_F(WiFiJoinsFixture, ARefusedRightOrAMissingDialog) {
    service.setWiFiRightDenied(true);
    make();
    // A refused right does not stop the join: it is logged as a fault, the dialog is still asked
    // once, and the answer is true.
    EXPECT_TRUE(driven([&] { return joins->joinNetworkUsingZQWifiUIForNetwork(service.scan("wl0", "Open Cafe").networks.at(0)); }));
    ASSERT_EQ(dialog.authorizations.size(), 1u);
    EXPECT_FALSE(dialog.authorizations[0]) << "the dialog is asked without an authorization";
    EXPECT_TRUE(testing_support::loggedFault(log, "Error obtaining auth: <Error domain: corvane.platform.Authorization, code -60005>"));

    withDialog = false;
    // A new object is needed, because the dialog pointer is fixed when the joins are made.
    make();
    EXPECT_FALSE(driven([&] { return joins->joinNetworkUsingZQWifiUIForNetwork(std::nullopt); }));
}

// ---- networks handed over by a nearby device ----

Value handedOver(const std::vector<std::string>& names) {
    // Each entry carries the name twice, as bytes under SSID and as text under SSID_STR. An empty
    // name gives an entry with both empty, which the row "noName" uses.
    Value networks = Value::array();
    for (const std::string& name : names)
        networks.push_back(Value::dictionary({{"SSID", Value(wifi::ssidBytes(name))}, {"SSID_STR", Value(name)}}));
    return networks;
}

struct ProximityCase {
    const char* label;
    std::vector<std::string> networks;
    // Matched to networks by position. An empty optional stands for a network handed over without
    // a password.
    std::vector<std::optional<std::string>> passwords;
    // One success is enough: in "wrongThenRight" Home is refused, Open Cafe joins, and the answer
    // is true.
    bool answer;
    // Requests that reached the service, failed ones included, so "wrongThenRight" counts 2. A
    // count mismatch or an unknown name stops before that and counts 0.
    std::size_t joins;
    const char* logLine;
};

class ProximityJoin : public WiFiJoinsFixture, public ::testing::WithParamInterface<ProximityCase> {};

TEST_P(ProximityJoin, JoinsEachHandedOverNetworkOnce) {
    const ProximityCase& c = GetParam();
    make();
    std::vector<std::optional<Secret>> passwords;
    for (const auto& p : c.passwords) passwords.push_back(p ? std::optional<Secret>(Secret(*p)) : std::nullopt);

    EXPECT_EQ(driven([&] { return joins->joinNetworkUsingProximityNetworks(handedOver(c.networks), passwords); }), c.answer);
    EXPECT_EQ(service.calls.countOperation("join"), c.joins);
    EXPECT_EQ(joins->didJoinNetworkUsingProximityData(), c.answer);
    if (c.logLine) {
        // Some rows expect an ordinary line and others a fault, so either kind is accepted.
        EXPECT_TRUE(testing_support::logged(log, c.logLine) || testing_support::loggedFault(log, c.logLine)) << c.logLine;
    }

    // A later pass answers the same without joining again.
    EXPECT_EQ(driven([&] { return joins->joinNetworkUsingProximityNetworks(handedOver(c.networks), passwords); }), c.answer);
    // The count runs over both passes, so the same number as before means that the second pass
    // sent no request.
    EXPECT_EQ(service.calls.countOperation("join"), c.joins);
}

// In "countMismatch" three networks meet two passwords and nothing is tried, not even the open
// network that would need no password.
INSTANTIATE_TEST_SUITE_P(
    Table, ProximityJoin,
    ::testing::Values(
        ProximityCase{"countMismatch", {"Home", "Open Cafe", "Office"}, {"a", "b"}, false, 0,
                      "Count mismatch between networks (3) and passwords (2)"},
        ProximityCase{"nullPasswordIsEmpty", {"Open Cafe"}, {std::nullopt}, true, 1, "Attempting to join network: Open Cafe"},
        ProximityCase{"wrongThenRight", {"Home", "Open Cafe"}, {"nope", ""}, true, 2, "Adding auto-join information for 2 networks"},
        ProximityCase{"rightPassword", {"Home"}, {"correct horse"}, true, 1, nullptr},
        ProximityCase{"notListedYet", {"Elsewhere"}, {"x"}, false, 0, "Invalid network name/SSID `Elsewhere' hidden=0"},
        ProximityCase{"noName", {""}, {"x"}, false, 0, "Error: -3900 when adding network with SSID: "}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WiFiJoinsFixture, HandedOverJoinsTellTheNetworkingManager) {
    make();
    driven([&] { return joins->joinNetworkUsingProximityNetworks(handedOver({"Home"}), {Secret("correct horse")}); });
    // One joined network gives exactly one notification.
    EXPECT_EQ(wasConnected, std::vector<bool>{true});
    EXPECT_EQ(service.storedPasswords(), (std::map<std::string, std::string>{{"Home", "correct horse"}}));
}

// ---- saved join configuration ----

std::optional<Error> waitFor(std::future<std::optional<Error>>& answer) {
    // Pumps while waiting so that work for the main loop can run. This is an EXPECT because the
    // fatal ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    return answer.get();
}

struct RestoreCase {
    const char* label;
    bool noInterface;
    bool save;
    // The two scripted errors reach the restore only, as they are set after the save.
    std::optional<std::int64_t> scanError;
    std::optional<std::int64_t> restoreError;
    bool reachable;
    // Empty means that the completion got no error. That includes the rows with no interface and
    // with nothing saved, which merely log a line.
    std::optional<std::int64_t> errorCode;
    const char* logLine;
};

class RestoreTable : public WiFiJoinsFixture, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreTable, RestoresTheSavedConfigurationAndWaitsForTheInternet) {
    const RestoreCase& c = GetParam();
    // The save takes the current network, so there has to be one.
    service.setCurrentNetwork("Home");
    noInterface = c.noInterface;
    reachable = c.reachable;
    make();
    if (c.save) {
        std::promise<std::optional<Error>> saved;
        auto savedAnswer = saved.get_future();
        joins->saveNetworkWithCompletion([&](std::optional<Error> error) { saved.set_value(error); });
        // Holds for the row without an interface as well: a save that has nothing to work on still
        // completes without an error.
        EXPECT_EQ(waitFor(savedAnswer), std::nullopt);
    }
    if (c.scanError) service.setScanError(Error(wifi::kWiFiErrorDomain, *c.scanError));
    if (c.restoreError) service.setRestoreError(Error(wifi::kWiFiErrorDomain, *c.restoreError));

    std::promise<std::optional<Error>> restored;
    auto answer = restored.get_future();
    joins->restoreSavedNetworkWithTimeout(120, [&](std::optional<Error> error) { restored.set_value(error); });
    auto error = waitFor(answer);

    // Compares the code alone; the error's domain is not checked.
    EXPECT_EQ(error ? std::optional<std::int64_t>(error->code) : std::nullopt, c.errorCode);
    if (c.logLine) {
        EXPECT_TRUE(testing_support::logged(log, c.logLine) || testing_support::loggedFault(log, c.logLine)) << c.logLine;
    }
}

// In "restoredWithoutInternet" the service restores without an error and the failed reachability
// wait alone produces the error. The two rows after it pass the service's own code through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, RestoreTable,
    ::testing::Values(
        RestoreCase{"noInterface", true, true, {}, {}, true, {}, "No wifi interface detected"},
        RestoreCase{"nothingSaved", false, false, {}, {}, true, {}, "No saved network uuid!"},
        RestoreCase{"restoredAndReachable", false, true, {}, {}, true, {}, nullptr},
        RestoreCase{"restoredWithoutInternet", false, true, {}, {}, false, WiFiJoins::kRestoreNoInternetCode,
                    "Internet connection did not come back with successfully restored wifi configuration"},
        RestoreCase{"scanFails", false, true, wifi::kErrorAssociationTimedOut, {}, true, wifi::kErrorAssociationTimedOut, nullptr},
        RestoreCase{"restoreFails", false, true, {}, wifi::kErrorNotFound, true, wifi::kErrorNotFound, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WiFiJoinsFixture, ASaveKeepsTheIdentifierAndARestoreWaitsItsTimeout) {
    service.setCurrentNetwork("Home");
    make();
    std::promise<std::optional<Error>> saved;
    auto savedAnswer = saved.get_future();
    joins->saveNetworkWithCompletion([&](std::optional<Error> error) { saved.set_value(error); });
    ASSERT_EQ(waitFor(savedAnswer), std::nullopt);
    // Asserted first because the identifier is dereferenced in the lines that follow.
    ASSERT_TRUE(joins->wifiJoinInformationUUID());
    EXPECT_TRUE(testing_support::logged(log, "Saved joined wifi information with uuid: " + *joins->wifiJoinInformationUUID()));

    std::promise<std::optional<Error>> restored;
    auto answer = restored.get_future();
    joins->restoreSavedNetworkWithTimeout(120, [&](std::optional<Error> error) { restored.set_value(error); });
    EXPECT_EQ(waitFor(answer), std::nullopt);
    // One wait, with the timeout given to the restore passed on unchanged.
    EXPECT_EQ(waitedSeconds, std::vector<std::uint64_t>{120});
    // The restore has to name the identifier that the save produced, on the same interface.
    EXPECT_TRUE(service.calls.contains("restoreJoinConfiguration wl0 " + *joins->wifiJoinInformationUUID()));
}

}  // namespace
}  // namespace network_test
