// The configuration store's forms, its default document, and the live state.

#include "platform/netconfig/NetworkConfigurationDocument.h"
#include "platform/netconfig/NetworkConfigurationValidator.h"
#include "platform/netconfig/StoredConfigurationSession.h"
#include "platform/netstate/DynamicNetworkState.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::netconfig;

namespace {

// One text with the answer expected from each of the four checks. They are independent: `1.2.3` is
// no address, yet it passes as a host name and as a client ID.
struct FormCase {
    const char* text;
    bool ipv4;
    bool ip;
    bool host;
    bool clientID;
};

TEST(NetworkConfigurationValidator, EachFormAcceptsWhatTheSystemReadsAndNothingElse) {
    // A leading zero or a missing part rules out an address but not a host name, and a zone suffix
    // such as `%en0` rules out both. The last literal with bytes outside ASCII is split before
    // `cher` because a hex escape takes in every hex digit after it and would swallow the `c`.
    const std::vector<FormCase> cases = {
        {"192.168.1.1", true, true, true, true},
        {"10.0.0.1/24", false, false, false, true},  // a router never has a prefix
        {"255.255.0.255", true, true, true, true},   // not contiguous, still an address
        {"01.2.3.4", false, false, true, true},
        {"1.2.3", false, false, true, true},
        {"2001:db8::1", false, true, false, true},
        {"fe80::1%en0", false, false, false, true},
        {"example.com", false, false, true, true},
        {"example.com.", false, false, true, true},
        {"-bad.example", false, false, false, true},
        {"a..b", false, false, false, true},
        {"ex ample.com", false, false, false, true},
        {"1.2.3.\xd9\xa1", false, false, false, false},  // outside ASCII
        {"b\xc3\xbc" "cher.de", false, false, false, false},
        {"", false, false, false, false},
        {"id\tone", false, false, false, false},
    };
    for (const FormCase& c : cases) {
        EXPECT_EQ(NetworkConfigurationValidator::isIPv4Address(c.text), c.ipv4) << c.text;
        EXPECT_EQ(NetworkConfigurationValidator::isIPAddress(c.text), c.ip) << c.text;
        EXPECT_EQ(NetworkConfigurationValidator::isHostName(c.text), c.host) << c.text;
        EXPECT_EQ(NetworkConfigurationValidator::isDHCPClientID(c.text), c.clientID) << c.text;
    }
    // The whole name is only 68 characters, so it is the single label of 64, one over the limit of
    // 63, that fails.
    EXPECT_FALSE(NetworkConfigurationValidator::isHostName(std::string(64, 'a') + ".com"));
    // The bound is inclusive: 255 characters pass and 256 do not.
    EXPECT_TRUE(NetworkConfigurationValidator::isDHCPClientID(std::string(255, 'x')));
    EXPECT_FALSE(NetworkConfigurationValidator::isDHCPClientID(std::string(256, 'x')));
}

TEST(NetworkConfigurationStore, WithoutAStoredDocumentTheSessionHasOneDHCPServicePerPortAndWritesNothing) {
    testing_support::TempRoot root;
    // en0 is marked active and en1 has no `Active` key at all; the live-state checks at the end of
    // this test depend on that difference.
    root.write("/var/lib/arvenel/services/network.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Links</key><array>
<dict><key>DeviceName</key><string>en0</string><key>Type</key><string>Ethernet</string><key>Active</key><true/></dict>
<dict><key>DeviceName</key><string>en1</string><key>Type</key><string>IEEE80211</string></dict>
</array></dict></plist>
)");
    // The address names a socket path that is not expected to exist, so the test does not depend
    // on a running bus.
    StoredConfigurationSession session("unix:path=/nonexistent");
    Array* services = session.currentServices();
    ASSERT_NE(services, nullptr);
    ASSERT_EQ(services->size(), 2u);
    EXPECT_EQ(*services->at(0).find(kIPv4)->find(kConfigMethod), Value(kMethodDHCP));
    EXPECT_FALSE(NetworkConfigurationValidator::problemWith(session.document()));
    // The result counts services added, not ports offered: en0 already has one from the default
    // document, so en2 alone makes it 1. The check after it shows that the addition stays in the
    // session and no file is written.
    EXPECT_EQ(session.establishDefaultServices(Value::array({Value::dictionary({{kDeviceName, "en0"}, {kType, kEthernet}}),
                                                             Value::dictionary({{kDeviceName, "en2"}, {kType, kEthernet}})})),
              1u);
    EXPECT_FALSE(root.exists("/var/lib/arvenel/services/network-configuration.plist"));

    auto state = netstate::DynamicNetworkState::open("test");
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->linkIsActive("en0"));
    // A listed link without the key and a link not listed at all both answer inactive, not an
    // error.
    EXPECT_FALSE(state->linkIsActive("en1"));
    EXPECT_FALSE(state->linkIsActive("en9"));
}

TEST(NetworkConfigurationStore, ModemPortsAreStoredAsModemsAndPortsTheStoreCannotHoldGetNoService) {
    // Five ports, three of which can be stored. Both modem types become `Modem`, FireWire has no
    // stored form, and the last port has a usable type but a space in its device name.
    const Value links = Value::array({
        Value::dictionary({{kDeviceName, "en0"}, {kType, kEthernet}}),
        Value::dictionary({{kDeviceName, "modem0"}, {kType, "SerialModem"}}),
        Value::dictionary({{kDeviceName, "usbmodem1"}, {kType, "USBModem"}}),
        Value::dictionary({{kDeviceName, "fw0"}, {kType, "FireWire"}}),
        Value::dictionary({{kDeviceName, "bad name"}, {kType, kEthernet}}),
    });
    const Value document = defaultDocument(links);
    // One odd port must not make every commit of the document refused.
    EXPECT_FALSE(NetworkConfigurationValidator::problemWith(document)) << *NetworkConfigurationValidator::problemWith(document);
    const Array& services = *document.find(kSets)->find("automatic")->find(kServices)->arrayValue();
    std::vector<std::pair<std::string, std::string>> interfaces;
    for (const Value& service : services) {
        const Value* interface = service.find(kInterface);
        interfaces.emplace_back(*interface->find(kDeviceName)->stringValue(), *interface->find(kType)->stringValue());
    }
    // Comparing the whole list checks the order too: services follow the order of the links, with
    // the refused ports simply left out.
    EXPECT_EQ(interfaces, (std::vector<std::pair<std::string, std::string>>{
                              {"en0", kEthernet}, {"modem0", "Modem"}, {"usbmodem1", "Modem"}}));

    // Established into a stored set, the same ports add only what the store can hold.
    testing_support::TempRoot root;
    // Created after the root, so it starts under that empty directory and is destroyed before it.
    StoredConfigurationSession fresh("unix:path=/nonexistent");
    // No links were written under this root, so no port has a service beforehand and all three
    // storable ones are counted.
    EXPECT_EQ(fresh.establishDefaultServices(links), 3u);
    EXPECT_FALSE(NetworkConfigurationValidator::problemWith(fresh.document()));
}

TEST(NetworkConfigurationStore, ADamagedNetworkStateCannotBeRead) {
    testing_support::TempRoot root;
    // The text breaks off inside the first key. `open` must give nothing here, so that a caller
    // can tell an unreadable state from one with no active links.
    root.write("/var/lib/arvenel/services/network.plist", "<plist><dict><key>Links");
    EXPECT_FALSE(netstate::DynamicNetworkState::open("test"));
}

}  // namespace
