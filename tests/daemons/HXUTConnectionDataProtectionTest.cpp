// The agent's data-protection back end through the real trampoline and agent
// on a private bus: the signed-in account's script answers each step, the
// agent checks the login password, the security code and the recovery key
// itself, records the credential-store sync switch in the user's own domain,
// and a reply scripted under "Replies" still wins.

#include "HXUTConnectionTestMachine.h"

#include "daemons/HXUTConnection.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

using namespace daemons_testing;
using platform::Secret;
using platform::Value;

namespace {

// Walks the data-protection steps against a real agent whose account script holds verifiers and
// the status to reply for each step. A test calls start, which writes the script with optional
// "Replies" and binds the client; into then adapts a step's three-part reply to a Status, and
// Awaited blocks the test until that reply is in. The steps run one after another, so the expected
// statuses show which branch the agent took. Status starts at -1, which none of the tests expect,
// so a reply that never came can't pass for a real one.
struct Status {
    std::int64_t status = -1;
    Value devices;
    Value info;
};

// Waits (bounded: a real process answers) for one reply.
template <typename T>
class Awaited {
public:
    // Notifying under the mutex keeps get() from returning, and the caller's local Awaited from
    // going away, while notify_all still runs.
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        ready_.notify_all();
    }
    // A reply that came before the wait is seen at once through the predicate. After 30 seconds
    // without one, the test is marked failed and T{} is returned: false for bool, status -1 for
    // Status.
    T get() {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(ready_.wait_for(lock, std::chrono::seconds(30), [&] { return value_.has_value(); }));
        return value_.value_or(T{});
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<T> value_;
};

// The script carries a verifier made from the secret, not the secret's text. The dereference
// requires that make succeeded.
Value verifier(const char* secret) { return Value(*platform::directory::PasswordVerifier::make(Secret(secret))); }
Value answer(std::int64_t status) { return Value::dictionary({{"Status", status}}); }

class HXUTConnectionDataProtectionTest : public HXUTConnectionTestMachine {
protected:
    // Does the work of SetUp with a parameter, so that each test can choose its own "Replies". It
    // has to run before the client is used, and the caller must check HasFatalFailure afterwards,
    // since an ASSERT in here only leaves this function.
    void start(Value replies = Value::dictionary()) {
        HXUTConnectionTestMachine::SetUp();
        if (HasFatalFailure()) return;
        // The accepted statuses differ by step (4 to begin, 2 for the code, 1 for the password),
        // so a test can tell how far the walk got.
        Value script = Value::dictionary(
            {{"Devices", Value::array({Value::dictionary({{"Name", "Ada's phone"}})})},
             {"Begin", answer(4)},
             {"SecurityCode", Value::dictionary({{"Verifier", verifier("314159")}, {"Numeric", true}, {"Length", 6},
                                                 {"Accepted", answer(2)}})},
             {"LocalSecret", Value::dictionary({{"Accepted", answer(1)}})},
             {"RecoveryKey", Value::dictionary({{"Verifier", verifier("ABCD-EFGH")}, {"Accepted", answer(1)}})}});
        Value cloud = Value::dictionary(
            {{"SignedIn", true},
             {"Accounts", Value::array({Value::dictionary({{"AccountName", "ada@cloud.example"},
                                                           {"AccountID", "001234.ada"},
                                                           {"PasswordVerifier", verifier("analytical engine")},
                                                           {"DataProtection", script}})})}});
        answerAgent(Value::dictionary({{"Cloud", cloud}, {"Replies", std::move(replies)}}));
        startTrampoline();
        client = HXUTConnection::initWithUID(targetUID);
        ASSERT_NE(client, nullptr) << trampoline->output();
    }
    // Left empty so that the framework doesn't start the machine before the test calls start.
    void SetUp() override {}

    // The block refers to the awaited object, which must outlive the reply. Absent devices or info
    // become a default Value.
    HXUTConnection::EnrollmentReply into(Awaited<Status>& awaited) {
        return [&awaited](std::int64_t status, std::optional<Value> devices, std::optional<Value> info) {
            awaited.set(Status{status, devices.value_or(Value()), info.value_or(Value())});
        };
    }
    Status tolk(const char* code) {
        Awaited<Status> reply;
        client->validateTolkForVexa(Secret(code), into(reply));
        return reply.get();
    }
    Status localSecret(const char* password) {
        Awaited<Status> reply;
        client->provideVexaLocalSecret(Secret(password), into(reply));
        return reply.get();
    }

    std::shared_ptr<HXUTConnection> client;
};

TEST_F(HXUTConnectionDataProtectionTest, TheSignedInAccountsScriptWalksTheEnrollmentAndTheAgentChecksEachSecret) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    Awaited<Status> begun;
    client->beginVexaEnrollmentWithAuthenticationResults(Value::dictionary(), Secret("x"), Secret("y"), false,
                                                         into(begun));
    Status first = begun.get();
    EXPECT_EQ(first.status, 4);
    EXPECT_EQ(first.devices.size(), 1u);
    EXPECT_TRUE(first.info.find("kHXVexaTolkIsNumericKey")->truthValue());

    // A wrong code replies 4, the same status as the begin step, and the right one moves on to 2.
    EXPECT_EQ(tolk("000000").status, 4);
    EXPECT_EQ(tolk("314159").status, 2) << "the right code, after the throttle's wait";
    // The script has no verifier for this step: the password is checked against the login
    // password. A wrong one replies 2 again, the right one the scripted 1.
    EXPECT_EQ(localSecret("not my password").status, 2);
    EXPECT_EQ(localSecret(kPassword).status, 1);

    Awaited<Status> key;
    client->validateRecoveryKey(Secret("WRONG"), into(key));
    // The script would reply 1 to the right key, so 9 shows that this one was refused.
    EXPECT_EQ(key.get().status, 9);
    Awaited<Status> unscripted;
    client->resetVexaAccountState(into(unscripted));
    EXPECT_EQ(unscripted.get().status, 11) << "a step the script leaves out answers skipped";
}

TEST_F(HXUTConnectionDataProtectionTest, TheSyncSwitchIsTheUsersPreferenceAndAScriptedReplyWins) {
    // The key is the operation's selector and the array holds its reply arguments in order: status
    // 5, no devices, empty info.
    start(Value::dictionary(
        {{"validateRecoveryKey:withCompletionBlock:", Value::array({5, Value::array(), Value::dictionary()})}}));
    ASSERT_FALSE(HasFatalFailure());
    Awaited<bool> set;
    client->setVexaLockrelSyncEnabled(true, [&](bool success, std::optional<platform::Error>) { set.set(success); });
    EXPECT_TRUE(set.get());
    Awaited<bool> enabled;
    client->isVexaLockrelSyncEnabled([&](bool on) { enabled.set(on); });
    EXPECT_TRUE(enabled.get());
    std::ifstream prefs(homeUnderRoot() / ".config/arvenel/preferences/corvane.hxuseragent.plist");
    std::string text((std::istreambuf_iterator<char>(prefs)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("LockrelSyncEnabled"), std::string::npos) << text;

    Awaited<Status> key;
    // This key matches the script's verifier, which would give 1; the 5 can only come from
    // "Replies".
    client->validateRecoveryKey(Secret("ABCD-EFGH"), into(key));
    EXPECT_EQ(key.get().status, 5) << "the scripted reply wins over the account's script";
}

}  // namespace
