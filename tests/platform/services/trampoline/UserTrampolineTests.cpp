// The stand-in trampoline as a process on a private bus: whom it binds, what
// an unbound connection gets, and that only the trampoline reaches an agent.

#include "daemons/HXUTConnectionTestMachine.h"

#include "platform/ipc/IpcError.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/log/Log.h"
#include "platform/services/trampoline/UserTrampoline.h"
#include "platform/services/useragent/UserAgentContract.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <thread>
#include <variant>

using namespace platform;
using namespace platform::ipc;
using namespace platform::services::useragent;
using daemons_testing::HXUTConnectionTestMachine;
using ipc_testing::ChildProcess;
using ipc_testing::PrivateBus;

namespace {

// The state letter of a process ('T' stopped, 'Z' ended but not reaped);
// nothing once it is gone.
std::optional<char> processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return std::nullopt;
    return line[close + 2];
}

// Whether a process comes to a state within `bound`: a bounded wait for a
// real process.
bool comesTo(pid_t pid, const std::function<bool(std::optional<char>)>& state, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (state(processState(pid)))
            return true;
        std::this_thread::yield();
    }
    return false;
}

// Every thread of the process has stopped.
bool stoppedWithin(pid_t pid, std::chrono::seconds bound) {
    return comesTo(pid, [](std::optional<char> state) { return state == 'T'; }, bound);
}

// The process has ended: a zombie its parent has not reaped yet, or gone.
bool endedWithin(pid_t pid, std::chrono::seconds bound) {
    return comesTo(pid, [](std::optional<char> state) { return !state || state == 'Z'; }, bound);
}

class UserTrampolineTest : public HXUTConnectionTestMachine {
protected:
    void SetUp() override {
        setUpServing();
        if (HasFatalFailure())
            return;
        connection.resume();
    }

    std::variant<Arguments, Error> call(ServiceConnection& target, const std::string& member, Arguments arguments,
                                        std::vector<WireType> replyTypes) {
        std::variant<Arguments, Error> outcome;
        target.sendSynchronously(Call{member, std::move(arguments), std::move(replyTypes), kDefaultCallTimeout},
                                 [&](Arguments reply) { outcome = std::move(reply); },
                                 [&](const Error& error) { outcome = error; });
        return outcome;
    }
    std::optional<bool> bind(std::uint32_t uid) {
        auto outcome = call(connection, "startTrampolineToUID_withCompletionHandler_", packArguments(uid),
                            {WireType::Bool});
        if (auto* reply = std::get_if<Arguments>(&outcome))
            return std::get<bool>(reply->at(0));
        return std::nullopt;
    }
    static std::string busErrorName(const std::variant<Arguments, Error>& outcome) {
        const Error* error = std::get_if<Error>(&outcome);
        if (!error)
            return "(a reply)";
        const Value* name = error->userInfo.find(IpcError::kBusErrorNameKey);
        return name && name->stringValue() ? *name->stringValue() : "(no name)";
    }
    // busctl as `uid`, asking the trampoline to bind to `target`.
    std::string bindAs(uid_t uid, std::uint32_t target) {
        auto [status, output] = ChildProcess::run(
            {{"busctl", "--address=" + bus.address(), "call", kTrampolineServiceName, kTrampolineObjectPath,
              kTrampolineInterfaceName, "startTrampolineToUID_withCompletionHandler_", "u", std::to_string(target)},
             {},
             uid,
             true},
            std::chrono::seconds(20));
        return output;
    }

    ServiceConnection connection{{kTrampolineServiceName, kTrampolineObjectPath, kTrampolineInterfaceName, "", 0}};
};

TEST_F(UserTrampolineTest, OnlyTheTargetOfTheSetupSessionIsBound) {
    EXPECT_EQ(bind(targetUID + 1), std::optional<bool>(false));
    EXPECT_EQ(bind(0), std::optional<bool>(false));
    EXPECT_EQ(bind(targetUID), std::optional<bool>(true));
    auto home = call(connection, "getUserHome_", {}, {WireType::Object});
    ASSERT_TRUE(std::holds_alternative<Arguments>(home)) << busErrorName(home);
    EXPECT_EQ(std::get<Value>(std::get<Arguments>(home).at(0)), Value(kHome));
}

TEST_F(UserTrampolineTest, WithoutASetupSessionNobodyIsBound) {
    std::filesystem::remove(root / "/var/lib/arvenel/services/corvane.hxsystemadministration.plist");
    EXPECT_EQ(bind(targetUID), std::optional<bool>(false));
}

