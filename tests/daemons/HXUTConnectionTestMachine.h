#pragma once
// A machine for end-to-end tests of the per-user agent: a root with one
// target user in the directory (uid 65534 when the tests run as root, so the
// agent really changes user; else the tests' own uid), the
// system-administration daemon's answers naming that user as the target of a
// per-user setup session, the root made reachable for that user's agent, a
// private bus, and hxusertrampolined serving on it.

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "support/TempRoot.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace daemons_testing {

class HXUTConnectionTestMachine : public ::testing::Test {
protected:
    static constexpr const char* kShortName = "agentuser";
    static constexpr const char* kHome = "/home/agentuser";
    static constexpr const char* kPassword = "correct horse battery";

    void SetUp() override {
        ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
        targetUID = ::getuid() == 0 ? 65534 : ::getuid();
        targetGID = ::getuid() == 0 ? 65534 : ::getgid();
        addTargetUser();
        sessionTargets(targetUID);
        auto [status, output] = ipc_testing::ChildProcess::run(
            {{ipc_testing::PrivateBus::buildPath("bin/hxusertrampolined"), "--root", root.path().string(),
              "--prepare-for-uid", std::to_string(targetUID)},
             {},
             std::nullopt,
             true},
            std::chrono::seconds(20));
        ASSERT_EQ(status, 0) << output;
    }

    void addTargetUser() {
        auto transaction = platform::directory::UserDatabase::begin();
        ASSERT_NE(transaction, nullptr);
        platform::directory::UserRecord record;
        record.shortName = kShortName;
        record.fullName = "Agent User";
        record.uid = targetUID;
        record.gid = targetGID;
        record.uuid = "6F1C9B0E-3A0B-4C53-9C51-2B1D5C0D9A11";
        record.home = kHome;
        record.shell = "/bin/sh";
        record.passwordVerifier = *platform::directory::PasswordVerifier::make(platform::Secret(kPassword));
        transaction->records().push_back(record);
        ASSERT_TRUE(transaction->commit());
        std::filesystem::create_directories(root / kHome);
        ASSERT_EQ(::chown((root / kHome).c_str(), targetUID, targetGID), 0);
        ASSERT_EQ(::chmod((root / kHome).c_str(), 0700), 0);
    }

    // The daemon's answers: a per-user setup session for `uid`.
    void sessionTargets(std::uint32_t uid) {
        platform::Value session = platform::Value::dictionary(
            {{"PrimaryType", 1}, {"SecondaryType", 1}, {"TargetUID", static_cast<std::int64_t>(uid)}});
        root.write("/var/lib/arvenel/services/corvane.hxsystemadministration.plist",
                   platform::plist::serialize(platform::Value::dictionary({{"DrummetUser", session}})));
    }

    // The agent's answers file (read by the agent on every call).
    void answerAgent(const platform::Value& answers) {
        auto path =
            root.write("/var/lib/arvenel/services/corvane.hxuseragent.plist", platform::plist::serialize(answers));
        ::chmod(path.c_str(), 0644);
    }

    void startTrampoline(const std::vector<std::string>& moreArguments = {}) {
        std::vector<std::string> arguments = {ipc_testing::PrivateBus::buildPath("bin/hxusertrampolined"), "--root",
                                              root.path().string()};
        arguments.insert(arguments.end(), moreArguments.begin(), moreArguments.end());
        trampoline = std::make_unique<ipc_testing::ChildProcess>(ipc_testing::ChildProcess::Options{
            arguments,
            {},
            std::nullopt,
            true});
        ASSERT_TRUE(trampoline->waitForOutput("ready", std::chrono::seconds(10))) << trampoline->output();
    }

    // SetUp, then hxusertrampolined serving: for fixtures whose every test
    // talks to it. Check HasFatalFailure() after it.
    void setUpServing() {
        HXUTConnectionTestMachine::SetUp();
        if (!HasFatalFailure())
            startTrampoline();
    }

    // The pid of the process that owns a name on the bus.
    std::optional<pid_t> ownerPid(const std::string& name) {
        auto [status, output] = ipc_testing::ChildProcess::run(
            {{"busctl", "--address=" + bus.address(), "call", "org.freedesktop.DBus", "/org/freedesktop/DBus",
              "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s", name},
             {},
             std::nullopt,
             true},
            std::chrono::seconds(20));
        if (status != 0 || output.rfind("u ", 0) != 0)
            return std::nullopt;
        return static_cast<pid_t>(std::stol(output.substr(2)));
    }
    std::optional<pid_t> agentPid() { return ownerPid("corvane.hxuseragent.uid" + std::to_string(targetUID)); }

    std::filesystem::path homeUnderRoot() const { return root / kHome; }

    testing_support::TempRoot root;
    ipc_testing::PrivateBus bus;
    std::unique_ptr<ipc_testing::ChildProcess> trampoline;
    std::uint32_t targetUID = 0;
    std::uint32_t targetGID = 0;
};

}  // namespace daemons_testing
