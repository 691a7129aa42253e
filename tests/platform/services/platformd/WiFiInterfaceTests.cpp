// corvane.platform.WiFi in the real process on a private bus, through the
// program's client: scans of the services file, joins that succeed only with
// the right credentials, the credential store (0600, the joined network's
// password only), the network state that reachability follows, saved join
// configurations and the refusal of bad arguments.

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "support/TempRoot.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/services/platformd/client/PlatformServiceClient.h"
#include "platform/wifi/WiFiBusNames.h"
#include "platform/wifi/WiFiServiceClient.h"

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace platform::wifi;
using ipc_testing::ChildProcess;
using ipc_testing::PrivateBus;

namespace {

// Runs the daemon as a child process on a private bus over a temporary root, and checks it from
// two sides: the answers the typed client gets, and the property lists the daemon leaves under
// that root. SetUp writes the services file from accessPoint's entries before it starts the child,
// then waits for its ready output, so every test begins with a serving daemon that has joined
// nothing. Tests build requests with personal and enterprise, send them through the client and
// read the results back with networkState and storeFile. Malformed arguments go through refused,
// which uses the untyped client.
Value accessPoint(const char* ssid, const char* security, std::initializer_list<std::pair<const std::string, Value>> extra = {}) {
    Dictionary d{{"SSID", Value(ssid)}, {"BSSID", Value("aa:bb:cc:dd:ee:01")}, {"RSSI", Value(-58)},
                 {"Security", Value(security)}};
    for (const auto& [key, value] : extra) d[key] = value;
    return Value(std::move(d));
}

class WiFiInterfaceTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so tests may use the client without
    // first checking that the service is up.
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        // The scan test depends on the count and order: five networks, with Open Cafe at index 0,
        // Office at 3 and Airport at 4. Add new entries at the end and adjust the expected size.
        Value services = Value::dictionary({
            {"Interfaces", Value::array({Value("wl0")})},
            {"Networks", Value::array({
                             accessPoint("Open Cafe", "Open", {{"CountryCode", Value("de")}}),
                             accessPoint("Home", "WPA2Personal", {{"Password", Value("correct horse")}}),
                             accessPoint("Garden", "WPA3Personal", {{"Password", Value("roses")}, {"Internet", Value(false)}}),
                             accessPoint("Office", "WPA2Enterprise",
                                         {{"Username", Value("ada")}, {"Password", Value("badge-pass")}}),
                             accessPoint("Airport", "Open", {{"Captive", Value(true)}, {"LoginChecks", Value(2)}}),
                         })},
        });
        ASSERT_TRUE(fs::createDirectories(root / "/var/lib/arvenel/services"));
        ASSERT_TRUE(fs::writePropertyListFile(root / "/var/lib/arvenel/services/wifi.plist", services));
        // Reachability starts as false, so a true read later can only come from a join.
        ASSERT_TRUE(fs::writePropertyListFile(root / "/var/lib/arvenel/services/network.plist",
                                              Value::dictionary({{"InternetReachable", Value(false)}})));
        process = std::make_unique<ChildProcess>(ChildProcess::Options{
            {PrivateBus::buildPath("bin/hxplatformd"), "--root", root.path().string()}, {}, std::nullopt, true});
        ASSERT_TRUE(process->waitForOutput("ready", std::chrono::seconds(10))) << process->output();
    }

    // The security is WPA2 Personal whatever the SSID. Garden (WPA3) and Open Cafe (open) are
    // requested this way too, and their joins are still expected to succeed.
    JoinRequest personal(const char* ssid, const char* password) {
        JoinRequest request;
        request.network = *WiFiNetwork::fromValue(Value::dictionary({{"SSID_STR", Value(ssid)}}));
        request.network.security = kSecurityWPA2Personal;
        request.password = Secret(password);
        return request;
    }
    // The request's own password stays empty; the credentials travel only in the enterprise part.
    // `trust` decides whether a trust exception may be recorded.
    JoinRequest enterprise(const char* user, const char* password, bool trust) {
        JoinRequest request = personal("Office", "");
        request.network.security = kSecurityWPA2Enterprise;
        request.enterprise = EnterpriseCredentials{user, Secret(password), trust};
        return request;
    }
    // Reads the file anew at each call. An unreadable file gives a null Value, and the tests
    // dereference what find returns, so they rely on the key being there.
    Value networkState() {
        return fs::readPropertyListFile(root / "/var/lib/arvenel/services/network.plist").value_or(Value());
    }
    // A missing file reads as empty text, so comparing with "" accepts a store that was never
    // created.
    std::string storeFile() {
        auto path = root / "/var/lib/arvenel/wifi/credentials.plist";
        return std::filesystem::exists(path) ? root.read("/var/lib/arvenel/wifi/credentials.plist") : std::string();
    }
    // A raw call, for arguments the typed client never sends.
    bool refused(const char* member, ipc::Arguments arguments, std::vector<ipc::WireType> replyTypes) {
        std::promise<bool> outcome;
        // Only an error whose description carries the invalid argument name counts as a refusal. A
        // normal reply, or some other failure such as a missing service, gives false.
        raw.call(member, std::move(arguments), std::move(replyTypes), [&](ipc::Arguments) { outcome.set_value(false); },
                 [&](const Error& error) { outcome.set_value(error.description().find(kWiFiInvalidArgumentError) != std::string::npos); });
        auto future = outcome.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        // The callbacks hold `outcome` by reference, so this must not return before one of them
        // has run. get waits for that even when the 30 second expectation has already failed.
        return future.get();
    }

    testing_support::TempRoot root;
    // Declared before the clients because their initializers ask it for its address. Members are
    // destroyed in reverse, so the clients go first, then the child, the bus and last the root.
    PrivateBus bus;
    std::unique_ptr<ChildProcess> process;
    WiFiServiceClient client{bus.address()};
    platformd::PlatformServiceClient raw{kWiFiInterfaceName, bus.address()};
};

