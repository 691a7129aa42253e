// What the transfer's progress view takes from outside its pane, in their
// standard forms: this computer's name and icon as the pairing helpers give
// them, the connection families' icons and the interface names of the
// source picker's transformer, and this computer's Wi-Fi network name,
// read off the main thread and followed as it changes until the watch ends.

#include "migration/pairing/SystemAttributes.h"
#include "migration/progress/MigrationProgressEnvironment.h"
#include "migration/progress/ProgressStrings.h"
#include "migration/progress/WirelessNetworkNameWatch.h"
#include "migration/source/SourceDetailTransformers.h"
#include "platform/foundation/PropertyList.h"
#include "platform/wifi/WiFiNetwork.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeWiFiService.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace std::chrono_literals;
using platform::Value;

TEST(ProgressSeamsTest, ThisComputerAndTheLinksAreNamedByTheSharedHelpers) {
    testing_support::TempRoot root;
    root.write("/var/lib/arvenel/preferences/corvane.systemconfiguration.plist",
               platform::plist::serialize(Value::dictionary({{"ComputerName", "Grace's Studio"}})));
    const auto environment = MigrationProgressEnvironment::standard();
    EXPECT_EQ(environment.currentSystemName(), "Grace's Studio");
    EXPECT_EQ(environment.currentSystemIcon().symbolName(),
              SystemAttributes::getDisplayImageForCurrentSystem().symbolName());
    EXPECT_TRUE(environment.watchWirelessNetworkName) << "a real run follows the Wi-Fi service";

    // The effective connection method goes through the family's icon type to
    // the transformer's symbol: Wi-Fi must not be drawn as a cable.
    struct Case {
        std::uint64_t method;
        std::string name, symbol;
    };
    const std::vector<Case> cases{
        {0, "RECOMMENDATION_FAMILY_NONE", "arrow.left.and.right"},
        {1, "RECOMMENDATION_FAMILY_WIFI", "wifi"},
        {2, "RECOMMENDATION_FAMILY_ETHERNET", "ethernet"},
        {3, "RECOMMENDATION_FAMILY_THUNDERBOLT", "thunderbolt"},
        {4, "RECOMMENDATION_FAMILY_PEER_TO_PEER", "arrow.left.and.right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(environment.connectionFamilyIcon(environment.connectionFamilyIconType(c.method)).symbolName(), c.symbol);
        EXPECT_EQ(environment.connectionFamilyName(c.method), ProgressStrings::localized(c.name));
    }

    // Interface names are the transformer's, a number beyond 32 bits naming none.
    for (std::int64_t type : {0, 2, 3, 5, 7}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(environment.networkInterfaceName(type),
                  MigrationValueTransformer::transformForNetworkInterfaceWithType(static_cast<std::int32_t>(type)));
    }
    EXPECT_EQ(environment.networkInterfaceName((std::int64_t{1} << 32) + 2),
              MigrationValueTransformer::transformForNetworkInterfaceWithType(4))
        << "not read as 2 (Wi-Fi) once cut to 32 bits";
}

// The names a watch told, in order.
struct Told {
    void add(std::string name) {
        std::lock_guard lock(mutex);
        names.push_back(std::move(name));
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return names;
    }
    bool pumpUntilCount(std::size_t count) {
        return testing_support::pumpUntil([&] { return all().size() >= count; }, 20s);
    }
    std::mutex mutex;
    std::vector<std::string> names;
};

TEST(ProgressSeamsTest, TheWiFiNameIsToldAtOnceAndAfterEachChangeUntilTheWatchEnds) {
    auto service = std::make_shared<fakes::FakeWiFiService>();
    platform::wifi::WiFiNetwork office;
    office.ssidString = "Office";
    office.ssid = platform::wifi::ssidBytes("Office");
    service->addNetwork(office, "office pass");
    service->setCurrentNetwork("HomeNet");
    auto told = std::make_shared<Told>();
    auto watch = WirelessNetworkNameWatch::watch(service, [told](std::string name) { told->add(std::move(name)); });
    ASSERT_TRUE(told->pumpUntilCount(1));
    EXPECT_EQ(told->all().front(), "HomeNet");

    platform::wifi::JoinRequest join;
    join.network = office;
    join.password = platform::Secret("office pass");
    ASSERT_FALSE(service->join("wl0", join));
    ASSERT_TRUE(told->pumpUntilCount(2));
    EXPECT_EQ(told->all().back(), "Office");

    watch.cancel();
    service->setCurrentNetwork("HomeNet");
    ASSERT_FALSE(service->join("wl0", join));
    EXPECT_FALSE(testing_support::pumpUntil([&] { return told->all().size() > 2; }, 300ms))
        << "nothing is told after the watch ended";
}

TEST(ProgressSeamsTest, NoWiFiHardwareOrAServiceThatCannotFollowStillTellsTheNameOnce) {
    auto service = std::make_shared<fakes::FakeWiFiService>();
    service->setInterfaces({});
    service->setMonitoringFails(true);
    auto told = std::make_shared<Told>();
    auto watch = WirelessNetworkNameWatch::watch(service, [told](std::string name) { told->add(std::move(name)); });
    ASSERT_TRUE(told->pumpUntilCount(1));
    EXPECT_EQ(told->all(), std::vector<std::string>{""});
}

}  // namespace
