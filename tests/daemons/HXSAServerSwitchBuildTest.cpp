// Pointing a service at another server is a tester's tool: the daemon does it
// only on an internal build, and does nothing at all on a customer build.

#include "DaemonClientFixture.h"

using namespace daemons_testing;
using platform::Value;

namespace {

class HXSAServerSwitchBuildTest : public DaemonClientTest {
protected:
    std::string switchServer() {
        return askOnce([&](ReplyRecorder& r) { client->switchServerOfType("corvane.id", "Staging", r.block<bool>()); });
    }
    std::string serverState() {
        return askOnce([&](ReplyRecorder& r) { client->readInitialSwitchedServerState(r.block<std::optional<Value>>()); });
    }
};

TEST_F(HXSAServerSwitchBuildTest, ACustomerBuildSwitchesNothing) {
    root.write("/etc/arvenel/build.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>InternalContent</key><false/></dict></plist>
)");
    startDaemon();
    EXPECT_EQ(switchServer(), "NO");
    EXPECT_EQ(serverState(), Value::dictionary().description());
}

TEST_F(HXSAServerSwitchBuildTest, AnInternalBuildRecordsTheSwitch) {
    root.write("/etc/arvenel/build.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>InternalContent</key><true/></dict></plist>
)");
    startDaemon();
    EXPECT_EQ(switchServer(), "YES");
    EXPECT_EQ(serverState(), Value::dictionary({{"corvane.id", Value("Staging")}}).description());
}

}  // namespace
