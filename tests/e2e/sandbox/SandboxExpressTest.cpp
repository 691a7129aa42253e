// Express setup as a person walks it (the express-setup walkthrough on its
// machine): the time-zone notification the program posts once location
// services are on travels as a state notification on the private bus, which
// only the sandbox's bus monitor sees.

#include "SandboxSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <regex>
#include <string>

using namespace std::chrono_literals;

namespace {

bool displayWasGone(const std::string& applicationOutput) {
    return applicationOutput.find("could not connect to display") != std::string::npos ||
           applicationOutput.find("no Qt platform plugin") != std::string::npos;
}

TEST(SandboxExpress, AcceptingExpressSetupPostsTheTimeZoneStateNotification) {
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "a walkthrough needs Xvfb";
    SandboxSession sandbox("resumed-express");
    sandbox.setRunTimeout(180s);
    sandbox.setSetting("WALK", std::string(ARVENEL_SOURCE_DIR) + "/tests/e2e/walkthroughs/express-setup.json");
    sandbox.setSetting("WALK_TIMEOUT_CAP", "170");
    auto walked = sandbox.step("all", 240s);
    // On a heavily loaded machine the virtual display has been gone before
    // the application reached it: that run never started the walk, so it is
    // played once more, and said so.
    if (walked.status != 0 && displayWasGone(sandbox.read("arvenel.out"))) {
        std::cout << "The application could not reach its virtual display; playing the walkthrough once more\n"
                  << sandbox.read("xvfb.log");
        walked = sandbox.step("all", 240s);
    }
    ASSERT_EQ(walked.status, 0) << walked.output;

    // dbus-monitor writes a signal's header on one line and each argument on
    // a line of its own.
    const std::string monitor = sandbox.read("bus-monitor.log");
    const std::regex posted(
        "member=StateNotification\\s*\\n\\s*string \"corvane\\.timezone\\.prefschanged\"\\s*\\n\\s*uint64 1\\b");
    EXPECT_TRUE(std::regex_search(monitor, posted)) << "see bus-monitor.log in " << sandbox.folder();
}

}  // namespace
