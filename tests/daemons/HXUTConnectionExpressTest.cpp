// The agent's express settings record through the real trampoline and agent:
// the record the account keeps in the "Cloud" entry is fetched, a pushed
// record is kept in the agent's own domain and read before the entry's, and
// only a dictionary is handed out or kept.

#include "AwaitedReply.h"
#include "HXUTConnectionTestMachine.h"

#include "daemons/HXUTConnection.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace daemons_testing;
using platform::Value;

namespace {

// Checks where the agent takes the express settings from: its own stored record first, then the
// account's entry. The fixture starts with no "Cloud" entry, and each test puts one in through
// answerCloud while the agent is running. fetch and push turn the callbacks into return values,
// and agentDomain gives the raw text of the agent's preferences file, to show whether a push was
// stored.
Value record(const char* appearance) {
    return Value::dictionary({{"LocationServices", Value(true)}, {"Appearance", Value(appearance)}});
}

class HXUTConnectionExpressTest : public HXUTConnectionTestMachine {
protected:
    void SetUp() override {
        HXUTConnectionTestMachine::SetUp();
        if (HasFatalFailure()) return;
        answerAgent(Value::dictionary());
        startTrampoline();
        if (HasFatalFailure()) return;
        client = HXUTConnection::initWithUID(targetUID);
        ASSERT_NE(client, nullptr) << trampoline->output();
    }
    // The agent reads its answers file again once it changed.
    void answerCloud(const Value& cloud) { answerAgent(Value::dictionary({{"Cloud", cloud}})); }

    // Gives the settings and whether an error came with them. Without an answer in time the pair
    // is a default Value and true, so a missing reply also reads as an error.
    std::pair<Value, bool> fetch() {
        AwaitedReply<std::pair<Value, bool>> reply;
        client->fetchExpressCloudSettingsWithCompletion(
            [&](std::optional<Value> settings, std::optional<platform::Error> error) {
                reply.set({settings.value_or(Value()), error.has_value()});
            });
        auto answered = reply.wait();
        EXPECT_TRUE(answered.has_value()) << "no answer within the bound";
        return answered.value_or(std::pair<Value, bool>{Value(), true});
    }
    // False means either that the agent refused the record or that no answer came, so the refusal
    // test also looks at the stored file.
    bool push(const Value& settings) {
        AwaitedReply<bool> reply;
        client->updateExpressCloudSettings(settings, [&](bool saved) { reply.set(saved); });
        return reply.wait().value_or(false);
    }
    // A missing file gives an empty string, in which a search finds nothing.
    std::string agentDomain() {
        std::ifstream in(homeUnderRoot() / ".config/arvenel/preferences/corvane.hxuseragent.plist", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::shared_ptr<HXUTConnection> client;
};

TEST_F(HXUTConnectionExpressTest, TheAccountsRecordIsFetchedAndOnlyADictionaryIsHandedOut) {
    struct Case {
        const char* name;
        Value cloud;
        Value expected;
    } cases[] = {
        {"the account's record", Value::dictionary({{"ExpressSettings", record("Dark")}}), record("Dark")},
        {"a record of the wrong type", Value::dictionary({{"ExpressSettings", Value("Dark")}}), Value()},
        {"no record", Value::dictionary(), Value()},
    };
    // One agent serves all the cases. None of them pushes a record, so a stored one can't hide the
    // entry under test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerCloud(c.cloud);
        auto [settings, failed] = fetch();
        // A missing record or one of the wrong type is not an error: the reply is just empty.
        EXPECT_FALSE(failed);
        EXPECT_EQ(settings, c.expected);
    }
}

TEST_F(HXUTConnectionExpressTest, APushedRecordIsKeptInTheAgentsDomainAndReadFirst) {
    answerCloud(Value::dictionary({{"ExpressSettings", record("Dark")}}));

    EXPECT_FALSE(push(Value("not a record")));
    EXPECT_EQ(agentDomain().find("ExpressSettings"), std::string::npos) << "nothing kept";
    // The refused push left no trace, so the account's record is still the one handed out.
    EXPECT_EQ(fetch().first, record("Dark"));

    ASSERT_TRUE(push(record("Light")));
    EXPECT_NE(agentDomain().find("ExpressSettings"), std::string::npos);
    // The entry still holds "Dark", so "Light" shows which source is read first.
    EXPECT_EQ(fetch().first, record("Light")) << "the pushed record comes before the account's";
}

}  // namespace
