// The network foundations in a real run: a first boot with the internet
// unreachable logs what the reachability watch found, and the platform
// services serve beside the daemon without the run writing any configuration.

#include "MachineVariant.h"
#include "SandboxSession.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace std::chrono_literals;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SandboxNetwork, AnOfflineFirstBootLogsTheUnreachableInternet) {
    if (!std::filesystem::exists(std::filesystem::path(SANDBOX_BIN_DIR) / "arvenel"))
        GTEST_SKIP() << SANDBOX_BIN_DIR "/arvenel is not built";
    // The machine stops at the first pane that waits for a person; an
    // internal build told to start at the last kind passes every pane, so the
    // run ends by itself.
    auto description = variantOf("first-boot-offline", [](QJsonObject& machine) {
        QJsonObject build = machine["build"].toObject();
        build["internal"] = QJsonArray{"corvane.Arvenel"};
        machine["build"] = build;
        machine["arguments"] = QJsonArray{"-HXTestFirstFlowItem", "Wareport"};
    });
    ASSERT_TRUE(description);
    SandboxSession sandbox(description->fileName().toStdString());
    auto run = sandbox.step("all", 90s);
    sandbox.keepPictures("first-boot-offline");
    ASSERT_EQ(run.status, 0) << run.output;

    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    for (const char* line : {"NetworkingManager: Listening for reachability information.",
                             "NetworkingManager: Network unreachable: catch-all case.", "--- HXCopyNetworkConfig ---",
                             "Serving corvane.platform"})
        EXPECT_TRUE(contains(log, line)) << line << " not in " << log;
    EXPECT_FALSE(contains(log, "NetworkingManager: Network reachable.")) << log;
    EXPECT_TRUE(contains(log, "Skipping hello because it was seen already")) << log;
    // Reading the configuration committed nothing.
    EXPECT_EQ(sandbox.read("/var/lib/arvenel/services/network-configuration.plist"), "");
}

}  // namespace
