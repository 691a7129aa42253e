#pragma once
// A machine root, a private bus, optionally the stand-in daemon serving on
// it, and a fresh daemon client.

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "ReplyRecorder.h"
#include "support/TempRoot.h"

#include "daemons/HXSAConnection.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace daemons_testing {

class DaemonClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.running()) << "dbus-daemon did not start"; }

    // Starts hxsystemadministrationd on the private bus, working under the test's root.
    void startDaemon() {
        daemon = std::make_unique<ipc_testing::ChildProcess>(ipc_testing::ChildProcess::Options{
            {ipc_testing::PrivateBus::buildPath("bin/hxsystemadministrationd"), "--root", root.path().string()},
            {},
            std::nullopt,
            true});
        ASSERT_TRUE(daemon->waitForOutput("ready", std::chrono::seconds(10))) << daemon->output();
    }

    // Runs one operation and answers its reply as text (bounded wait).
    static std::string askOnce(const std::function<void(ReplyRecorder&)>& operation) {
        ReplyRecorder recorder;
        operation(recorder);
        EXPECT_TRUE(recorder.waitFor(1));
        auto replies = recorder.replies();
        return replies.empty() ? std::string("no reply") : replies.front();
    }

    // Writes the daemon's answers file.
    void answer(const platform::Value& answers) {
        root.write("/var/lib/arvenel/services/corvane.hxsystemadministration.plist",
                   platform::plist::serialize(answers));
    }

    testing_support::TempRoot root;
    ipc_testing::PrivateBus bus;
    std::unique_ptr<ipc_testing::ChildProcess> daemon;
    std::shared_ptr<HXSAConnection> client = std::make_shared<HXSAConnection>();
};

}  // namespace daemons_testing
