/*
 * Checks what ArvenelPlatform::make hands its callers when it is built over a temporary root, and
 * how the arvenel program ends when it runs without its daemon. The first three tests build the
 * platform in this process and call its members; the last one starts the binary as a child and
 * reads its exit status and log. A TempRoot is set up before make() or the child, because the
 * state file, the tool paths and the log lie under it. Environment variables and key store
 * connections are shared by the whole process, so a test that changes them puts them back.
 */
#include "bin/arvenel/ArvenelPlatform.h"

#include "CorvaneKeyStore_libs/ZormConnectionTesting.h"
#include "app/system/HXDistributedNotificationPosting.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ipc/DistributedNotificationCenter.h"

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr const char* kStateFile = "/var/lib/arvenel/keystore/state.plist";

// The body goes in as raw XML, so callers pass complete key and value pairs; an empty body gives
// an empty dictionary.
std::string plist(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)" + body + "</dict></plist>\n";
}

// The disk-encryption security state reaches the delegate as the key store
// reports it: the status, and both flags only when the status is 0.
TEST(ArvenelPlatformKeyStore, SecurityStateOfEachMachine) {
    struct Case {
        const char* name;
        std::optional<std::string> state;  // nothing: the key store is missing
        bool statusIsZero;
        std::uint32_t status;  // checked when not zero-expected and not 0
        std::uint8_t provisioned;
        std::uint8_t initialized;
    };
    // The empty dictionary expects both flags as 1, so only an explicit false or 0 clears a flag.
    // The "unsupported mode" row stores 3758097126, which is 0xE00002E6 in decimal: the stored
    // result must come back unchanged as the status.
    const Case cases[] = {
        {"good", plist(""), true, 0, 1, 1},
        {"bad", plist("<key>Provisioned</key><true/><key>Initialized</key><integer>0</integer>"), true, 0, 1, 0},
        {"not provisioned", plist("<key>Provisioned</key><false/><key>Initialized</key><integer>0</integer>"), true,
         0, 0, 0},
        {"unsupported mode", plist("<key>SecurityStateResult</key><integer>3758097126</integer>"), false,
         0xE00002E6u, 0, 0},
        {"missing", std::nullopt, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        testing_support::TempRoot root;
        // Each row has its own root, so connections are reset before the platform is made; an
        // answer must not come from the row before.
        zorm::resetConnectionsForTesting();
        if (c.state) root.write(kStateFile, *c.state);
        const auto platform = ArvenelPlatform::make({});
        // Both flags start at 0, so a 1 in a good row can only have been written by the call.
        std::uint8_t provisioned = 0;
        std::uint8_t initialized = 0;
        const std::uint32_t status = platform.securityStatus(provisioned, initialized);
        if (c.statusIsZero) {
            EXPECT_EQ(status, 0u) << c.name;
            EXPECT_EQ(provisioned, c.provisioned) << c.name;
            EXPECT_EQ(initialized, c.initialized) << c.name;
        } else {
            EXPECT_NE(status, 0u) << c.name;
            if (c.status != 0) {
                EXPECT_EQ(status, c.status) << c.name;
            }
            EXPECT_EQ(provisioned, 0) << c.name << ": flags are written only for a good answer";
            EXPECT_EQ(initialized, 0) << c.name;
        }
        // The owner check depends on the state being there, not on the security status: the
        // "unsupported mode" row fails above and still expects 0 here.
        if (c.state) {
            EXPECT_EQ(platform.checkOwner(), 0u) << c.name;
        } else {
            EXPECT_NE(platform.checkOwner(), 0u) << c.name;
        }
    }
    zorm::resetConnectionsForTesting();
}

TEST(ArvenelPlatformProcess, TheSandboxUidAndTheToolsUnderTheRoot) {
    testing_support::TempRoot root;
    ::setenv("ARVENEL_UID", "248", 1);
    // The directory given here does not appear in the tool paths expected below, which are built
    // from the temporary root alone.
    const auto platform = ArvenelPlatform::make({{"Upgrade", "-MDMMigration"}, "/opt/arvenel/bin", nullptr, nullptr, nullptr, nullptr});
    EXPECT_EQ(platform.realUserID(), 248u);
    ::unsetenv("ARVENEL_UID");
    EXPECT_EQ(platform.arguments, (std::vector<std::string>{"Upgrade", "-MDMMigration"}));
    EXPECT_EQ(platform.consoleApplicationPath, (root.path() / "usr/lib/arvenel/utilities/console").string());
    EXPECT_EQ(platform.terminalApplicationPath, (root.path() / "usr/lib/arvenel/utilities/terminal").string());
    // Without a bus centre there is nobody to tell: the members stay empty.
    EXPECT_FALSE(platform.distributedNotifications);
    EXPECT_FALSE(platform.observeDistributedNotification);
    // Without a question begun ahead, the launch asks the daemon itself.
    EXPECT_FALSE(platform.askDrummetUser);
    ASSERT_TRUE(platform.factories.systemAdministration);
    ASSERT_TRUE(platform.factories.userAgent);
    ASSERT_TRUE(platform.flowItemRegistry);
}

// Posted notices travel over the bus and come back to observers on the main
// queue; dropping the observation token ends it.
TEST(ArvenelPlatformNotifications, PostedOnTheBusAndObservedOnTheMainQueue) {
    ipc_testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    platform::RunLoop::main();
    platform::ipc::DistributedNotificationCenter center(bus.address());
    testing_support::TempRoot root;
    ArvenelPlatform::Inputs inputs;
    // The platform gets only a pointer; the centre is declared earlier in the test and so outlives
    // it.
    inputs.notifications = &center;
    const auto platform = ArvenelPlatform::make(std::move(inputs));
    ASSERT_TRUE(platform.distributedNotifications);
    ASSERT_TRUE(platform.observeDistributedNotification);
    ASSERT_TRUE(platform.postSystemNotification);

    int ready = 0;
    bool onMainThread = true;
    auto token = platform.observeDistributedNotification("corvane.pelwick.ready", [&] {
        ++ready;
        // Combined with the earlier value, so a single call off the main thread leaves this false
        // for good.
        onMainThread = onMainThread && platform::RunLoop::isMainThread();
    });
    int locked = 0;
    auto lockToken = platform.observeDistributedNotification("corvane.screenIsLocked", [&] { ++locked; });

    // One notice goes through the centre member and the other through the posting function; both
    // must reach observers registered the same way.
    platform.distributedNotifications->postNotification("corvane.pelwick.ready");
    platform.postSystemNotification("corvane.screenIsLocked");
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ready == 1 && locked == 1; }, 10s));
    EXPECT_TRUE(onMainThread);

    token.reset();
    platform.distributedNotifications->postNotification("corvane.pelwick.ready");
    platform.postSystemNotification("corvane.screenIsLocked");
    // That a notice does not arrive cannot be waited for directly. The lock notice, posted after
    // the ready one and still observed, marks the point by which the ready notice would have come;
    // draining the loop then runs whatever is still queued.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return locked == 2; }, 10s));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ready, 1);
}