TEST_F(WiFiInterfaceTest, ScansTheNetworksOfTheServicesFile) {
    EXPECT_EQ(client.interfaceNames(), std::vector<std::string>{"wl0"});
    ScanResult scan = client.scan("wl0");
    ASSERT_FALSE(scan.error);
    ASSERT_EQ(scan.networks.size(), 5u);
    EXPECT_EQ(scan.networks[0].ssidString, "Open Cafe");
    EXPECT_EQ(scan.networks[0].countryCode, "de");
    EXPECT_EQ(scan.networks[0].rssi, -58);
    EXPECT_EQ(scan.networks[3].security, kSecurityWPA2Enterprise);
    EXPECT_TRUE(scan.networks[4].captive);
    // The optional SSID narrows the scan: five networks become the one named Home.
    EXPECT_EQ(client.scan("wl0", std::string("Home")).networks.size(), 1u);
    // wl9 is not among the Interfaces of the services file, so the scan reports an error instead
    // of an empty list.
    EXPECT_TRUE(client.scan("wl9").error);
    EXPECT_FALSE(client.currentNetwork("wl0"));
}

TEST_F(WiFiInterfaceTest, JoinsOnlyWithTheRightCredentials) {
    struct Case {
        const char* what;
        JoinRequest request;
        std::optional<std::int64_t> error;
    };
    // All cases run against the same daemon, so the checks after the loop cover what five refused
    // joins leave behind together.
    std::vector<Case> cases;
    cases.push_back({"wrong password", personal("Home", "wrong"), kErrorWrongPassword});
    cases.push_back({"no password", personal("Home", ""), kErrorWrongPassword});
    cases.push_back({"unknown network", personal("Nowhere", "x"), kErrorNetworkNotFound});
    cases.push_back({"wrong 802.1X user", enterprise("bob", "badge-pass", true), kErrorEnterpriseCredentials});
    cases.push_back({"wrong 802.1X password", enterprise("ada", "nope", true), kErrorEnterpriseCredentials});
    for (const Case& c : cases) {
        auto error = client.join("wl0", c.request);
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code, *c.error) << c.what;
    }
    // After the refusals everything is as SetUp left it: no current network, nothing stored,
    // reachability still false.
    EXPECT_FALSE(client.currentNetwork("wl0"));
    EXPECT_EQ(storeFile(), "");
    EXPECT_FALSE(networkState().find("InternetReachable")->truthValue());
}

