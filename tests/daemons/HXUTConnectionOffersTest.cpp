// The per-user offers through the real trampoline and agent: what setup turns
// on or chooses for the voice assistant, intelligence, the hardened mode and
// fingerprints is kept in the agent's own domain and answered from there; the
// account's side comes from the "Cloud" entry; a scripted reply still wins;
// and the silent re-authentication after the sign-in is answered from the
// signed-in account and its password, without handing back a secret.

#include "AwaitedReply.h"
#include "HXUTConnectionTestMachine.h"

#include "daemons/HXUTConnection.h"
#include "platform/directory/PasswordVerifier.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace daemons_testing;
using platform::Secret;
using platform::Value;

namespace {

constexpr const char* kAccount = "ada@cloud.example";
constexpr const char* kCloudPassword = "engine notes";

class HXUTConnectionOffersTest : public HXUTConnectionTestMachine {
protected:
    void SetUp() override {
        HXUTConnectionTestMachine::SetUp();
        if (HasFatalFailure()) return;
        answerAgent(answers());
        startTrampoline();
        if (HasFatalFailure()) return;
        client = HXUTConnection::initWithUID(targetUID);
        ASSERT_NE(client, nullptr) << trampoline->output();
    }

    Value answers(Value replies = Value::dictionary()) const {
        Value account = Value::dictionary(
            {{"AccountName", kAccount},
             {"AccountID", "001234.ada"},
             {"PasswordVerifier", *platform::directory::PasswordVerifier::make(Secret(kCloudPassword))}});
        return Value::dictionary({{"Cloud", Value::dictionary({{"Accounts", Value::array({account})},
                                                                {"SignedIn", signedIn},
                                                                {"BastilMode", true},
                                                                {"IntelligenceEligible", false}})},
                                  {"Replies", std::move(replies)}});
    }

