// The time-zone interface on a private bus: a zone of the tz database is
// written under the root; an unknown zone, or a caller the service does not
// serve, is refused and nothing is written.

#include "PrivateBus.h"
#include "platform/services/platformd/PlatformServices.h"
#include "platform/services/platformd/TimeZoneInterface.h"
#include "platform/timezone/TimeZoneSettingClient.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <unistd.h>

namespace {

using platform::services::platformd::PlatformServices;
using platform::services::platformd::TimeZoneInterface;
using platform::timezone::TimeZoneDatabase;
using platform::timezone::TimeZoneSettingClient;

class TimeZoneServiceTest : public ::testing::Test {
protected:
    // Starts the service serving `allowed`; false when the bus is not there.
    bool serve(std::set<uid_t> allowed) {
        std::vector<std::unique_ptr<platform::services::platformd::PlatformInterface>> interfaces;
        interfaces.push_back(std::make_unique<TimeZoneInterface>(
            TimeZoneInterface::Options{std::move(allowed), TimeZoneDatabase::load()}));
        service = std::make_unique<PlatformServices>(std::move(interfaces));
        platform::Error error;
        return bus.running() && service->start(bus.address(), &error);
    }
    // The service's answer: nothing on success, else the error's domain.
    std::optional<std::string> setTimeZone(const std::string& zone) {
        TimeZoneSettingClient client(bus.address());
        std::promise<std::optional<std::string>> answer;
        client.setTimeZone(zone, [&answer](std::optional<platform::Error> error) {
            answer.set_value(error ? std::optional<std::string>(error->domain) : std::nullopt);
        });
        auto future = answer.get_future();
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return "no answer";
        return future.get();
    }

    testing_support::TempRoot root;
    ipc_testing::PrivateBus bus;
    std::unique_ptr<PlatformServices> service;
};

TEST_F(TimeZoneServiceTest, AZoneOfTheDatabaseIsWrittenUnderTheRoot) {
    if (!TimeZoneDatabase::system().exists("Pacific/Auckland")) GTEST_SKIP() << "tzdata is not installed";
    ASSERT_TRUE(serve({::getuid()}));
    EXPECT_EQ(setTimeZone("Pacific/Auckland"), std::nullopt);
    EXPECT_EQ(root.read("/etc/timezone"), "Pacific/Auckland\n");
    EXPECT_EQ(std::filesystem::read_symlink(root / "/etc/localtime"), "/usr/share/zoneinfo/Pacific/Auckland");
}

TEST_F(TimeZoneServiceTest, UnknownZonesAreRefusedAndNothingIsWritten) {
    ASSERT_TRUE(serve({::getuid()}));
    for (const char* zone : {"Mars/Olympus_Mons", "../../etc/passwd", "", "zone1970.tab"}) {
        EXPECT_TRUE(setTimeZone(zone).has_value()) << zone;
    }
    EXPECT_FALSE(root.exists("/etc/timezone"));
    EXPECT_FALSE(root.exists("/etc/localtime"));
}

TEST_F(TimeZoneServiceTest, ACallerTheServiceDoesNotServeIsRefused) {
    // Served: root and the setup user only (this test runs as neither, or
    // as root, which is then left out too).
    std::set<uid_t> others = {0, 248};
    others.erase(::getuid());
    ASSERT_TRUE(serve(others));
    EXPECT_TRUE(setTimeZone("Etc/UTC").has_value());
    EXPECT_FALSE(root.exists("/etc/timezone"));
}

TEST(TimeZoneServiceUsers, RootAndTheSetupUserAreServedByDefault) {
    const TimeZoneInterface served;
    EXPECT_TRUE(served.mayCall(0, "setTimeZone_"));
    EXPECT_TRUE(served.mayCall(248, "setTimeZone_"));
    if (::geteuid() != 65534) {
        EXPECT_FALSE(served.mayCall(65534, "setTimeZone_"));
    }
    EXPECT_FALSE(served.mayCall(static_cast<uid_t>(-1), "setTimeZone_"));
}

}  // namespace
