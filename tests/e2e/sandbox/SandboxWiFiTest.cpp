// The Wi-Fi stand-in of the wifi-offline machine as the services of a sandbox
// serve it: the networks of the description, a wrong password refused without
// a trace, the right one joined with the internet turning reachable and the
// password kept alone in a root-only store.

#include "SandboxSession.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/wifi/WiFiServiceClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace platform::wifi;

namespace {

// Strips newlines and spaces from the end only. The empty check comes first because back() on an
// empty string is undefined, so a text of nothing but newlines ends as "".
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

JoinRequest joinOf(const WiFiNetwork& network, const char* password) {
    JoinRequest request;
    request.network = network;
    request.password = platform::Secret(password);
    return request;
}

TEST(SandboxWiFi, TheWiFiOfflineMachineJoinsItsPersonalNetworkOnlyWithItsPassword) {
    if (!std::filesystem::exists(std::filesystem::path(SANDBOX_BIN_DIR) / "hxplatformd"))
        GTEST_SKIP() << SANDBOX_BIN_DIR "/hxplatformd is not built";
    SandboxSession sandbox("wifi-offline");
    ASSERT_EQ(sandbox.step("prepare", 60s).status, 0);
    auto started = sandbox.step("start", 60s);
    ASSERT_EQ(started.status, 0) << started.output;
    // The address can be read only once the start step has succeeded. It goes through trimmed() so
    // that no line end of the file becomes part of it.
    WiFiServiceClient client(trimmed(sandbox.read("bus-address")));

    ASSERT_EQ(client.interfaceNames(), std::vector<std::string>{"en1"});
    ScanResult scan = client.scan("en1");
    ASSERT_FALSE(scan.error);
    // A set makes the comparison below independent of the order in which the scan lists the
    // networks.
    std::set<std::string> names;
    for (const WiFiNetwork& network : mergeScanResults(scan.networks)) {
        names.insert(network.ssidString);
        EXPECT_EQ(network.countryCode, "NL");
    }
    EXPECT_EQ(names, (std::set<std::string>{"Harbour Cafe", "Harbour Home", "Harbour Office", "Station Guest"}));
    const WiFiNetwork home = *client.scan("en1", std::string("Harbour Home")).networks.begin();
    EXPECT_TRUE(home.isPasswordProtected());

    // join() answers with an optional error: a value means refused, nullopt means joined.
    auto refused = client.join("en1", joinOf(home, "lighthouse-41"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, kErrorWrongPassword);
    // This check has to stand before the successful join, which fills the same file.
    EXPECT_EQ(sandbox.read("/var/lib/arvenel/wifi/credentials.plist"), "");

    ASSERT_EQ(client.join("en1", joinOf(home, "lighthouse-42")), std::nullopt);
    EXPECT_EQ(client.currentNetwork("en1")->ssidString, "Harbour Home");
    auto state = platform::fs::readPropertyListFile(sandbox.root() / "var/lib/arvenel/services/network.plist");
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->find("InternetReachable")->truthValue());

    struct stat info {};
    ASSERT_EQ(::stat((sandbox.root() / "var/lib/arvenel/wifi/credentials.plist").c_str(), &info), 0);
    // The mask drops the file-type bits that st_mode also carries, leaving the permissions: 0600
    // is read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // With mode 0600 the owner decides who gets in, so the owner must also differ from the setup
    // user's id, 248.
    EXPECT_NE(info.st_uid, 248u) << "the setup user cannot write the store";
    for (const char* log : {"platformd.log", "bus-monitor.log", "/var/log/arvenel/arvenel.log"})
        EXPECT_EQ(sandbox.read(log).find("lighthouse-42"), std::string::npos) << log;
    EXPECT_EQ(sandbox.step("stop", 60s).status, 0);
}

}  // namespace