TEST_F(UserTrampolineTest, AnUnboundConnectionGetsAnErrorForEveryOperation) {
    for (const char* selector : {"getUserHome:", "getHXPerUserState:", "validateUserPassword:withCompletionBlock:"}) {
        const AgentOperation* operation = UserAgentContract::operationForSelector(selector);
        Arguments arguments;
        if (std::string(selector) == "validateUserPassword:withCompletionBlock:")
            arguments = packArguments(std::optional<Secret>(Secret("guess")));
        auto outcome = call(connection, operation->member.memberName(), arguments, operation->member.reply);
        // Refused before its arguments are read.
        EXPECT_EQ(busErrorName(outcome), "org.freedesktop.DBus.Error.AccessDenied") << selector;
    }
}

// A stranger's huge message is refused before it is decoded (so it costs the
// trampoline nothing); a bound caller's is refused by the decoder's limits.
TEST_F(UserTrampolineTest, AHugeMessageIsRefusedUnreadFromAStrangerAndByItsSizeFromABoundCaller) {
    const AgentOperation* operation = UserAgentContract::operationForSelector("writeHXPerUserState:withCompletionHandler:");
    Array many(200000, Value(true));
    auto huge = [&] { return packArguments(Value(many)); };
    EXPECT_EQ(busErrorName(call(connection, operation->member.memberName(), huge(), operation->member.reply)),
              "org.freedesktop.DBus.Error.AccessDenied");
    ASSERT_EQ(bind(targetUID), std::optional<bool>(true));
    EXPECT_EQ(busErrorName(call(connection, operation->member.memberName(), huge(), operation->member.reply)),
              "org.freedesktop.DBus.Error.InvalidArgs");
    // The trampoline goes on serving the bound caller.
    auto home = call(connection, "getUserHome_", {}, {WireType::Object});
    EXPECT_TRUE(std::holds_alternative<Arguments>(home)) << busErrorName(home);
}

// An agent takes its name while it is still the trampoline's user (the only
// user who may own it), then works as its own user.
TEST_F(UserTrampolineTest, AnAgentOwnsItsNameAsTheTrampolinesUserAndRunsAsItsOwn) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root: otherwise every service runs as one user";
    ASSERT_EQ(bind(targetUID), std::optional<bool>(true));
    auto [status, output] = ChildProcess::run(
        {{"busctl", "--address=" + bus.address(), "call", "org.freedesktop.DBus", "/org/freedesktop/DBus",
          "org.freedesktop.DBus", "GetConnectionUnixUser", "s", UserAgentContract::agentServiceName(targetUID)},
         {},
         std::nullopt,
         true},
        std::chrono::seconds(20));
    EXPECT_EQ(output, "u 0\n");
    auto pid = agentPid();
    ASSERT_TRUE(pid);
    struct stat st {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(*pid)).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, targetUID);
}

// Only the services' user may own an agent's name: another user cannot take
// it first and keep the agent from starting.
TEST_F(UserTrampolineTest, NoOtherUserCanTakeAnAgentsName) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    std::thread([&] {
        ChildProcess squatter({{PrivateBus::buildPath("tests/bin/ipc_test_service"),
                                UserAgentContract::agentServiceName(targetUID)},
                               {},
                               uid_t{1},
                               true});
        // Refused the name, it ends at once (status 1) without serving.
        EXPECT_EQ(squatter.wait(std::chrono::seconds(10)), std::optional<int>(1)) << squatter.output();
        EXPECT_EQ(squatter.output().find("ready"), std::string::npos) << squatter.output();
    }).join();
    EXPECT_EQ(bind(targetUID), std::optional<bool>(true));
}

TEST_F(UserTrampolineTest, CallersThatMayNotActForTheTargetAreRefused) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a caller as another user";
    // "daemon" (uid 1): a user of the machine that is neither root, the
    // setup user nor the target.
    EXPECT_EQ(bindAs(1, targetUID), "b false\n");
    // The target user may bind to its own agent.
    EXPECT_EQ(bindAs(targetUID, targetUID), "b true\n");
}

TEST_F(UserTrampolineTest, OnlyTheTrampolineReachesAnAgent) {
    ASSERT_EQ(bind(targetUID), std::optional<bool>(true));
    ServiceConnection direct{{UserAgentContract::agentServiceName(targetUID),
                              UserAgentContract::agentObjectPath(targetUID), kAgentInterfaceName, "", targetUID}};
    direct.resume();
    auto outcome = call(direct, "getUserHome_", {}, {WireType::Object});
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    EXPECT_EQ(busErrorName(outcome), "org.freedesktop.DBus.Error.AccessDenied");
}

// Calls go straight to an agent that serves; one that has ended is dropped
// and the next call starts another, which serves it.
TEST_F(UserTrampolineTest, AnAgentThatEndedIsReplacedByTheNextCall) {
    ASSERT_EQ(bind(targetUID), std::optional<bool>(true));
    const AgentOperation* home = UserAgentContract::operationForSelector("getUserHome:");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(std::holds_alternative<Arguments>(call(connection, home->member.memberName(), {}, home->member.reply)));
    auto first = agentPid();
    ASSERT_TRUE(first);

    ASSERT_EQ(::kill(*first, SIGKILL), 0);
    ASSERT_TRUE(endedWithin(*first, std::chrono::seconds(10)));
    // The bus has seen it go: a call sent now cannot reach it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (agentPid() && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_FALSE(agentPid());
    auto outcome = call(connection, home->member.memberName(), {}, home->member.reply);
    ASSERT_TRUE(std::holds_alternative<Arguments>(outcome)) << busErrorName(outcome) << "\n" << trampoline->output();
    auto second = agentPid();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
}