// The process itself: as the setup user with no daemon on the bus it cannot
// learn its setup types, says so and ends with status 255 before any window.
TEST(ArvenelProcess, WithoutTheDaemonTheSetupUserRunEndsWith255) {
    ipc_testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    testing_support::TempRoot root;
    // Writing an empty file makes the log directory exist under the root before the child starts.
    root.write("/var/log/arvenel/.keep", "");
    ipc_testing::ChildProcess::Options options;
    options.arguments = {ARVENEL_BINARY_DIR "/bin/arvenel"};
    // The child sees only the private bus, on which the test starts no daemon, and Qt's offscreen
    // platform lets it run without a display.
    options.environment = {{"ARVENEL_ROOT", root.path().string()},
                           {"ARVENEL_UID", "248"},
                           {"QT_QPA_PLATFORM", "offscreen"},
                           {"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}};
    const auto [status, output] = ipc_testing::ChildProcess::run(options, 60s);
    EXPECT_EQ(status, 255) << output;
    const std::string log = root.read("/var/log/arvenel/arvenel.log");
    EXPECT_NE(log.find("Error gathering drummet type, exiting..."), std::string::npos) << log;
    EXPECT_EQ(log.find("applicationDidFinishLaunching"), std::string::npos) << log;
}

}  // namespace
