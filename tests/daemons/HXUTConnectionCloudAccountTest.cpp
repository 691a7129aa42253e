// The cloud account object and the family circle through the real trampoline
// and agent: the agent answers them from its own account store once the user
// has signed in during the run, nothing before, and a scripted account
// object still overrides its own.

#include "AwaitedReply.h"
#include "HXUTConnectionTestMachine.h"

#include "daemons/HXUTConnection.h"
#include "platform/cloudaccounts/AgentCloudAccountBackEnd.h"

#include <gtest/gtest.h>


using namespace daemons_testing;
using platform::Secret;
using platform::Value;

namespace {

// A missing field and one that is not a string both give nullopt, so the comparison fails with a
// readable message instead of dereferencing null.
std::optional<std::string> textOf(const Value* value) {
    return value && value->stringValue() ? std::optional<std::string>(*value->stringValue()) : std::nullopt;
}

constexpr const char* kAccount = "ada@cloud.example";
// Used for the stored verifier and again by signIn(); the two have to match or no token is given.
constexpr const char* kCloudPassword = "analytical engine";

using AccountReply = std::pair<std::optional<Value>, std::optional<std::string>>;

class HXUTConnectionCloudAccountTest : public HXUTConnectionTestMachine {
protected:
    void SetUp() override {
        HXUTConnectionTestMachine::SetUp();
        if (HasFatalFailure()) return;
        // The answers are written before the trampoline starts, so they are in place for the
        // agent's first request. The virtual call reaches a derived fixture's version because
        // SetUp() runs after construction is finished.
        answerAgent(answers());
        startTrampoline();
        if (HasFatalFailure()) return;
        client = HXUTConnection::initWithUID(targetUID);
        ASSERT_NE(client, nullptr) << trampoline->output();
        // Sign-in goes through this object and the lookups through the client. Both are made for
        // the same user id, so an account signed in here and found there shows that they share the
        // agent's store.
        backEnd = std::make_shared<platform::cloudaccounts::AgentCloudAccountBackEnd>(targetUID);
    }

    // The account is the one member of its own family circle. The entry holds a verifier made from
    // the password, not the password itself.
    static Value cloudEntry() {
        return Value::dictionary(
            {{"Accounts", Value::array({Value::dictionary(
                              {{"AccountName", Value(kAccount)},
                               {"AccountID", Value("001234.ada")},
                               {"FirstName", Value("Ada")},
                               {"LastName", Value("Quill")},
                               {"HasPaymentInfo", Value(true)},
                               {"Family", Value::array({Value::dictionary({{"AccountName", Value(kAccount)},
                                                                           {"ParentalControls", Value(true)}})})},
                               {"PasswordVerifier",
                                Value(*platform::directory::PasswordVerifier::make(Secret(kCloudPassword)))}})})}});
    }
    virtual Value answers() { return Value::dictionary({{"Cloud", cloudEntry()}}); }

    // Blocks until the answer comes, so tests can ask step by step. A timeout is recorded as a
    // failure and gives an empty pair, which looks like an unknown account; the recorded failure
    // tells the two apart.
    AccountReply fetch(const std::string& name) {
        AwaitedReply<AccountReply> reply;
        client->fetchACAccountForUsername(name, [&](std::optional<Value> account, std::optional<std::string> text) {
            reply.set({std::move(account), std::move(text)});
        });
        auto answered = reply.wait();
        EXPECT_TRUE(answered.has_value()) << "no answer within the bound";
        return answered.value_or(AccountReply{});
    }
    // Works in two steps, as the sign-in needs the token that the authentication hands out. The
    // ASSERTs only leave this function, so a caller has to test HasFatalFailure() before it goes
    // on.
    void signIn() {
        AwaitedReply<std::optional<Secret>> token;
        backEnd->authenticate({kAccount, Secret(kCloudPassword), Secret(), Secret()},
                              [&](platform::cloudaccounts::CloudAuthentication outcome) {
                                  token.set(std::move(outcome.token));
                              });
        auto given = token.wait();
        // Two optionals are nested here: the outer one is empty if no answer came in time, the
        // inner one if the answer had no token.
        ASSERT_TRUE(given && *given) << "the authentication gave no token";
        AwaitedReply<bool> signedIn;
        backEnd->signIn(kAccount, **given, {"cloud"}, [&](bool success, auto) { signedIn.set(success); });
        // Comparing with an optional that holds true fails both for a refusal and for no answer at
        // all.
        ASSERT_EQ(signedIn.wait(), std::optional<bool>(true));
    }

