#pragma once
// The data-protection half of the cloud back end the agent stands in for:
// what the cloud answers to each data-protection step of the signed-in
// account, from that account's "DataProtection" entry in the "Cloud" entry
// of the agent's answers file (see UserAgentService.h):
//
//   "DataProtection": {
//     "Devices": [ {...}, ... ],            the account's other devices (opaque
//                                           records), sent with every answer
//                                           that gives none of its own
//     "Begin": answer,                      the enrollment's first status
//     "LocalSecret": {"Accepted": answer,   the login password, checked by the
//                     "Rejected": answer},  agent against the user's verifier;
//                                           rejected unscripted: status 2 again
//     "SecurityCode": {"Verifier", "Numeric", "Random", "Length", "Attempts",
//                      "Accepted": answer}, the security code (yescrypt
//                                           verifier), its kind, and how many
//                                           wrong codes are allowed before
//                                           the device limit is reported
//     "DevicePasscode": {"Verifier", "Attempts", "Accepted": answer},
//                                           another device's passcode
//     "RecoveryKey": {"Verifier", "Required", "Accepted": answer},
//                                           the recovery key; a wrong key
//                                           answers 9 (10 when required)
//     "MultipleCodes", "Prompt", "Reset", "CancelValidation", "Approve",
//     "CancelRecoveryKey": answer           the steps that check nothing
//   }
//   answer = {"Status": n, "Devices": [...], "Info": {...}}   (status 11,
//            the entry's devices and no information when left out)
//
// Every answer of status 4 carries the security code's kind
// ("kHXVexaTolkIsNumericKey", "kHXVexaTolkIsRandomKey",
// "kHXVexaTolkNumericLengthKey") unless it gives them itself. A step the
// entry does not script has no answer here: the agent then answers its
// plain default. The entry holds no clear secret; nothing here logs or keeps
// a code, a passcode or a key. Callers serialise calls and throttle the
// checks (the agent runs them on its cloud queue).

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::services::useragent {

class DataProtectionBackEnd {
public:
    struct Answer {
        std::int64_t status = 11;
        Value devices;
        Value info;
    };
    struct Check {
        std::optional<Answer> answer;  // nothing: the entry scripts no such check
        bool wrongGuess = false;
    };

    // `script` reads the signed-in account's "DataProtection" entry afresh
    // (null: none).
    explicit DataProtectionBackEnd(std::function<Value()> script);

    // A step that checks nothing ("Begin", "Prompt", ...).
    std::optional<Answer> answer(const std::string& step) const;
    // The login password, already checked by the agent.
    std::optional<Answer> localSecret(bool right) const;
    Check securityCode(const Secret& code);
    Check devicePasscode(const Secret& passcode);
    Check recoveryKey(const Secret& key);

    // The check entries' attempts are counted for the back end's life.
    void forgetAttempts();

private:
    std::optional<Answer> answerOf(const Value& script, const Value* given) const;
    Answer withCodeKind(const Value& script, Answer answer) const;

    std::function<Value()> script_;
    int wrongCodes_ = 0;
    int wrongPasscodes_ = 0;
};

}  // namespace platform::services::useragent