TEST_F(WiFiInterfaceTest, AJoinKeepsOnlyTheJoinedPasswordAndTurnsReachabilityOn) {
    std::vector<std::string> changes;
    client.monitorSSIDChanges([&](const std::string& name) { changes.push_back(name); });
    ASSERT_EQ(client.join("wl0", personal("Home", "correct horse")), std::nullopt);

    EXPECT_EQ(client.currentNetwork("wl0")->ssidString, "Home");
    // Read before the second join, which may report a change of its own: one join gives one entry,
    // the interface name and not the SSID.
    EXPECT_EQ(changes, std::vector<std::string>{"wl0"});
    Value state = networkState();
    EXPECT_TRUE(state.find("InternetReachable")->truthValue());
    ASSERT_TRUE(state.find("Links"));
    EXPECT_EQ(*state.find("Links")->arrayValue()->at(0).find("DeviceName"), Value("wl0"));
    EXPECT_TRUE(state.find("Links")->arrayValue()->at(0).find("Active")->truthValue());

    struct stat info {};
    ASSERT_EQ(::stat((root / "/var/lib/arvenel/wifi/credentials.plist").c_str(), &info), 0);
    // The mask drops the file type bits of st_mode; what remains must be read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto stored = client.storedPassword(ssidBytes("Home"));
    EXPECT_EQ(stored.status, 0);
    EXPECT_EQ(stored.password.reveal(), "correct horse");

    // Joining a second network shows that the store is replaced and not added to: Home's password
    // must vanish from the file's text and from the client's answer.
    ASSERT_EQ(client.join("wl0", personal("Garden", "roses")), std::nullopt);
    EXPECT_EQ(storeFile().find("correct horse"), std::string::npos) << "only the joined network's password is kept";
    EXPECT_NE(client.storedPassword(ssidBytes("Home")).status, 0);
    EXPECT_EQ(client.storedPassword(ssidBytes("Garden")).password.reveal(), "roses");
    // The value goes from false to true with Home and back to false here, because Garden's entry
    // has Internet set to false.
    EXPECT_FALSE(networkState().find("InternetReachable")->truthValue()) << "Garden has no internet";

    EXPECT_EQ(process->output().find("correct horse"), std::string::npos);
    EXPECT_EQ(process->output().find("roses"), std::string::npos);
}

TEST_F(WiFiInterfaceTest, AnEnterpriseJoinKeepsItsCredentialsInMemoryOnly) {
    EXPECT_NE(client.storedEnterpriseCredentials(ssidBytes("Office")).status, 0);
    // The right user and password are enough to join; without trust the join still succeeds but
    // records no exception.
    ASSERT_EQ(client.join("wl0", enterprise("ada", "badge-pass", false)), std::nullopt);
    EXPECT_TRUE(client.trustExceptions("WirelessSSID", "Office").isNull()) << "trust was not given";
    // The same join again with only the trust flag changed, so the dictionary found below is due
    // to that flag.
    ASSERT_EQ(client.join("wl0", enterprise("ada", "badge-pass", true)), std::nullopt);

    auto stored = client.storedEnterpriseCredentials(ssidBytes("Office"));
    EXPECT_EQ(stored.status, 0);
    EXPECT_EQ(stored.username, "ada");
    EXPECT_EQ(stored.password.reveal(), "badge-pass");
    EXPECT_TRUE(client.trustExceptions("WirelessSSID", "Office").isDictionary());
    // An exception is looked up by domain and name together; the right name in another domain
    // finds nothing.
    EXPECT_TRUE(client.trustExceptions("OtherDomain", "Office").isNull());
    EXPECT_EQ(storeFile(), "") << "802.1X credentials are never written";
    EXPECT_EQ(process->output().find("badge-pass"), std::string::npos);
}

TEST_F(WiFiInterfaceTest, ACaptiveNetworksLoginRunsForItsChecks) {
    ASSERT_EQ(client.join("wl0", personal("Open Cafe", "")), std::nullopt);
    // Open Cafe's entry has no Captive key, which counts as not captive.
    EXPECT_FALSE(client.networkIsCaptive("wl0"));
    JoinRequest airport = personal("Airport", "");
    airport.network.security = kSecurityOpen;
    ASSERT_EQ(client.join("wl0", airport), std::nullopt);
    EXPECT_TRUE(client.networkIsCaptive("wl0"));
    // Each question uses up one of Airport's two LoginChecks, so the answers are true, true,
    // false. The networkIsCaptive call above uses up none.
    EXPECT_TRUE(client.captiveLoginIsRunning());
    EXPECT_TRUE(client.captiveLoginIsRunning());
    EXPECT_FALSE(client.captiveLoginIsRunning());
}

TEST_F(WiFiInterfaceTest, SavesAndRestoresTheJoinConfiguration) {
    EXPECT_TRUE(client.saveJoinConfiguration("wl0").error) << "on no network yet";
    ASSERT_EQ(client.join("wl0", personal("Home", "correct horse")), std::nullopt);
    SavedJoinConfiguration saved = client.saveJoinConfiguration("wl0");
    ASSERT_FALSE(saved.error);
    // Moving to another network first makes the restore visible: Home can be current again only
    // because the saved configuration was applied.
    ASSERT_EQ(client.join("wl0", personal("Open Cafe", "")), std::nullopt);
    EXPECT_EQ(client.restoreJoinConfiguration("wl0", saved.identifier), std::nullopt);
    EXPECT_EQ(client.currentNetwork("wl0")->ssidString, "Home");
    // A well-formed identifier that was never saved is not found, whereas text such as "../../etc"
    // is refused as a bad argument.
    EXPECT_EQ(client.restoreJoinConfiguration("wl0", "6F9619FF-8B86-D011-B42D-00C04FC964FF")->code, kErrorNotFound);
    EXPECT_EQ(client.obtainWiFiRight(), std::nullopt);
}