    std::shared_ptr<HXUTConnection> client;
    std::shared_ptr<platform::cloudaccounts::AgentCloudAccountBackEnd> backEnd;
};

TEST_F(HXUTConnectionCloudAccountTest, TheObjectOfAnAccountSignedInDuringTheRunComesFromTheAgentsStore) {
    auto [before, beforeText] = fetch(kAccount);
    EXPECT_TRUE(!before || before->isNull()) << "nobody signed in yet";

    signIn();
    if (HasFatalFailure()) return;
    // Spelled with capitals on purpose: the lookup ignores case, and the text that comes back is
    // the stored spelling, kAccount.
    auto [account, text] = fetch("Ada@Cloud.Example");
    ASSERT_TRUE(account && account->isDictionary());
    EXPECT_EQ(textOf(account->find("firstName")), std::optional<std::string>("Ada"));
    EXPECT_EQ(textOf(account->find("lastName")), std::optional<std::string>("Quill"));
    EXPECT_EQ(account->find("isManaged")->boolValue(), std::optional<bool>(false));
    const Value* info = account->find("properties");
    // Steps down one dictionary for each key. Once a level is missing the pointer stays null, so
    // the ASSERT reports it instead of the loop crashing.
    for (const char* key : {"AccountDelegate", "corvaneAccountInfo", "hasPaymentInfo"}) info = info ? info->find(key) : nullptr;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->boolValue(), std::optional<bool>(true));
    EXPECT_EQ(text, std::optional<std::string>(kAccount));

    // Asked while an account is signed in, so the store can't simply be handing out whatever
    // account it has.
    auto [other, otherText] = fetch("someone@cloud.example");
    EXPECT_TRUE(!other || other->isNull());
}

TEST_F(HXUTConnectionCloudAccountTest, TheFamilyCircleOfTheSignedInAccountComesThroughTheCloudInterface) {
    // Gives nullopt if no answer came in time and a null Value if the agent answered that there is
    // no circle, so the tests below can tell silence from an empty answer.
    auto circle = [&] {
        AwaitedReply<Value> reply;
        backEnd->familyCircle(kAccount, [&](Value answer) { reply.set(std::move(answer)); });
        return reply.wait();
    };
    auto before = circle();
    ASSERT_TRUE(before.has_value()) << "no answer within the bound";
    EXPECT_TRUE(before->isNull()) << "nobody signed in yet";
    signIn();
    if (HasFatalFailure()) return;
    auto after = circle();
    ASSERT_TRUE(after && after->find("Members") && after->find("Members")->arrayValue());
    ASSERT_EQ(after->find("Members")->arrayValue()->size(), 1u);
    EXPECT_EQ(after->find("Members")->arrayValue()->front().find("ParentalControls")->boolValue(),
              std::optional<bool>(true));
}

class HXUTConnectionScriptedCloudAccountTest : public HXUTConnectionCloudAccountTest {
protected:
    // Keeps the cloud entry, without which signIn() would fail, and adds a scripted reply whose
    // isManaged is the opposite of what the store gives.
    Value answers() override {
        return Value::dictionary(
            {{"Cloud", cloudEntry()},
             {"Replies", Value::dictionary({{"fetchACAccountForUsername:withCompletionHandler:",
                                             Value::array({Value::dictionary({{"isManaged", Value(true)}}),
                                                           Value("scripted")})}})}});
    }
};

TEST_F(HXUTConnectionScriptedCloudAccountTest, AScriptedObjectOverridesTheStore) {
    // Signing in first gives the store an answer of its own; otherwise there would be nothing for
    // the script to override.
    signIn();
    if (HasFatalFailure()) return;
    auto [account, text] = fetch(kAccount);
    ASSERT_TRUE(account && account->isDictionary());
    EXPECT_EQ(account->find("isManaged")->boolValue(), std::optional<bool>(true));
    // The scripted object replaces the stored one whole: a merge of the two would still have a
    // first name.
    EXPECT_EQ(account->find("firstName"), nullptr);
    EXPECT_EQ(text, std::optional<std::string>("scripted"));
}

}  // namespace
