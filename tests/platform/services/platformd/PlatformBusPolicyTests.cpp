// The platform services' system-bus policy and their interfaces' own checks
// of callers agree: what an interface serves an ordinary local user (a
// per-user run of setup asks as its own user) the bus lets through, and
// nothing else.

#include "support/BusPolicy.h"

#include "platform/services/platformd/PlatformInterfaces.h"
#include "platform/services/platformd/PlatformServices.h"

#include <gtest/gtest.h>

#include <unistd.h>

using platform::services::platformd::PlatformServices;
using testing_support::BusPolicy;

TEST(PlatformBusPolicyTest, TheBusAdmitsAnOrdinaryUserExactlyWhereTheInterfacesDo) {
    auto policy = BusPolicy::load(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/dbus/corvane.platform.conf");
    ASSERT_TRUE(policy);
    // A local user who is neither root, the setup user, nor the services' own user.
    const uid_t ordinary = ::geteuid() == 4242 ? 4243 : 4242;
    for (const auto& interface : platform::services::platformd::makePlatformInterfaces()) {
        const auto exported = interface->exported();
        for (const auto& member : exported->description().members()) {
            const std::string name = member.memberName();
            EXPECT_EQ(policy->defaultContextMaySend(PlatformServices::kServiceName, exported->name(), name),
                      interface->mayCall(ordinary, name))
                << exported->name() << "." << name;
        }
    }
}
