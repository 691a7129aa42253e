// The bus monitor of `scripts/sandbox start`: it records every message on the
// private bus, but a call's or reply's arguments (where passwords travel)
// never reach its log, and the log is readable by its owner alone. A start
// timed for the application's start-up leaves it out (SANDBOX_MONITOR=no).

#include "SandboxSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

TEST(SandboxMonitor, LogsEveryMessageButNoCallArgumentsAndOnlyForItsOwner) {
    if (std::system("command -v dbus-send > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "dbus-send is not installed";
    SandboxSession sandbox("no-daemon");
    ASSERT_EQ(sandbox.step("prepare", 60s).status, 0);
    auto started = sandbox.step("start", 60s);
    ASSERT_EQ(started.status, 0) << started.output;
    const std::string address = trimmed(sandbox.read("bus-address"));
    ASSERT_FALSE(address.empty());

    // A call whose argument is a password, and a signal, which every peer of
    // the bus may receive anyway.
    const std::string call = "dbus-send --bus='" + address +
                             "' --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "
                             "string:'hunter2-password' > /dev/null 2>&1";
    ASSERT_EQ(std::system(call.c_str()), 0);
    const std::string signal = "dbus-send --bus='" + address +
                               "' --type=signal /corvane/test corvane.Test.Notice string:'a-public-notice'";
    ASSERT_EQ(std::system(signal.c_str()), 0);

    bool logged = SandboxSession::waitUntil(
        [&] { return contains(sandbox.read("bus-monitor.log"), "a-public-notice"); }, 20s);
    const std::string log = sandbox.read("bus-monitor.log");
    ASSERT_TRUE(logged) << log;
    EXPECT_TRUE(contains(log, "member=NameHasOwner")) << "the call itself is logged";
    EXPECT_FALSE(contains(log, "hunter2-password")) << log;

    struct stat info {};
    ASSERT_EQ(::stat((sandbox.folder() / "bus-monitor.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// SANDBOX_MONITOR=no starts the bus and the services without the monitor,
// and `stop` still ends what was started; a value the script does not know
// is refused before anything starts.
TEST(SandboxMonitor, CanBeLeftOutAndRefusesAnUnknownSetting) {
    {
        SandboxSession sandbox("no-daemon");
        sandbox.setSetting("SANDBOX_MONITOR", "no");
        ASSERT_EQ(sandbox.step("prepare", 60s).status, 0);
        auto started = sandbox.step("start", 60s);
        ASSERT_EQ(started.status, 0) << started.output;
        EXPECT_FALSE(sandbox.recordedPid("dbus-monitor").has_value()) << sandbox.read("pids");
        EXPECT_TRUE(sandbox.recordedPid("dbus-daemon").has_value()) << sandbox.read("pids");
        EXPECT_EQ(sandbox.step("stop", 60s).status, 0);
    }
    SandboxSession sandbox("no-daemon");
    sandbox.setSetting("SANDBOX_MONITOR", "maybe");
    ASSERT_EQ(sandbox.step("prepare", 60s).status, 0);
    auto refused = sandbox.step("start", 60s);
    EXPECT_NE(refused.status, 0);
    EXPECT_TRUE(contains(refused.output, "SANDBOX_MONITOR")) << refused.output;
    EXPECT_TRUE(trimmed(sandbox.read("pids")).empty()) << sandbox.read("pids");
}

}  // namespace
