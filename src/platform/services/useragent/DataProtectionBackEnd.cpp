/*
 * Answers the data-protection steps from a script that each answering step reads afresh through
 * script_, so a changed script takes effect at the next call. Steps that check nothing go straight
 * to answerOf; the three that check a secret here test it with verifies, then give the entry's
 * "Accepted" or build a status of their own for a wrong guess. withCodeKind completes answers of
 * status 4. The only state that changes between calls is the two wrong-guess counters, which have
 * no lock, so calls must not overlap.
 */
#include "platform/services/useragent/DataProtectionBackEnd.h"

#include "platform/directory/PasswordVerifier.h"

namespace platform::services::useragent {

namespace {

constexpr std::int64_t kRequiresLocalSecret = 2;
constexpr std::int64_t kRequiresMultipleDeviceAuth = 3;
constexpr std::int64_t kRequiresTolkAuth = 4;
constexpr std::int64_t kPromptUseRecoveryKey = 9;
constexpr std::int64_t kRequireUseRecoveryKey = 10;

// A missing key and a value that is not a dictionary both give null, so callers need one test. The
// pointer leads into the script, which must outlive it.
const Value* entryOf(const Value& script, const char* key) {
    const Value* entry = script.find(key);
    return entry && entry->isDictionary() ? entry : nullptr;
}

bool flagOf(const Value* entry, const char* key) {
    const Value* flag = entry ? entry->find(key) : nullptr;
    return flag && flag->truthValue();
}

// An entry without a string "Verifier" fails every guess, and so does an empty secret; the callers
// count both as wrong guesses.
bool verifies(const Value* entry, const Secret& secret) {
    const Value* verifier = entry ? entry->find("Verifier") : nullptr;
    return verifier && verifier->stringValue() && !secret.empty() &&
           directory::PasswordVerifier::verify(secret, *verifier->stringValue());
}

// Wrong guesses allowed before the limit is reported; at least one.
int attemptsOf(const Value* entry) {
    // A missing or non-integer "Attempts" gives 3; 0 or a negative number gives 1.
    const Value* attempts = entry ? entry->find("Attempts") : nullptr;
    std::int64_t count = attempts ? attempts->integerValue().value_or(3) : 3;
    return count < 1 ? 1 : static_cast<int>(count);
}

}  // namespace

DataProtectionBackEnd::DataProtectionBackEnd(std::function<Value()> script) : script_(std::move(script)) {}

std::optional<DataProtectionBackEnd::Answer> DataProtectionBackEnd::answerOf(const Value& script,
                                                                             const Value* given) const {
    if (!given || !given->isDictionary())
        return std::nullopt;
    Answer answer;
    if (const Value* status = given->find("Status"))
        answer.status = status->integerValue().value_or(answer.status);
    // The answer's own "Devices" wins whenever the key is present: if it is not an array the list
    // is empty, and the script's list is not used.
    const Value* devices = given->find("Devices");
    if (!devices)
        devices = script.find("Devices");
    answer.devices = devices && devices->isArray() ? *devices : Value::array();
    const Value* info = given->find("Info");
    answer.info = info && info->isDictionary() ? *info : Value::dictionary();
    return withCodeKind(script, std::move(answer));
}

DataProtectionBackEnd::Answer DataProtectionBackEnd::withCodeKind(const Value& script, Answer answer) const {
    const Value* code = entryOf(script, "SecurityCode");
    if (answer.status != kRequiresTolkAuth || !code)
        return answer;
    auto add = [&answer](const char* key, Value value) {
        if (!answer.info.find(key))
            answer.info[key] = std::move(value);
    };
    // A missing "Numeric" or "Random" reads as false, so both keys are present afterwards; the
    // length is added only when it is an integer.
    add("kHXVexaTolkIsNumericKey", Value(flagOf(code, "Numeric")));
    add("kHXVexaTolkIsRandomKey", Value(flagOf(code, "Random")));
    if (const Value* length = code->find("Length"); length && length->integerValue())
        add("kHXVexaTolkNumericLengthKey", *length);
    return answer;
}

std::optional<DataProtectionBackEnd::Answer> DataProtectionBackEnd::answer(const std::string& step) const {
    Value script = script_();
    return answerOf(script, script.find(step));
}

std::optional<DataProtectionBackEnd::Answer> DataProtectionBackEnd::localSecret(bool right) const {
    Value script = script_();
    const Value* entry = entryOf(script, "LocalSecret");
    if (!entry)
        return std::nullopt;
    if (auto scripted = answerOf(script, entry->find(right ? "Accepted" : "Rejected")))
        return scripted;
    if (right)
        return std::nullopt;
    return answerOf(script, nullptr).value_or(Answer{kRequiresLocalSecret, Value::array(), Value::dictionary()});
}

// A right code clears the counter even when the entry has no "Accepted"; the Check then holds no
// answer, just as when there is no entry. wrongGuess tells a wrong code from both.
DataProtectionBackEnd::Check DataProtectionBackEnd::securityCode(const Secret& code) {
    Value script = script_();
    const Value* entry = entryOf(script, "SecurityCode");
    if (!entry)
        return {};
    if (verifies(entry, code)) {
        wrongCodes_ = 0;
        return {answerOf(script, entry->find("Accepted")), false};
    }
    ++wrongCodes_;
    Value info = Value::dictionary();
    // With "Attempts" 3, wrong codes one and two go without the flag and the third sets it. Later
    // wrong codes set it too, until a right code or forgetAttempts resets the count. A right code
    // is still accepted past the limit.
    if (wrongCodes_ >= attemptsOf(entry))
        info["kHXVexaDeviceLimitReached"] = Value(true);
    return {withCodeKind(script, Answer{kRequiresTolkAuth, Value::array(), std::move(info)}), true};
}

// Works like securityCode but on its own counter, so wrong codes do not use up passcode guesses.
DataProtectionBackEnd::Check DataProtectionBackEnd::devicePasscode(const Secret& passcode) {
    Value script = script_();
    const Value* entry = entryOf(script, "DevicePasscode");
    if (!entry)
        return {};
    if (verifies(entry, passcode)) {
        wrongPasscodes_ = 0;
        return {answerOf(script, entry->find("Accepted")), false};
    }
    ++wrongPasscodes_;
    Value info = Value::dictionary();
    if (wrongPasscodes_ >= attemptsOf(entry))
        info["kHXVexaDeviceLimitReached"] = Value(true);
    const Value* devices = script.find("Devices");
    return {Answer{kRequiresMultipleDeviceAuth, devices && devices->isArray() ? *devices : Value::array(),
                   std::move(info)},
            true};
}

// Keeps no counter, so a wrong key never sets the limit flag.
DataProtectionBackEnd::Check DataProtectionBackEnd::recoveryKey(const Secret& key) {
    Value script = script_();
    const Value* entry = entryOf(script, "RecoveryKey");
    if (!entry)
        return {};
    if (verifies(entry, key))
        return {answerOf(script, entry->find("Accepted")), false};
    return {Answer{flagOf(entry, "Required") ? kRequireUseRecoveryKey : kPromptUseRecoveryKey, Value::array(),
                   Value::dictionary()},
            true};
}

void DataProtectionBackEnd::forgetAttempts() {
    wrongCodes_ = 0;
    wrongPasscodes_ = 0;
}

}  // namespace platform::services::useragent