TEST_F(WiFiInterfaceTest, RefusesBadArguments) {
    using ipc::WireType;
    EXPECT_TRUE(refused(kScanMember, {Value("../wl0"), Value()}, {WireType::Object, WireType::Error}));
    EXPECT_TRUE(refused(kScanMember, {Value(""), Value()}, {WireType::Object, WireType::Error}));
    // An SSID holds at most 32 bytes, so 33 is the shortest length that must be refused.
    EXPECT_TRUE(refused(kScanMember, {Value("wl0"), Value(std::string(33, 'x'))}, {WireType::Object, WireType::Error}));
    EXPECT_TRUE(refused(kPowerOnMember, {Value(42)}, {WireType::Bool}));
    EXPECT_TRUE(refused(kStoredPasswordMember, {Value(Data())}, {WireType::Int32, WireType::SecretString}));
    EXPECT_TRUE(refused(kRestoreJoinConfigurationMember, {Value("wl0"), Value("../../etc")}, {WireType::Error}));
    EXPECT_TRUE(refused(kJoinMember, {Value("wl0"), ipc::SecretDictionary()}, {WireType::Error}));
    // Only the network is passed on, with its enterprise security but without the user and
    // password that such a join needs.
    ipc::SecretDictionary noUser({{"Network", enterprise("ada", "x", true).network.toValue()}});
    EXPECT_TRUE(refused(kJoinMember, {Value("wl0"), noUser}, {WireType::Error}));
    EXPECT_FALSE(client.currentNetwork("wl0"));
}

TEST_F(WiFiInterfaceTest, ASilentOrMissingServiceGivesTheFailures) {
    process.reset();
    EXPECT_TRUE(client.interfaceNames().empty());
    // The credentials are right, so the error can only come from the service being gone.
    auto error = client.join("wl0", personal("Home", "correct horse"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kErrorServiceUnavailable);
    EXPECT_NE(client.storedPassword(ssidBytes("Home")).status, 0);
    EXPECT_FALSE(client.captiveLoginIsRunning());
}

TEST_F(WiFiInterfaceTest, CallersOtherThanRootAndTheSetupUserAreRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    constexpr uid_t kNobody = 65534;
    // Joined first so that there is a stored password which a refused caller could be shown by
    // mistake.
    ASSERT_EQ(client.join("wl0", personal("Home", "correct horse")), std::nullopt);
    auto busctl = [&](std::optional<uid_t> uid, std::vector<std::string> member) {
        std::vector<std::string> argv = {"busctl", "--address=" + bus.address(), "call", "corvane.platform",
                                         "/corvane/platform", kWiFiInterfaceName};
        argv.insert(argv.end(), member.begin(), member.end());
        return ChildProcess::run({argv, {}, uid, true}, std::chrono::seconds(20));
    };
    // busctl takes a signature and then the values; a variant (v) needs its inner type (s) before
    // the text.
    auto asNobody = busctl(kNobody, {kStoredPasswordMember, "v", "s", "Home"});
    EXPECT_NE(asNobody.first, 0);
    EXPECT_EQ(asNobody.second.find("correct horse"), std::string::npos);
    EXPECT_NE(busctl(kNobody, {kCaptiveLoginIsRunningMember}).first, 0);
    // The control: the same call without a change of user succeeds, so the refusal above is due to
    // the caller's uid. It answers false because Home has no captive login.
    EXPECT_EQ(busctl(std::nullopt, {kCaptiveLoginIsRunningMember}).second, "b false\n");
}

TEST_F(WiFiInterfaceTest, StopsTheHostAccessPointOfAKnownInterfaceOnly) {
    // No access point was started in this test, so stopping an idle known interface counts as
    // success.
    EXPECT_EQ(client.stopHostAPMode("wl0"), std::nullopt);
    auto unknown = client.stopHostAPMode("wl9");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->domain, kWiFiErrorDomain);
    // A malformed name gives the same code as a join without a service, so the code alone does not
    // tell the two apart.
    auto refused = client.stopHostAPMode("wl0; reboot");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, kErrorServiceUnavailable);
}

}  // namespace
