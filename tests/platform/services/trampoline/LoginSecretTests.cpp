// The login password of a switch on a private bus, with the real daemon,
// trampoline and agent: the daemon hands the checked password over once, the
// trampoline takes it only from the daemon's user and only for the target
// user of the setup session, and only that user's agent answers it, from
// memory.

#include "daemons/HXUTConnectionTestMachine.h"

#include "platform/ipc/IpcError.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/services/useragent/LoginSecretContract.h"
#include "platform/services/useragent/UserAgentContract.h"
#include "support/BusPolicy.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <variant>

using namespace platform;
using namespace platform::ipc;
using namespace platform::services::useragent;
using daemons_testing::HXUTConnectionTestMachine;
using ipc_testing::ChildProcess;
using ipc_testing::PrivateBus;

namespace {

constexpr const char* kDaemonService = "corvane.hxsystemadministration";
constexpr const char* kDaemonPath = "/corvane/hxsystemadministration";
constexpr const char* kDaemonInterface = "corvane.HXSAProtocol";
constexpr const char* kFastUserSwitch = "performFastUserSwitchToLocallyCreatedUserWithUID_withPassword_isDemoUser_completionBlock_";

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LoginSecretTest : public HXUTConnectionTestMachine {
protected:
    void SetUp() override {
        HXUTConnectionTestMachine::SetUp();
        if (HasFatalFailure())
            return;
        daemon = std::make_unique<ChildProcess>(ChildProcess::Options{
            {PrivateBus::buildPath("bin/hxsystemadministrationd"), "--root", root.path().string()}, {}, std::nullopt,
            true});
        ASSERT_TRUE(daemon->waitForOutput("ready", std::chrono::seconds(10))) << daemon->output();
        startTrampoline();
        if (HasFatalFailure())
            return;
        daemonConnection.resume();
    }

    static std::variant<Arguments, Error> call(ServiceConnection& target, const std::string& member,
                                               Arguments arguments, std::vector<WireType> replyTypes) {
        std::variant<Arguments, Error> outcome;
        target.sendSynchronously(Call{member, std::move(arguments), std::move(replyTypes), kDefaultCallTimeout},
                                 [&](Arguments reply) { outcome = std::move(reply); },
                                 [&](const Error& error) { outcome = error; });
        return outcome;
    }

    // The switch as the first-boot run asks for it (as root, the setup program's side).
    bool switchTo(std::uint32_t uid, const char* password) {
        auto outcome = call(daemonConnection, kFastUserSwitch,
                            packArguments(uid, std::optional<Secret>(Secret(password)), false), {WireType::Bool});
        auto* reply = std::get_if<Arguments>(&outcome);
        return reply && std::get<bool>(reply->at(0));
    }

    // What the agent of the target user answers a run of setup bound to it:
    // the secret's text, "nil", or what went wrong.
    std::string agentsAnswer() {
        ServiceConnection app{{kTrampolineServiceName, kTrampolineObjectPath, kTrampolineInterfaceName, "", 0}};
        app.resume();
        auto bound = call(app, "startTrampolineToUID_withCompletionHandler_", packArguments(targetUID), {WireType::Bool});
        if (!std::holds_alternative<Arguments>(bound) || !std::get<bool>(std::get<Arguments>(bound).at(0)))
            return "(not bound)";
        auto outcome = call(app, "getLocalUserSecret_", {}, {WireType::SecretString});
        auto* reply = std::get_if<Arguments>(&outcome);
        if (!reply)
            return "(error)";
        auto& secret = std::get<std::optional<Secret>>(reply->at(0));
        return secret ? std::string(secret->reveal()) : "nil";
    }

    // busctl as `caller`, handing `secret` over for `uid` as the daemon does:
    // its answer, or "refused" when the call failed.
    std::string handOverAs(uid_t caller, const std::string& secret, std::uint32_t uid) {
        auto [status, output] = ChildProcess::run(
            {{"busctl", "--address=" + bus.address(), "call", kTrampolineServiceName, kTrampolineObjectPath,
              kLoginSecretInterfaceName, InterfaceDescription::memberNameForSelector(kHandOverLoginSecretSelector),
              "vu", "s", secret, std::to_string(uid)},
             {},
             caller,
             true},
            std::chrono::seconds(20));
        return status == 0 ? output : "refused";
    }

    std::unique_ptr<ChildProcess> daemon;
    ServiceConnection daemonConnection{{kDaemonService, kDaemonPath, kDaemonInterface, "", 0}};
};

TEST_F(LoginSecretTest, TheCheckedPasswordOfTheSwitchReachesTheUsersAgentOnceAndOnlyInMemory) {
    EXPECT_EQ(agentsAnswer(), "nil") << "no secret before a switch";
    EXPECT_FALSE(switchTo(targetUID, "a wrong password"));
    EXPECT_EQ(agentsAnswer(), "nil") << "a refused switch hands nothing over";

    ASSERT_TRUE(switchTo(targetUID, kPassword));
    EXPECT_NE(readAll(root / "/var/log/arvenel/actions.jsonl").find("\"action\":\"fastUserSwitch\""), std::string::npos);
    // Every run of setup bound to the user may ask, as often as it needs.
    EXPECT_EQ(agentsAnswer(), kPassword);
    EXPECT_EQ(agentsAnswer(), kPassword);

    // Written nowhere: no file under the root, no output of the services.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(readAll(entry.path()).find(kPassword), std::string::npos) << entry.path();
        }
    }
    EXPECT_EQ(daemon->output().find(kPassword), std::string::npos);
    EXPECT_EQ(trampoline->output().find(kPassword), std::string::npos);

    // Handed over once: an agent started anew has nothing, and nobody hands it again.
    auto agent = agentPid();
    ASSERT_TRUE(agent);
    ::kill(*agent, SIGKILL);
    std::string answer;
    for (int attempt = 0; attempt < 50 && answer != "nil"; ++attempt) answer = agentsAnswer();
    EXPECT_EQ(answer, "nil");
    EXPECT_NE(agentPid(), agent);
}