// A trampoline told whose login session is open starts that user's agent
// before anyone asks, and the first call is served by that same agent.
class SessionAgentTest : public HXUTConnectionTestMachine {};

TEST_F(SessionAgentTest, TheSessionUsersAgentRunsBeforeAnyCallAndServesTheFirstOne) {
    if (HasFatalFailure())
        return;
    startTrampoline({"--session-uid", std::to_string(targetUID)});
    ASSERT_FALSE(HasFatalFailure());
    std::optional<pid_t> ahead;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ahead && std::chrono::steady_clock::now() < deadline) ahead = agentPid();
    ASSERT_TRUE(ahead) << "the agent did not start ahead of any call\n" << trampoline->output();

    ServiceConnection connection{{kTrampolineServiceName, kTrampolineObjectPath, kTrampolineInterfaceName, "", 0}};
    connection.resume();
    std::optional<bool> bound;
    connection.sendSynchronously(
        Call{"startTrampolineToUID_withCompletionHandler_", packArguments(targetUID), {WireType::Bool},
             kDefaultCallTimeout},
        [&](Arguments reply) { bound = std::get<bool>(reply.at(0)); }, [](const Error&) {});
    EXPECT_EQ(bound, std::optional<bool>(true));
    EXPECT_EQ(agentPid(), ahead);
}

// The trampoline in this process, with a short forwarding bound: an agent
// alive but silent (stopped) answers nothing, and the forwarded call ends by
// the bound with the trampoline's error and one line, while the agent stays.
class SilentAgentTest : public HXUTConnectionTestMachine {};

TEST_F(SilentAgentTest, AForwardedCallEndsByTheForwardingBound) {
    if (HasFatalFailure())
        return;
    platform::services::trampoline::UserTrampoline trampoline(
        {ipc_testing::PrivateBus::buildPath("bin/hxuseragentd"), root.path().string(), "", std::chrono::milliseconds(300),
         std::nullopt});
    Error error;
    ASSERT_TRUE(trampoline.start(&error)) << error.description();
    ServiceConnection client{{kTrampolineServiceName, kTrampolineObjectPath, kTrampolineInterfaceName, "", 0}};
    client.resume();
    auto call = [&](const char* selector) {
        const AgentOperation* operation = UserAgentContract::operationForSelector(selector);
        std::variant<Arguments, Error> outcome;
        client.sendSynchronously(Call{operation->member.memberName(), {}, operation->member.reply, std::chrono::seconds(20)},
                                 [&](Arguments reply) { outcome = std::move(reply); },
                                 [&](const Error& e) { outcome = e; });
        return outcome;
    };
    std::variant<Arguments, Error> bound;
    client.sendSynchronously(Call{"startTrampolineToUID_withCompletionHandler_", packArguments(targetUID), {WireType::Bool}},
                             [&](Arguments reply) { bound = std::move(reply); }, [&](const Error& e) { bound = e; });
    ASSERT_TRUE(std::holds_alternative<Arguments>(bound));
    ASSERT_TRUE(std::get<bool>(std::get<Arguments>(bound).at(0)));
    ASSERT_TRUE(std::holds_alternative<Arguments>(call("getUserHome:"))) << "the agent serves";

    auto agent = agentPid();
    ASSERT_TRUE(agent);
    ::kill(*agent, SIGSTOP);
    ASSERT_TRUE(stoppedWithin(*agent, std::chrono::seconds(10)));
    platform::log::Capture capture;
    const auto started = std::chrono::steady_clock::now();
    auto silent = call("getHXPerUserState:");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_TRUE(std::holds_alternative<Error>(silent));
    const Value* name = std::get<Error>(silent).userInfo.find(IpcError::kBusErrorNameKey);
    ASSERT_TRUE(name && name->stringValue());
    EXPECT_EQ(*name->stringValue(), "corvane.hxusertrampoline.Error.AgentUnavailable");
    std::size_t lines = 0;
    for (const std::string& text : capture.texts())
        lines += text == "The agent of uid " + std::to_string(targetUID) + " did not answer getHXPerUserState: in time";
    EXPECT_EQ(lines, 1u);

    // Once it answers again, the same agent serves the next call.
    ::kill(*agent, SIGCONT);
    EXPECT_TRUE(std::holds_alternative<Arguments>(call("getUserHome:")));
    EXPECT_EQ(agentPid(), agent);
}

}  // namespace
