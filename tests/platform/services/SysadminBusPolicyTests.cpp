// The daemon's system-bus policy and its own check of callers agree: what
// the daemon serves an ordinary local user (a per-user run of setup asks as
// its own user) the bus lets through, and nothing else.

#include "support/BusPolicy.h"

#include "platform/services/sysadmin/SystemAdministrationDaemon.h"
#include "platform/services/sysadmin/SysadminFiles.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

using platform::services::sysadmin::SystemAdministrationDaemon;
using testing_support::BusPolicy;

namespace {

// A local user who is neither root, the setup user, nor the daemon's own user.
uid_t ordinaryUser() { return ::geteuid() == 4242 ? 4243 : 4242; }

}  // namespace

TEST(SysadminBusPolicyTest, TheBusAdmitsAnOrdinaryUserExactlyWhereTheDaemonDoes) {
    auto policy = BusPolicy::load(std::filesystem::path(ARVENEL_SOURCE_DIR) /
                                  "resources/dbus/corvane.hxsystemadministration.conf");
    ASSERT_TRUE(policy);
    SystemAdministrationDaemon daemon;
    std::size_t admitted = 0;
    for (const auto& exported : daemon.interfaces()) {
        for (const auto& member : exported->description().members()) {
            const std::string name = member.memberName();
            const bool daemonAdmits = daemon.mayCall(ordinaryUser(), exported->name(), name);
            admitted += daemonAdmits;
            EXPECT_EQ(policy->defaultContextMaySend(platform::services::sysadmin::kServiceName, exported->name(), name),
                      daemonAdmits)
                << exported->name() << "." << name;
        }
    }
    // The six per-user operations, the check of one's own password and the
    // four disk-encryption operations about one's own account.
    EXPECT_EQ(admitted, 11u);
}

TEST(SysadminBusPolicyTest, WhatIsKeptForTheSwitchedToUserGoesToThatUserAndSetupOnly) {
    testing_support::TempRoot root;
    const uid_t target = ordinaryUser();
    const uid_t other = target + 1;
    // Before any switch no ordinary user has it.
    EXPECT_FALSE(SystemAdministrationDaemon().isSwitchTargetOrPrivileged(target));
    ASSERT_TRUE(platform::services::sysadmin::SysadminState().set("SwitchTarget", static_cast<std::int64_t>(target)));
    SystemAdministrationDaemon daemon;
    EXPECT_TRUE(daemon.isSwitchTargetOrPrivileged(target));
    EXPECT_FALSE(daemon.isSwitchTargetOrPrivileged(other));
    EXPECT_FALSE(daemon.isSwitchTargetOrPrivileged(platform::ipc::CallContext::kUnknownUid));
    EXPECT_TRUE(daemon.isSwitchTargetOrPrivileged(0));
    EXPECT_TRUE(daemon.isSwitchTargetOrPrivileged(::geteuid()));
}