TEST_F(LoginSecretTest, OnlyTheDaemonsUserHandsASecretOverAndOnlyForTheTargetUser) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to call as other users";
    // Another user of the machine, and the target user itself, are refused unread.
    EXPECT_EQ(handOverAs(1, "planted", targetUID), "refused");
    EXPECT_EQ(handOverAs(targetUID, "planted", targetUID), "refused");
    EXPECT_EQ(agentsAnswer(), "nil");
    // The daemon's user, for anyone but the target of the setup session: refused.
    EXPECT_EQ(handOverAs(0, "planted", targetUID + 1), "b false\n");
    EXPECT_EQ(handOverAs(0, "planted", 0), "b false\n");
    EXPECT_EQ(agentsAnswer(), "nil");
    // For the target: its agent keeps it.
    EXPECT_EQ(handOverAs(0, "handed over", targetUID), "b true\n");
    EXPECT_EQ(agentsAnswer(), "handed over");
}

// On a real machine the bus lets nobody but root send on the interface.
TEST(LoginSecretBusPolicyTest, TheSystemBusAdmitsNoOrdinaryCallerToTheHandOver) {
    auto policy = testing_support::BusPolicy::load(std::filesystem::path(ARVENEL_SOURCE_DIR) /
                                                   "resources/dbus/corvane.hxusertrampoline.conf");
    ASSERT_TRUE(policy);
    EXPECT_FALSE(policy->defaultContextMaySend(kTrampolineServiceName, kLoginSecretInterfaceName,
                                               InterfaceDescription::memberNameForSelector(kHandOverLoginSecretSelector)));
    EXPECT_TRUE(policy->defaultContextMaySend(kTrampolineServiceName, kTrampolineInterfaceName, "getUserHome_"));
    EXPECT_TRUE(policy->defaultContextMaySend(kTrampolineServiceName, "corvane.platform.CloudAccount",
                                              "authenticateAccount_password_code_identityToken_completion_"));
}

}  // namespace
