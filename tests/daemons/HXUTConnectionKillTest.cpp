// The agent dying in the middle of calls: every call it had not answered
// replies its failure default exactly once (the data-protection status
// operations reply 12), the trampoline drops the dead agent, and a new agent
// serves the next calls on the same bound connection.

#include "HXUTConnectionTestMachine.h"
#include "ReplyRecorder.h"

#include "daemons/HXUTConnection.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <thread>

using namespace daemons_testing;
using platform::Secret;
using platform::Value;

namespace {

class HXUTConnectionKillTest : public HXUTConnectionTestMachine {};

TEST_F(HXUTConnectionKillTest, CallsInFlightGetTheirFailureDefaultsAndANewAgentServesLaterCalls) {
    const Value held = Value::array({
        "beginVexaEnrollmentWithAuthenticationResults:localSecret:CirrantPassword:isReauth:completionHandler:",
        "validateRecoveryKey:withCompletionBlock:",
        "isVexaEnabled:",
        "getAllottedFLOTime:",
        "launchWareportWithCompletion:",
    });
    answerAgent(Value::dictionary({{"Hold", held}, {"Replies", Value::dictionary({{"isVexaEnabled:", true}})}}));
    startTrampoline();
    auto client = HXUTConnection::initWithUID(targetUID);
    ASSERT_NE(client, nullptr) << trampoline->output();
    auto firstAgent = agentPid();
    ASSERT_TRUE(firstAgent);

    using Obj = std::optional<Value>;
    ReplyRecorder recorder;
    client->beginVexaEnrollmentWithAuthenticationResults(Value::dictionary(), Secret("s"), Secret("p"), false,
                                                         recorder.block<std::int64_t, Obj, Obj>());
    client->validateRecoveryKey(Secret("ABCD"), recorder.block<std::int64_t, Obj, Obj>());
    client->isVexaEnabled(recorder.block<bool>());
    client->getAllottedFLOTime(recorder.block<double>());
    client->launchWareportWithCompletion(recorder.block<std::optional<platform::Error>>());
    // The calls above reach the agent in order, before this one's answer.
    ReplyRecorder barrier;
    client->userIsAdmin(barrier.block<bool>());
    ASSERT_TRUE(barrier.waitFor(1));
    EXPECT_TRUE(recorder.replies().empty());

    // The next agent answers normally.
    answerAgent(Value::dictionary({{"Replies", Value::dictionary({{"isVexaEnabled:", true}})}}));
    platform::log::Capture capture;
    ASSERT_EQ(::kill(*firstAgent, SIGKILL), 0);

    ASSERT_TRUE(recorder.waitFor(5));
    auto replies = recorder.replies();
    std::sort(replies.begin(), replies.end());
    EXPECT_EQ(replies, (std::vector<std::string>{"0.000000", "12, nil, nil", "12, nil, nil", "NO", "delivery error"}));
    auto texts = capture.texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.rfind("Connection error :", 0) == 0; }),
              5);

    // Later calls on the same connection: a new agent, as the same user.
    ReplyRecorder later;
    client->isVexaEnabled(later.block<bool>());
    ASSERT_TRUE(later.waitFor(1));
    EXPECT_EQ(later.replies(), std::vector<std::string>{"YES"});
    auto secondAgent = agentPid();
    ASSERT_TRUE(secondAgent);
    EXPECT_NE(*secondAgent, *firstAgent);
    // Nothing came twice.
    EXPECT_EQ(recorder.replies().size(), 5u);
}

TEST_F(HXUTConnectionKillTest, TheAgentRunsAsItsUserAndEndsWithTheTrampoline) {
    startTrampoline();
    auto client = HXUTConnection::initWithUID(targetUID);
    ASSERT_NE(client, nullptr) << trampoline->output();
    auto agent = agentPid();
    ASSERT_TRUE(agent);
    struct stat st {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(*agent)).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, targetUID);

    trampoline->kill(SIGKILL);
    trampoline->wait(std::chrono::seconds(10));
    // The lifeline ends the agent; a bounded wait for a real process (which
    // nobody may reap here: a zombie has ended too).
    auto ended = [pid = *agent] {
        std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(status, line))
            return true;
        auto close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    };
    bool done = ended();
    for (int i = 0; i < 500 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        done = ended();
    }
    EXPECT_TRUE(done);
}

}  // namespace
