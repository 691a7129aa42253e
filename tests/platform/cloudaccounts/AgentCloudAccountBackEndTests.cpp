// The agent's cloud back end through the real trampoline and agent on a
// private bus: what a password and a code get, what a sign-in keeps in the
// user's account store, and that a silent agent ends the call in its bound.

#include "daemons/AwaitedReply.h"
#include "daemons/HXUTConnectionTestMachine.h"

#include "platform/cloudaccounts/AgentCloudAccountBackEnd.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/services/useragent/CloudAccountContract.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace platform;
using namespace platform::cloudaccounts;
using namespace platform::services::useragent;
using daemons_testing::HXUTConnectionTestMachine;

namespace {

// Written in lower case on purpose: a later row asks with other capitals and expects this spelling
// back.
constexpr const char* kAccount = "ada@cloud.example";
constexpr const char* kCloudPassword = "analytical engine";
constexpr const char* kCode = "314159";

// A reply of the back end (a real process answers), waited for with a bound.
template <typename T>
using Awaited = daemons_testing::AwaitedReply<T>;

class AgentCloudBackEndTest : public HXUTConnectionTestMachine {
protected:
    void SetUp() override {
        HXUTConnectionTestMachine::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the agent would be started on a half-built machine.
        if (HasFatalFailure())
            return;
        // The virtual answers() is called here and not in a constructor, so a derived fixture's
        // override is the one used. The answers are in place before the trampoline starts.
        answerAgent(answers());
        startTrampoline();
        backEnd = std::make_shared<AgentCloudAccountBackEnd>(targetUID);
    }

    // The single account the agent knows. The password and the code are given as verifiers, not as
    // text, and the derived fixture takes over this Accounts list.
    virtual Value cloudEntry() {
        return Value::dictionary(
            {{"Accounts",
              Value::array({Value::dictionary(
                  {{"AccountName", Value(kAccount)},
                   {"AccountID", Value("001234.ada")},
                   {"FirstName", Value("Ada")},
                   {"LastName", Value("Lovelace")},
                   {"AgeRange", Value("Adult")},
                   {"PasswordVerifier", Value(*directory::PasswordVerifier::make(Secret(kCloudPassword)))},
                   {"CodeVerifier", Value(*directory::PasswordVerifier::make(Secret(kCode)))}})})}});
    }
    virtual Value answers() { return Value::dictionary({{"Cloud", cloudEntry()}}); }

    // Turns the callback into a return value. Without a token an empty Secret is sent. If no
    // answer comes in time, the test is marked failed but goes on with a default outcome.
    CloudAuthentication authenticate(std::string name, std::string password, std::string code,
                                     std::optional<Secret> token = std::nullopt) {
        Awaited<CloudAuthentication> outcome;
        CloudAuthenticationRequest request{std::move(name), Secret(password), Secret(code), token.value_or(Secret())};
        backEnd->authenticate(std::move(request), [&](CloudAuthentication result) { outcome.set(std::move(result)); });
        auto result = outcome.wait();
        EXPECT_TRUE(result.has_value()) << "no answer within the bound";
        return result ? std::move(*result) : CloudAuthentication{};
    }
    // No answer within the bound reads as false, just like a refusal, and the error is dropped.
    bool signIn(std::string name, Secret token) {
        Awaited<bool> outcome;
        backEnd->signIn(std::move(name), std::move(token), {"cloud"},
                        [&](bool success, std::optional<Error>) { outcome.set(success); });
        return outcome.wait().value_or(false);
    }
    // No answer within the bound reads as an empty list.
    Array accounts() {
        Awaited<Array> outcome;
        backEnd->signedInAccounts([&](Array list) { outcome.set(std::move(list)); });
        return outcome.wait().value_or(Array{});
    }
    std::filesystem::path store() const { return homeUnderRoot() / ".config/arvenel/accounts.plist"; }

