// A restart the daemon records, followed by the sandbox as the machine would
// follow it: the run ends, the root stays, the resume record the machine
// description gives is put under the root, and setup starts again, resumed,
// with the record's migration mode; that run takes the record away.

#include "SandboxSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr const char* kResumeRecord = "/.resolve/33/var/db/.CorvaneSetupResume";

// Asks the sandbox's daemon to restart the machine, as the maker menu's
// Restart does once confirmed.
bool askForRestart(const SandboxSession& sandbox) {
    std::string address = sandbox.read("bus-address");
    while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
    const std::string command = "busctl --address='" + address +
                                "' call corvane.hxsystemadministration /corvane/hxsystemadministration "
                                "corvane.HXSAProtocol restart_ > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(SandboxRun, AFollowedRestartEndsTheRunAndStartsSetupAgainResumedFromTheRecord) {
    if (!fs::exists(fs::path(SANDBOX_BIN_DIR) / "arvenel")) GTEST_SKIP() << SANDBOX_BIN_DIR "/arvenel is not built";
    if (std::system("command -v busctl > /dev/null 2>&1") != 0) GTEST_SKIP() << "busctl is not installed";
    SandboxSession sandbox("first-boot-resume");
    sandbox.setSetting("SANDBOX_RESTART", "follow");
    sandbox.setRunTimeout(90s);
    ASSERT_EQ(sandbox.step("prepare", 60s).status, 0);
    // The record waits beside the root: the first run would take it away.
    EXPECT_FALSE(fs::exists(sandbox.root() / std::string(kResumeRecord).substr(1)));
    EXPECT_TRUE(contains(sandbox.read("resume.plist"), "MigrationCompleted"));
    auto started = sandbox.step("start", 60s);
    ASSERT_EQ(started.status, 0) << started.output;
    sandbox.startRun();
    auto log = [&] { return sandbox.read("/var/log/arvenel/arvenel.log"); };
    ASSERT_TRUE(SandboxSession::waitUntil([&] { return contains(log(), "Making pane visible: "); }, 60s)) << log();
    EXPECT_FALSE(contains(log(), "Post resume"));
    EXPECT_FALSE(contains(log(), "Secondary Type: Resume Drummet"));

    ASSERT_TRUE(askForRestart(sandbox));
    // The first run ends as the machine goes down.
    auto first = sandbox.finishRun(30s);
    EXPECT_NE(first.status, -1) << "the first run did not end";
    // Setup starts again, resumed, with the record's migration mode.
    EXPECT_TRUE(SandboxSession::waitUntil([&] { return contains(log(), "Post resume, set migration mode to 3"); }, 90s))
        << log() << sandbox.read("follower.log") << sandbox.read("restart-1.out");
    // Its own login session's output (it ends soon: no pane of a resumed setup is built yet).
    EXPECT_TRUE(fs::exists(sandbox.folder() / "restart-1.out"));
    EXPECT_TRUE(contains(log(), "Secondary Type: Resume Drummet"));
    // That run takes the record away at its launch.
    EXPECT_TRUE(SandboxSession::waitUntil(
        [&] { return !fs::exists(sandbox.root() / std::string(kResumeRecord).substr(1)); }, 30s));
    EXPECT_TRUE(contains(sandbox.read("follower.log"), "restart 1"));
    sandbox.keepPictures("restart-resume");
}

}  // namespace