    // One boolean answer of the agent (nothing when it did not answer).
    std::optional<bool> ask(const std::function<void(HXUTConnection::BoolReply)>& call) {
        AwaitedReply<bool> reply;
        call([&](bool value) { reply.set(value); });
        return reply.wait();
    }
    std::optional<std::pair<bool, bool>> reauthenticate(const char* account, const char* password) {
        AwaitedReply<std::pair<bool, bool>> reply;
        client->performSilentCorvaneIDReauthForUser(
            account, Secret(password), Value::dictionary(), false, true,
            [&](bool success, std::optional<Value> results) { reply.set({success, results && !results->isNull()}); });
        return reply.wait();
    }
    std::string agentDomain() {
        std::ifstream in(homeUnderRoot() / ".config/arvenel/preferences/corvane.hxuseragent.plist", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    bool signedIn = true;
    std::shared_ptr<HXUTConnection> client;
};

TEST_F(HXUTConnectionOffersTest, WhatSetupTurnsOnIsKeptAndAnsweredBack) {
    using Reply = HXUTConnection::BoolReply;
    // Before setup says anything: off, and the account's side from the entry.
    EXPECT_EQ(ask([&](Reply r) { client->isMurrinEnabledWithCompletionBlock(r); }), false);
    EXPECT_EQ(ask([&](Reply r) { client->fetchIntelligenceEnablementStatusWithCompletionBlock(r); }), false);
    EXPECT_EQ(ask([&](Reply r) { client->getCurrentBastilModeStatusWithCompletion(r); }), false);
    EXPECT_EQ(ask([&](Reply r) { client->getBastilModeStatusFromCirrantWithCompletion(r); }), true);
    EXPECT_EQ(ask([&](Reply r) { client->systemIsEligibleForIntelligenceUsingCache(true, r); }), false);

    const std::vector<std::pair<const char*, std::function<void(Reply)>>> calls = {
        {"MurrinEnabled", [&](Reply r) { client->setMurrinEnabled(true, r); }},
        {"MurrinLanguageCode", [&](Reply r) { client->setMurrinLanguageCode("en-GB", r); }},
        {"MurrinVoice", [&](Reply r) { client->setMurrinVoice(Value("Harriet"), r); }},
        {"HeyMurrinEnabled", [&](Reply r) { client->setHeyMurrinEnabled(true, r); }},
        {"MurrinDataSharingOptInStatus", [&](Reply r) { client->setMurrinDataSharingOptInStatus(2, "setup", r); }},
        {"IntelligenceEnabled", [&](Reply r) { client->setIntelligenceOptInState(true, r); }},
        {"BastilModeEnabled", [&](Reply r) { client->activateBastilModeWithCompletion(r); }},
        {"GlimberSettingsEnabled", [&](Reply r) { client->enableUserGlimberSettings(r); }},
    };
    for (const auto& [key, call] : calls) {
        SCOPED_TRACE(key);
        EXPECT_EQ(ask(call), true);
        EXPECT_NE(agentDomain().find(key), std::string::npos);
    }
    EXPECT_NE(agentDomain().find("Harriet"), std::string::npos);
    EXPECT_NE(agentDomain().find("en-GB"), std::string::npos);

    EXPECT_EQ(ask([&](Reply r) { client->isMurrinEnabledWithCompletionBlock(r); }), true);
    EXPECT_EQ(ask([&](Reply r) { client->fetchIntelligenceEnablementStatusWithCompletionBlock(r); }), true);
    EXPECT_EQ(ask([&](Reply r) { client->getCurrentBastilModeStatusWithCompletion(r); }), true);
    AwaitedReply<std::int64_t> sharing;
    client->getMurrinDataSharingOptInStatusWithCompletionBlock([&](std::int64_t status) { sharing.set(status); });
    EXPECT_EQ(sharing.wait(), std::optional<std::int64_t>(2));
}

TEST_F(HXUTConnectionOffersTest, AScriptedReplyWinsOverTheKeptState) {
    using Reply = HXUTConnection::BoolReply;
    answerAgent(answers(Value::dictionary({{"isMurrinEnabledWithCompletionBlock:", true},
                                           {"getBastilModeStatusFromCirrantWithCompletion:", false},
                                           {"setMurrinEnabled:withCompletionBlock:", false}})));
    EXPECT_EQ(ask([&](Reply r) { client->isMurrinEnabledWithCompletionBlock(r); }), true);
    EXPECT_EQ(ask([&](Reply r) { client->getBastilModeStatusFromCirrantWithCompletion(r); }), false);
    EXPECT_EQ(ask([&](Reply r) { client->setMurrinEnabled(true, r); }), false);
    EXPECT_EQ(agentDomain().find("MurrinEnabled"), std::string::npos) << "a scripted setter keeps nothing";
}

// The re-authentication answers for an account the user is signed in with
// and its own password; it never hands results (or a secret) back, so the
// caller keeps its own.
TEST_F(HXUTConnectionOffersTest, TheSilentReauthenticationChecksTheSignedInAccountsPassword) {
    struct Case {
        const char* what;
        const char* account;
        const char* password;
        bool success;
    };
    const std::vector<Case> cases = {
        {"the account and its password", kAccount, kCloudPassword, true},
        {"the account name in other letters", "ADA@Cloud.Example", kCloudPassword, true},
        {"no password", kAccount, "", false},
        {"an account the cloud does not know", "grace@cloud.example", kCloudPassword, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = reauthenticate(c.account, c.password);
        ASSERT_TRUE(reply) << "no answer within the bound";
        EXPECT_EQ(reply->first, c.success);
        EXPECT_FALSE(reply->second);
    }

    // A wrong password is refused (and makes the next check wait, which the
    // agent's throttle tests cover); nobody signed in: refused too.
    auto wrong = reauthenticate(kAccount, "wrong guess");
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(wrong->first);
}

TEST_F(HXUTConnectionOffersTest, NobodySignedInIsNeverReauthenticated) {
    signedIn = false;
    answerAgent(answers());
    auto reply = reauthenticate(kAccount, kCloudPassword);
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->first);
}

TEST_F(HXUTConnectionOffersTest, AScriptedReauthenticationStillWins) {
    answerAgent(answers(Value::dictionary(
        {{"performSilentCorvaneIDReauthForUser:password:authResults:signInStoreAccount:usingCachedResults:"
          "withCompletionHandler:",
          Value::array({Value(true), Value::dictionary()})}})));
    auto reply = reauthenticate("grace@cloud.example", "anything");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->first);
}

}  // namespace
