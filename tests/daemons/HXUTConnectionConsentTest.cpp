// The agent's usage-limits and cloud analytics answers through the real
// trampoline and agent: the questions answer from the "Cloud" entry, and the
// cloud analytics switch is kept in the agent's record, which then answers
// the two analytics questions.

#include "HXUTConnectionTestMachine.h"

#include "daemons/HXUTConnection.h"
#include "platform/fs/PropertyListFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

using namespace daemons_testing;
using platform::Value;

namespace {

// Checks the yes/no answers that a real agent draws from a scripted "Cloud" entry, and how they
// change once the client writes the analytics switch. SetUp writes the answers, starts the
// trampoline and binds the client; ask then turns a callback reply into a plain bool, and
// agentRecord reads back what the agent stored on disk. The order in the test matters: the
// questions are put before a switch is recorded, then the switch is written, then the analytics
// questions are put again.
class HXUTConnectionConsentTest : public HXUTConnectionTestMachine {
protected:
    void SetUp() override {
        HXUTConnectionTestMachine::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so the failure is tested
        // here before going on.
        if (HasFatalFailure()) return;
        answerAgent(Value::dictionary(
            {{"Cloud", Value::dictionary({{"Tempra", Value::dictionary({{"RestrictionPasscodeSet", Value(true)}})},
                                          {"ChildAccount", Value(true)},
                                          {"Analytics", Value::dictionary({{"Enabled", Value(true)}})}})}}));
        startTrampoline();
        if (HasFatalFailure()) return;
        client = HXUTConnection::initWithUID(targetUID);
        ASSERT_NE(client, nullptr) << trampoline->output();
    }
    // The agent's answer to a yes/no operation of the client.
    template <typename Call>
    bool ask(Call call) {
        // A promise can't be copied; sharing it lets the reply block be copied and keeps the
        // promise alive.
        auto answer = std::make_shared<std::promise<bool>>();
        auto future = answer->get_future();
        call([answer](bool value) { answer->set_value(value); });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    }
    // A file that is missing or doesn't parse gives a default Value instead of an error.
    Value agentRecord() {
        std::ifstream in(homeUnderRoot() / ".config/arvenel/preferences/corvane.hxuseragent.plist", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return platform::plist::parse(text).value_or(Value());
    }

    std::shared_ptr<HXUTConnection> client;
};

TEST_F(HXUTConnectionConsentTest, UsageLimitsAndCloudAnalyticsAnswerFromTheEntryAndTheRecord) {
    EXPECT_TRUE(ask([&](auto reply) { client->tempraRestrictionPasscodeSet(reply); }));
    EXPECT_FALSE(ask([&](auto reply) { client->TempraAlreadyEnabled(reply); }));
    EXPECT_TRUE(ask([&](auto reply) { client->CirrantAccountIsChildAccount(reply); }));
    EXPECT_TRUE(ask([&](auto reply) { client->CirrantAnalyticsEnabledWithCompletionBlock(reply); }));
    // The entry's Enabled doesn't count as an earlier choice; that takes the agent's own record.
    EXPECT_FALSE(ask([&](auto reply) { client->CirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock(reply); }));

    // True is the success of the write; the value written is false.
    EXPECT_TRUE(ask([&](auto reply) { client->setCirrantAnalyticsEnabled(false, reply); }));
    const Value record = agentRecord();
    const Value* recorded = record.find("CirrantAnalyticsEnabled");
    ASSERT_TRUE(recorded);
    EXPECT_FALSE(recorded->truthValue());
    // The entry still says true, so this false comes from the record.
    EXPECT_FALSE(ask([&](auto reply) { client->CirrantAnalyticsEnabledWithCompletionBlock(reply); }));
    EXPECT_TRUE(ask([&](auto reply) { client->CirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock(reply); }));
}

}  // namespace