    std::shared_ptr<AgentCloudAccountBackEnd> backEnd;
};

// Zero stands for "no error", which is how the table below marks the row that succeeds.
std::int64_t codeOf(const CloudAuthentication& outcome) { return outcome.error ? outcome.error->code : 0; }

TEST_F(AgentCloudBackEndTest, ThePasswordAndTheCodeAreCheckedByTheAgentAndOnlyResultsComeBack) {
    // An unknown name with the right password and code gets the same error as a wrong password. A
    // wrong password with no code gives kIncorrectCredentials and not kSecondFactorRequired, so
    // the password is judged before the code.
    struct Case {
        const char* name;
        const char* password;
        const char* code;
        std::int64_t expected;
    } cases[] = {
        {"someone@cloud.example", kCloudPassword, kCode, kIncorrectCredentials},
        {kAccount, "wrong", "", kIncorrectCredentials},
        {kAccount, kCloudPassword, "", kSecondFactorRequired},
        {kAccount, kCloudPassword, "000000", kIncorrectCode},
        {"ADA@Cloud.Example", kCloudPassword, kCode, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.password + " / " + c.code);
        CloudAuthentication outcome = authenticate(c.name, c.password, c.code);
        EXPECT_EQ(codeOf(outcome), c.expected);
        if (c.expected != 0) {
            EXPECT_EQ(outcome.error->domain, kCloudAuthenticationErrorDomain);
            EXPECT_TRUE(outcome.results.isNull());
            EXPECT_FALSE(outcome.token);
            // A refused request has null results and no token, so the checks below would have
            // nothing to look into.
            continue;
        }
        ASSERT_TRUE(outcome.results.isDictionary());
        EXPECT_EQ(*outcome.results.find("AccountName")->stringValue(), kAccount);
        EXPECT_EQ(*outcome.results.find("AccountID")->stringValue(), "001234.ada");
        EXPECT_EQ(*outcome.results.find("AgeRange")->stringValue(), "Adult");
        // Both verifiers are in the entry the agent was given, so their absence here shows that
        // they are left out of the reply.
        EXPECT_EQ(outcome.results.find("PasswordVerifier"), nullptr);
        EXPECT_EQ(outcome.results.find("CodeVerifier"), nullptr);
        ASSERT_TRUE(outcome.token);
        EXPECT_EQ(outcome.token->size(), 64u);
    }
}

TEST_F(AgentCloudBackEndTest, ASignInKeepsTheAccountsNameAndIdentifierInTheUsersStoreOnly) {
    EXPECT_TRUE(accounts().empty());
    EXPECT_FALSE(signIn(kAccount, Secret("a token the agent never gave out"))) << "a forged token signs nobody in";
    // A refused sign-in must not even create the store.
    EXPECT_FALSE(std::filesystem::exists(store()));

    CloudAuthentication outcome = authenticate(kAccount, kCloudPassword, kCode);
    ASSERT_TRUE(outcome.token);
    Secret token = *outcome.token;
    ASSERT_TRUE(signIn(kAccount, token));

    struct stat st {};
    ASSERT_EQ(::stat(store().c_str(), &st), 0);
    // The mask keeps the permission bits with setuid, setgid and sticky and drops the file type,
    // so the mode must be exactly read and write for the owner.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, targetUID);
    std::ifstream file(store());
    std::stringstream bytes;
    bytes << file.rdbuf();
    // Finding the identifier first shows that a plain text search works on this file, which gives
    // the three searches for secrets below their meaning.
    EXPECT_NE(bytes.str().find("001234.ada"), std::string::npos);
    EXPECT_EQ(bytes.str().find(kCloudPassword), std::string::npos);
    EXPECT_EQ(bytes.str().find(kCode), std::string::npos);
    EXPECT_EQ(bytes.str().find(std::string(token.reveal())), std::string::npos);

    Array signedIn = accounts();
    ASSERT_EQ(signedIn.size(), 1u);
    EXPECT_EQ(*signedIn.front().find("AccountName")->stringValue(), kAccount);

    // The token given out re-authenticates without the password, within the agent's life.
    CloudAuthentication again = authenticate(kAccount, "", "", token);
    EXPECT_EQ(codeOf(again), 0);
    // Password and code are empty here too, yet the error is about the token, so a token that is
    // present is judged in place of the password.
    EXPECT_EQ(codeOf(authenticate(kAccount, "", "", Secret("forged"))), kUnknownIdentityToken);

    Awaited<bool> removed;
    backEnd->removeAccount(kAccount, [&](bool success, std::optional<Error>) { removed.set(success); });
    // Comparing the optional keeps two failures apart: an empty one means no answer came, one
    // holding false means the removal was refused.
    EXPECT_EQ(removed.wait(), std::optional<bool>(true));
    EXPECT_TRUE(accounts().empty());
}

// Keeps the base fixture's account but scripts the agent: the account is already signed in,
// authentication fails with a chosen code, and the call to remove an account is held without a
// reply.
class ScriptedCloudBackEndTest : public AgentCloudBackEndTest {
protected:
    Value answers() override {
        return Value::dictionary(
            {{"Cloud", Value::dictionary({{"Accounts", *cloudEntry().find("Accounts")},
                                          {"SignedIn", Value(true)},
                                          {"Error", Value::dictionary({{"Code", Value(std::int64_t{-7043})}})}})},
             {"Hold", Value::array({Value(kCloudRemoveAccountSelector)})}});
    }
};

TEST_F(ScriptedCloudBackEndTest, TheEntryScriptsTheErrorTheSignedInAccountAndASilentAgentEndsInTheBound) {
    // Password and code are both right, so -7043 can only come from the entry's Error.
    CloudAuthentication outcome = authenticate(kAccount, kCloudPassword, kCode);
    EXPECT_EQ(codeOf(outcome), -7043);
    EXPECT_FALSE(outcome.token);

    Array signedIn = accounts();
    ASSERT_EQ(signedIn.size(), 1u) << "signed in before setup, by the entry";
    EXPECT_EQ(*signedIn.front().find("AccountID")->stringValue(), "001234.ada");

    // A second back end with a bound of one second. The test waits up to 20 seconds, so running
    // out of time there means the call did not end by itself.
    auto bounded = std::make_shared<AgentCloudAccountBackEnd>(targetUID, "", std::chrono::seconds(1));
    Awaited<std::optional<Error>> removed;
    bounded->removeAccount(kAccount, [&](bool, std::optional<Error> error) { removed.set(std::move(error)); });
    auto error = removed.wait(std::chrono::seconds(20));
    ASSERT_TRUE(error.has_value()) << "the silent agent's call did not end in its bound";
    // The outer optional tells whether the callback ran, the inner one whether it carried an
    // error.
    ASSERT_TRUE(error->has_value());
    EXPECT_EQ((*error)->code, kCloudServiceUnavailable);
}

}  // namespace
