#pragma once
// A per-user agent for the relaunch-preference tests. The two preference
// operations and the record write are recorded and act on the preferences of
// this process's user, as the real agent does for the target user; every
// other operation answers its failure default. Replies can be held and let go
// one at a time (holdReplies, waitForHeldReplies, releaseOneReply), from the
// test's thread, to reorder the agent's timing.

#include "platform/prefs/Preferences.h"
#include "support/fakes/FakeUserAgent.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RecordingUserAgent : public fakes::FakeUserAgent {
public:
    // Set before use: the error the preference operations answer with.
    std::optional<platform::Error> preferenceError;

    // "write <domain> <key>=true|false", "clear <domain> <key>" and "record", in order.
    std::vector<std::string> preferenceCalls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::optional<platform::Value> storedRecord() {
        std::lock_guard lock(mutex_);
        return written_;
    }

    void writeUserBooleanDefaultForValue(bool value, const std::string& key, const std::string& applicationID,
                                         ErrorReply reply) override {
        note(line("write", key, applicationID) + (value ? "=true" : "=false"));
        respond([this, value, key, applicationID, reply] {
            if (!preferenceError) {
                platform::Preferences preferences(applicationID);
                preferences.set(key, platform::Value(value));
                preferences.synchronize();
            }
            reply(preferenceError);
        });
    }
    void clearUserDefault(const std::string& key, const std::string& applicationID, ErrorReply reply) override {
        note(line("clear", key, applicationID));
        respond([this, key, applicationID, reply] {
            if (!preferenceError) {
                platform::Preferences preferences(applicationID);
                preferences.remove(key);
                preferences.synchronize();
            }
            reply(preferenceError);
        });
    }
    void writeHXPerUserState(const platform::Value& dictionary, SuccessReply r) override {
        {
            std::lock_guard lock(mutex_);
            written_ = dictionary;
        }
        note("record");
        r(false);  // the handler does not look at the answer
    }

private:
    static std::string line(const char* op, const std::string& key, const std::string& domain) {
        return std::string(op) + " " + domain + " " + key;
    }
    void note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::optional<platform::Value> written_;
};
