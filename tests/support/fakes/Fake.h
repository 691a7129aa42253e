#pragma once
// What every fake of a neighbour protocol shares: a record of its calls, a
// table of answers by operation name, and replies it may keep until the test
// lets them go.
//
// - calls: one line per call, the operation's name and its arguments
//   separated by spaces ("writeMiniDrummetCookieForUser 501",
//   "setInForcedEnrollmentMode 1"); flags read 1 or 0. `observer`, when set, sees every line as well, so a test
//   can keep the order across several fakes in one journal.
// - answers: what an operation answers, by its name; an operation without an
//   entry answers the fake's default (its interface's failure or empty value
//   unless the fake says otherwise). The value's type must be the one the
//   operation answers (bool for a flag, std::optional<std::string> for a name).
// - replies: with holdReplies(true) the completions of the operations that
//   take one are kept, in order, until releaseOneReply()/releaseReplies().
//
// Thread-safe: fakes are called from the flow's and the bus's threads.

#include "support/CallRecorder.h"

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace fakes {

class AnswerTable {
public:
    template <typename T>
    void set(std::string_view operation, T value) {
        std::lock_guard lock(mutex_);
        answers_[std::string(operation)] = std::move(value);
    }
    void clear(std::string_view operation);

    // The answer set for `operation`, else `fallback`. An answer of another
    // type is a mistake of the test: it fails and `fallback` is answered.
    template <typename T>
    T get(std::string_view operation, T fallback) const {
        std::lock_guard lock(mutex_);
        auto it = answers_.find(operation);
        if (it == answers_.end()) return fallback;
        if (const T* value = std::any_cast<T>(&it->second)) return *value;
        ADD_FAILURE() << "the answer set for " << operation << " is not of the type it answers";
        return fallback;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::any, std::less<>> answers_;
};

class Fake {
public:
    mutable testing_support::CallRecorder calls;
    AnswerTable answers;
    std::function<void(const std::string&)> observer;

    void holdReplies(bool hold);
    std::size_t heldReplies() const;
    // Waits (real time, bounded: the caller may be on another thread) until
    // at least `count` replies are kept.
    bool waitForHeldReplies(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    void releaseOneReply();
    void releaseReplies();

protected:
    Fake() = default;
    ~Fake() = default;

    void record(std::string line) const;
    static std::string flag(bool value) { return value ? "1" : "0"; }
    template <typename T>
    T answerOf(std::string_view operation, T fallback) const {
        return answers.get(operation, std::move(fallback));
    }
    // Runs `reply` now, or keeps it while replies are held.
    void respond(std::function<void()> reply) const;
    // Records `line` and answers with `reply`, now or once released. A held
    // reply is kept before the line shows, so a test that saw the call can
    // release its reply.
    void respond(std::string line, std::function<void()> reply) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool hold_ = false;
    mutable std::deque<std::function<void()>> held_;
};

}  // namespace fakes
