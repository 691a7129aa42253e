#pragma once
// A per-user agent for the relaunch-preference tests. The two preference
// operations and the record write are recorded and act on the preferences of
// this process's user, as the real agent does for the target user; every
// other operation answers its failure default. Replies can be held and let go
// one at a time, from the test's thread, to reorder the agent's timing.

#include "flow/state/FakeUserAgent.h"
#include "platform/prefs/Preferences.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RecordingUserAgent : public FakeUserAgent {
public:
    // Set before use: the error the preference operations answer with.
    std::optional<platform::Error> preferenceError;
    bool holdReplies = false;

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::optional<platform::Value> storedRecord() {
        std::lock_guard lock(mutex_);
        return written_;
    }
    // Waits (bounded, for the handler's queue thread) until `count` replies are held.
    bool waitForHeldReplies(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_.size() >= count; });
    }
    // Sends the oldest held reply.
    void releaseOneReply() {
        std::function<void()> reply;
        {
            std::lock_guard lock(mutex_);
            reply = std::move(held_.front());
            held_.pop_front();
        }
        reply();
    }

    void writeUserBooleanDefaultForValue(bool value, const std::string& key, const std::string& applicationID,
                                         ErrorReply reply) override {
        note(fmt("write", key, applicationID) + (value ? "=true" : "=false"));
        answer([this, value, key, applicationID, reply] {
            if (!preferenceError) {
                platform::Preferences preferences(applicationID);
                preferences.set(key, platform::Value(value));
                preferences.synchronize();
            }
            reply(preferenceError);
        });
    }
    void clearUserDefault(const std::string& key, const std::string& applicationID, ErrorReply reply) override {
        note(fmt("clear", key, applicationID));
        answer([this, key, applicationID, reply] {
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
    static std::string fmt(const char* op, const std::string& key, const std::string& domain) {
        return std::string(op) + " " + domain + " " + key;
    }
    void note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    void answer(std::function<void()> reply) {
        {
            std::lock_guard lock(mutex_);
            if (holdReplies) {
                held_.push_back(std::move(reply));
                changed_.notify_all();
                return;
            }
        }
        reply();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::optional<platform::Value> written_;
    std::deque<std::function<void()>> held_;
};
