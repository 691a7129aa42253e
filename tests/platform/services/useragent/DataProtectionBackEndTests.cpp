// The data-protection back end of the stand-in agent, without a bus: what
// each step answers from the account's entry, the checks of the security
// code, another device's passcode and the recovery key against their
// verifiers, the attempts before the device limit, and the code's kind on
// every status-4 answer.

#include "platform/directory/PasswordVerifier.h"
#include "platform/services/useragent/DataProtectionBackEnd.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::services::useragent;

namespace {

Value verifier(const char* secret) { return Value(*directory::PasswordVerifier::make(Secret(secret))); }

// Info is an empty dictionary unless given, so with this default a key that a test finds in an
// answer was put there by the back end.
Value answer(std::int64_t status, Value info = Value::dictionary()) {
    return Value::dictionary({{"Status", status}, {"Info", std::move(info)}});
}

// The accepted steps answer with different statuses, such as 2 for the code and 9 for the
// passcode, so a test can tell which entry replied. "Attempts" sets where the device limit falls:
// the second wrong code, the first wrong passcode. "Reset" is left out so that one step has no
// answer.
Value script() {
    return Value::dictionary(
        {{"Devices", Value::array({Value::dictionary({{"Name", "Ada's phone"}})})},
         {"Begin", answer(4)},
         {"LocalSecret", Value::dictionary({{"Accepted", answer(1)}})},
         {"SecurityCode", Value::dictionary({{"Verifier", verifier("314159")},
                                             {"Numeric", true},
                                             {"Length", 6},
                                             {"Attempts", 2},
                                             {"Accepted", answer(2)}})},
         {"DevicePasscode", Value::dictionary({{"Verifier", verifier("2468")}, {"Attempts", 1}, {"Accepted", answer(9)}})},
         {"RecoveryKey", Value::dictionary({{"Verifier", verifier("ABCD-EFGH")}, {"Accepted", answer(1)}})},
         {"Prompt", answer(1)}});
}

TEST(DataProtectionBackEnd, EachStepAnswersItsEntryAndAnUnscriptedStepHasNoAnswer) {
    DataProtectionBackEnd backEnd([] { return script(); });
    auto begin = backEnd.answer("Begin");
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->status, 4);
    EXPECT_EQ(begin->devices.size(), 1u) << "the entry's devices come with every answer";
    // "Begin" is scripted with an empty Info. The kind and length of the code come from "Numeric"
    // and "Length" in the "SecurityCode" entry.
    EXPECT_TRUE(begin->info.find("kHXVexaTolkIsNumericKey")->truthValue()) << "a status-4 answer names the code's kind";
    EXPECT_EQ(begin->info.find("kHXVexaTolkNumericLengthKey")->integerValue(), 6);
    EXPECT_EQ(backEnd.answer("Prompt")->status, 1);
    EXPECT_FALSE(backEnd.answer("Reset"));
    EXPECT_EQ(backEnd.localSecret(true)->status, 1);
    EXPECT_EQ(backEnd.localSecret(false)->status, 2) << "a refused login password asks again";

    // With a null entry there is no answer at all, not even the status 2 that a refused login
    // password gets when the entry is there.
    DataProtectionBackEnd none([] { return Value(); });
    EXPECT_FALSE(none.answer("Begin"));
    EXPECT_FALSE(none.securityCode(Secret("314159")).answer);
    EXPECT_FALSE(none.localSecret(false));
}

TEST(DataProtectionBackEnd, SecretsAreCheckedAgainstTheirVerifiersAndAttemptsRunOut) {
    DataProtectionBackEnd backEnd([] { return script(); });
    // The checks are closures, so building the table spends no attempts. They run in order against
    // one back end, and the order matters: the first wrong code is one of two attempts and the
    // second reaches the limit. Moving or inserting a row changes the expected `limit` of its
    // neighbours.
    struct Case {
        const char* what;
        std::function<DataProtectionBackEnd::Check()> check;
        std::int64_t status;
        bool wrong;
        bool limit;
    } cases[] = {
        {"wrong code", [&] { return backEnd.securityCode(Secret("000000")); }, 4, true, false},
        {"wrong code again", [&] { return backEnd.securityCode(Secret("111111")); }, 4, true, true},
        {"right code", [&] { return backEnd.securityCode(Secret("314159")); }, 2, false, false},
        {"empty code", [&] { return backEnd.securityCode(Secret()); }, 4, true, false},
        {"wrong passcode", [&] { return backEnd.devicePasscode(Secret("1357")); }, 3, true, true},
        {"right passcode", [&] { return backEnd.devicePasscode(Secret("2468")); }, 9, false, false},
        {"wrong key", [&] { return backEnd.recoveryKey(Secret("WXYZ")); }, 9, true, false},
        {"right key", [&] { return backEnd.recoveryKey(Secret("ABCD-EFGH")); }, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto outcome = c.check();
        ASSERT_TRUE(outcome.answer);
        EXPECT_EQ(outcome.answer->status, c.status);
        EXPECT_EQ(outcome.wrongGuess, c.wrong);
        // Below the limit the key may be missing altogether, so a null pointer has to count as
        // false here.
        const Value* limit = outcome.answer->info.find("kHXVexaDeviceLimitReached");
        EXPECT_EQ(limit && limit->truthValue(), c.limit);
    }
    // A reset forgets the attempts.
    backEnd.securityCode(Secret("000000"));
    // One wrong code has just been counted. Without this call the next one would reach the two
    // attempts allowed and its answer would carry the limit key.
    backEnd.forgetAttempts();
    EXPECT_FALSE(backEnd.securityCode(Secret("000000")).answer->info.find("kHXVexaDeviceLimitReached"));
}

TEST(DataProtectionBackEnd, ARequiredRecoveryKeyIsAskedForAgainAsRequired) {
    Value required = script();
    // The same wrong key gets status 9 in the table above, where "Required" is absent, and 10 once
    // it is true.
    required["RecoveryKey"]["Required"] = Value(true);
    DataProtectionBackEnd backEnd([required] { return required; });
    EXPECT_EQ(backEnd.recoveryKey(Secret("WXYZ")).answer->status, 10);
}

}  // namespace
