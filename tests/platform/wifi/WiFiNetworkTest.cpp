/*
 * Checks the Wi-Fi value functions without touching hardware or files: how a security type is
 * classed and named, how a network goes to a property list value and back, and how scan results
 * are merged. The merge and round-trip tests build their input through one helper. The tests share
 * no state and can run in any order.
 */
#include "platform/wifi/WiFiNetwork.h"

#include <gtest/gtest.h>

namespace platform::wifi {
namespace {

// Sets the name both as text and as bytes, because equality and merging may look at either; a test
// that wants a nameless network must also clear the bytes.
WiFiNetwork network(std::string ssid, std::string bssid, std::int64_t rssi, std::int64_t security = kSecurityWPA2Personal) {
    WiFiNetwork n;
    n.ssidString = ssid;
    n.ssid = ssidBytes(ssid);
    n.bssid = std::move(bssid);
    n.rssi = rssi;
    n.security = security;
    return n;
}

TEST(WiFiSecurity, EnterpriseAndPasswordProtectedFollowTheType) {
    struct Case {
        std::int64_t security;
        bool enterprise;
        bool passwordProtected;
    };
    // The last row is a type with no name here: it counts as password protected but not as
    // enterprise, so an unknown type is not taken for an open one.
    const Case cases[] = {
        {kSecurityOpen, false, false},           {kSecurityEnhancedOpen, false, false},
        {kSecurityWPA2Personal, false, true},    {kSecurityWPA3Personal, false, true},
        {kSecurityWPA2Enterprise, true, true},   {kSecurityWPA3Enterprise, true, true},
        {0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.security);
        EXPECT_EQ(isEnterpriseSecurity(c.security), c.enterprise);
        EXPECT_EQ(isPasswordProtectedSecurity(c.security), c.passwordProtected);
    }
}

TEST(WiFiSecurity, NamesOfTheServicesFile) {
    EXPECT_EQ(securityNamed("Open"), kSecurityOpen);
    EXPECT_EQ(securityNamed("WPA2Enterprise"), kSecurityWPA2Enterprise);
    EXPECT_EQ(securityNamed("WPA3Personal"), kSecurityWPA3Personal);
    // The lookup is case sensitive, and an unknown name gives nothing instead of a default type.
    EXPECT_EQ(securityNamed("open"), std::nullopt);
    EXPECT_EQ(securityNamed(""), std::nullopt);
}

TEST(WiFiNetworkValue, RoundTripsAndRefusesWhatIsNotANetwork) {
    WiFiNetwork n = network("Café", "aa:bb:cc:dd:ee:01", -55, kSecurityWPA2Enterprise);
    n.countryCode = "de";
    n.captive = true;
    EXPECT_EQ(WiFiNetwork::fromValue(n.toValue()), n);

    // A proximity dictionary names a network by "SSID" and "SSID_STR" only.
    auto named = WiFiNetwork::fromValue(Value::dictionary({{"SSID_STR", Value("Home")}}));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->ssid, ssidBytes("Home"));

    EXPECT_EQ(WiFiNetwork::fromValue(Value("Home")), std::nullopt);
    // A dictionary with a signal strength but no name is refused just like a plain string.
    EXPECT_EQ(WiFiNetwork::fromValue(Value::dictionary({{"RSSI", Value(-40)}})), std::nullopt);
}

TEST(WiFiMerge, OneNetworkPerNameTheStrongestInFirstSeenOrder) {
    WiFiNetwork hidden = network("", "aa:00:00:00:00:09", -30);
    hidden.ssid.clear();
    // The three Office entries at -70, -50 and -80 become one that keeps the first position and
    // takes the bssid ending in 03. The hidden entry is given twice with equal fields, yet both
    // stay: 1 + 1 + 2 = 4.
    std::vector<WiFiNetwork> merged = mergeScanResults({
        network("Office", "aa:00:00:00:00:01", -70),
        network("Home", "aa:00:00:00:00:02", -60),
        network("Office", "aa:00:00:00:00:03", -50),
        hidden,
        network("Office", "aa:00:00:00:00:04", -80),
        hidden,
    });
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(merged[0].bssid, "aa:00:00:00:00:03");
    EXPECT_EQ(merged[1].ssidString, "Home");
    EXPECT_FALSE(merged[2].hasSSID());
    EXPECT_FALSE(merged[3].hasSSID());
}

}  // namespace
}  // namespace platform::wifi
