// What the wired settings write into one service, method by method.

#include "NetworkFakes.h"

#include "network/WiredServiceWriter.h"
#include "platform/log/Log.h"
#include "support/LogChecks.h"

#include <gtest/gtest.h>

namespace network_test {
namespace {

using network::WiredSettings;

// Runs the writer on an in-memory service value and compares the whole protocol dictionary it
// leaves, so an unexpected key fails a case just as a missing one does. The IPv4 tests go through
// configureService and the DNS test through setManualDNS. Each case starts from a service built
// anew by service(), and its writer is made for that one call, so nothing carries over between
// rows.
struct MethodCase {
    std::optional<std::string> method;
    Value ipv4;  // what the service's IPv4 protocol holds afterwards
    bool logsAssumption;
};

TEST(WiredServiceWriter, WritesEachMethodWithItsValues) {
    // Addresses, router and client ID stay set for the whole table, so a row also shows what its
    // method leaves out: BootP writes none of the four.
    WiredSettings settings;
    settings.ipAddress = "10.0.0.5";
    settings.subnetMask = "255.0.0.0";
    settings.router = "10.0.0.1";
    settings.dhcpClientID = "desk-7";
    const std::vector<MethodCase> cases = {
        {"Manual",
         Value::dictionary({{keys::kConfigMethod, "Manual"},
                            {keys::kAddresses, Value::array({"10.0.0.5"})},
                            {keys::kSubnetMasks, Value::array({"255.0.0.0"})},
                            {keys::kRouter, "10.0.0.1"}}),
         false},
        {"Manual DHCP",
         Value::dictionary({{keys::kConfigMethod, "INFORM"}, {keys::kAddresses, Value::array({"10.0.0.5"})}}), false},
        {"DHCP", Value::dictionary({{keys::kConfigMethod, "DHCP"}, {keys::kDHCPClientID, "desk-7"}}), false},
        {"BootP", Value::dictionary({{keys::kConfigMethod, "BOOTP"}}), false},
        {"PPP", Value::dictionary({{keys::kConfigMethod, "DHCP"}, {keys::kDHCPClientID, "desk-7"}}), true},
        {std::nullopt, Value::dictionary({{keys::kConfigMethod, "DHCP"}, {keys::kDHCPClientID, "desk-7"}}), true},
    };
    for (const MethodCase& c : cases) {
        platform::log::Capture log;
        settings.configurationMethod = c.method;
        Value wired = service("s", "en0", keys::kEthernet);
        ASSERT_TRUE(network::WiredServiceWriter(settings).configureService(wired));
        EXPECT_EQ(*wired.find(keys::kIPv4), c.ipv4) << c.method.value_or("(nil)");
        // Compared in both directions: the line must be absent for the four known methods and
        // present for "PPP" and for no method, which both end as DHCP with the client ID.
        EXPECT_EQ(testing_support::logged(log, "NetworkingManager: no TCPConfigureMethod specified, assuming DHCP"),
                  c.logsAssumption)
            << c.method.value_or("(nil)");
    }
}

TEST(WiredServiceWriter, KeepsKeysAlreadyThere) {
    WiredSettings settings;
    settings.configurationMethod = "BootP";
    // BootP writes no router of its own, so a router that is still there afterwards shows that the
    // writer merges into the existing dictionary.
    Value wired = service("s", "en0", keys::kEthernet);
    (*wired.dictionaryValue())[keys::kIPv4] = Value::dictionary({{keys::kRouter, "10.0.0.1"}});
    ASSERT_TRUE(network::WiredServiceWriter(settings).configureService(wired));
    EXPECT_EQ(*wired.find(keys::kIPv4), Value::dictionary({{keys::kConfigMethod, "BOOTP"}, {keys::kRouter, "10.0.0.1"}}));
}

// An unset list and a list with nothing usable in it are separate inputs with the same expected
// result, an empty dictionary.
struct DNSCase {
    const char* what;
    std::optional<std::vector<std::string>> servers;
    std::optional<std::vector<std::string>> domains;
    Value dns;  // what the DNS protocol holds afterwards
};

TEST(WiredServiceWriter, NameServersAndSearchDomainsAreCleanedAndWrittenOnlyWhenSomethingIsLeft) {
    const std::vector<DNSCase> cases = {
        {"spaces and the null address", std::vector<std::string>{" 10.0.0.1", "0.0.0.0"}, std::nullopt,
         Value::dictionary({{keys::kServerAddresses, Value::array({"10.0.0.1"})}})},
        {"only empty servers", std::vector<std::string>{"", "  "}, std::nullopt, Value::dictionary()},
        {"search domains without empty ones", std::nullopt, std::vector<std::string>{"", "example.com"},
         Value::dictionary({{keys::kSearchDomains, Value::array({"example.com"})}})},
        {"nothing set", std::nullopt, std::nullopt, Value::dictionary()},
    };
    for (const DNSCase& c : cases) {
        WiredSettings settings;
        settings.dns = c.servers;
        settings.searchDomains = c.domains;
        Value wired = service("s", "en0", keys::kEthernet);
        // Success is expected even when nothing is left to write.
        ASSERT_TRUE(network::WiredServiceWriter(settings).setManualDNS(wired)) << c.what;
        EXPECT_EQ(*wired.find(keys::kDNS), c.dns) << c.what;
    }
}

}  // namespace
}  // namespace network_test
