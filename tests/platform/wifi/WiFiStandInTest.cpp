// The Wi-Fi stand-in read from its services file: what a missing, damaged or
// partial file means, and what the store and the network state hold after joins.

#include "platform/wifi/WiFiStandIn.h"

#include "platform/fs/PropertyListFile.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

namespace platform::wifi {
namespace {

class WiFiStandInTest : public ::testing::Test {
protected:
    void writeServices(const std::string& xmlBody) {
        root.write("/var/lib/arvenel/services/wifi.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + xmlBody + "</plist>\n");
    }
    testing_support::TempRoot root;
};

TEST_F(WiFiStandInTest, WhatTheServicesFileMeans) {
    struct Case {
        const char* what;
        std::optional<std::string> body;  // nothing: no file
        std::vector<std::string> interfaces;
        std::size_t networks;
        bool scanFails;
    };
    // A damaged file gives the same result as no file: the default interface wl0 and no networks.
    // An empty Interfaces array is different from a missing key, since it means there is no
    // hardware and the scan fails. In the unknown security row, A is dropped for its type while B,
    // which names no security, is kept, so one network remains.
    const Case cases[] = {
        {"no file", std::nullopt, {"wl0"}, 0, false},
        {"damaged file", std::string("<dict><key>Networks</key>"), {"wl0"}, 0, false},
        {"no Wi-Fi hardware", std::string("<dict><key>Interfaces</key><array/></dict>"), {}, 0, true},
        {"unknown security skipped",
         std::string("<dict><key>Networks</key><array>"
                     "<dict><key>SSID</key><string>A</string><key>Security</key><string>WEP</string></dict>"
                     "<dict><key>SSID</key><string>B</string></dict></array></dict>"),
         {"wl0"}, 1, false},
        {"scans fail", std::string("<dict><key>ScanFails</key><true/></dict>"), {"wl0"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The root is shared by all rows, so the file of the row before must go first; otherwise a
        // row without a body would read it.
        std::filesystem::remove(WiFiStandIn::servicesPath());
        if (c.body) writeServices(*c.body);
        WiFiStandIn standIn;
        EXPECT_EQ(standIn.interfaceNames(), c.interfaces);
        // With no interfaces there is no name to take from the list, so wl0 is asked for and the
        // scan has to report an error.
        ScanResult scan = standIn.scan(c.interfaces.empty() ? "wl0" : c.interfaces.back());
        EXPECT_EQ(scan.networks.size(), c.networks);
        EXPECT_EQ(scan.error.has_value(), c.scanFails);
    }
}

TEST_F(WiFiStandInTest, AJoinKeepsTheOtherLinksOfTheNetworkState) {
    writeServices("<dict><key>Networks</key><array><dict><key>SSID</key><string>Open</string></dict></array>"
                  "<key>CurrentNetwork</key><string>Open</string></dict>");
    // The state file already holds a wired link and a DNS entry before the join, so that a join
    // which rewrote the whole file would be noticed.
    ASSERT_TRUE(fs::writePropertyListFile(
        root / "/var/lib/arvenel/services/network.plist",
        Value::dictionary({{"Links", Value::array({Value::dictionary({{"DeviceName", Value("en0")}, {"Active", Value(false)}})})},
                           {"GlobalDNS", Value::dictionary({{"DomainName", Value("example.net")}})}})));
    WiFiStandIn standIn;
    EXPECT_EQ(standIn.currentNetwork("wl0")->ssidString, "Open") << "the machine starts on the named network";

    JoinRequest request;
    request.network = *WiFiNetwork::fromValue(Value::dictionary({{"SSID_STR", Value("Open")}}));
    // An empty optional means the join succeeded; an error is what a failure returns.
    ASSERT_EQ(standIn.join("wl0", request), std::nullopt);
    auto state = fs::readPropertyListFile(root / "/var/lib/arvenel/services/network.plist");
    ASSERT_TRUE(state);
    // The wired link en0 plus the link added by the join make two. The wired one keeps its place
    // at index 0 and stays inactive.
    EXPECT_EQ(state->find("Links")->size(), 2u);
    EXPECT_FALSE(state->find("Links")->arrayValue()->at(0).find("Active")->truthValue());
    EXPECT_EQ(*state->find("GlobalDNS")->find("DomainName"), Value("example.net"));
    EXPECT_TRUE(state->find("InternetReachable")->truthValue());
    EXPECT_FALSE(std::filesystem::exists(WiFiStandIn::credentialStorePath())) << "an open network has no password";

    // With the power off, the same request that succeeded above has to fail, and so does a scan.
    ASSERT_TRUE(standIn.setPower("wl0", false) == std::nullopt);
    EXPECT_TRUE(standIn.join("wl0", request));
    EXPECT_TRUE(standIn.scan("wl0").error);
}

}  // namespace
}  // namespace platform::wifi
