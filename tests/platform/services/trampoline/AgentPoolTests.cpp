// The trampoline's agents without a bus: a started agent is handed out only
// once it is verified, and one that fails verification is stopped and never
// used; the next request starts another. The "agent" is a small script that
// announces a made-up unique name and waits for its lifeline.

#include "support/TempRoot.h"

#include "platform/services/trampoline/AgentPool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <sys/stat.h>

using namespace platform;
using namespace platform::services::trampoline;

namespace {

class AgentPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        script = root.write("/agent.sh", "#!/bin/sh\necho 'ready :1.99' >&4\nexec cat <&3 >/dev/null\n");
        ::chmod(script.c_str(), 0755);
    }

    std::shared_ptr<AgentPool> pool(bool trusted) {
        return std::make_shared<AgentPool>(
            AgentProcess::Options{script.string(), "", "", ":1.1"}, queue,
            [this, trusted](const std::string& agent, std::function<void(bool)> done) {
                verified.push_back(agent);
                done(trusted);
            });
    }

    // The agent of uid 501, as the pool answers on its queue (bounded: a real process starts).
    std::optional<std::string> agentOf(const std::shared_ptr<AgentPool>& agents) {
        auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
        auto future = answer->get_future();
        queue->async([agents, answer] {
            agents->withAgent(501, [answer](const std::optional<std::string>& agent, const Error&) {
                answer->set_value(agent);
            });
        });
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the pool did not answer";
            return std::nullopt;
        }
        return future.get();
    }

    testing_support::TempRoot root;
    std::filesystem::path script;
    QueuePtr queue = DispatchQueue::makeSerial("test.agents");
    std::vector<std::string> verified;  // service queue only
};

TEST_F(AgentPoolTest, AVerifiedAgentIsHandedOutAndKept) {
    auto agents = pool(true);
    EXPECT_EQ(agentOf(agents), std::optional<std::string>(":1.99"));
    EXPECT_EQ(agentOf(agents), std::optional<std::string>(":1.99"));
    queue->sync([&] { EXPECT_EQ(verified, std::vector<std::string>{":1.99"}); });  // started, and verified, once
    queue->sync([&] { agents->stopAll(); });
}

TEST_F(AgentPoolTest, AnAgentThatFailsVerificationIsNeverUsed) {
    auto agents = pool(false);
    EXPECT_EQ(agentOf(agents), std::nullopt);
    // Not kept: the next request starts (and checks) another.
    EXPECT_EQ(agentOf(agents), std::nullopt);
    queue->sync([&] { EXPECT_EQ(verified.size(), 2u); });
    queue->sync([&] { agents->stopAll(); });
}

}  // namespace
