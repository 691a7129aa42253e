#pragma once
// Records what the reply blocks of the daemon client receive, as text, so a
// table can state each operation's expected reply in one line.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/SecretDictionary.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace daemons_testing {

inline std::string describe(bool value) { return value ? "YES" : "NO"; }
inline std::string describe(std::int32_t value) { return std::to_string(value); }
inline std::string describe(std::uint32_t value) { return std::to_string(value); }
inline std::string describe(std::int64_t value) { return std::to_string(value); }
inline std::string describe(std::uint64_t value) { return std::to_string(value); }
inline std::string describe(double value) { return std::to_string(value); }
inline std::string describe(const platform::Value& value) { return value.isNull() ? "nil" : value.description(); }
inline std::string describe(const std::optional<platform::Value>& value) { return value ? describe(*value) : "nil"; }
inline std::string describe(const std::optional<std::string>& value) { return value ? *value : "nil"; }
inline std::string describe(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "nil"; }
inline std::string describe(const std::optional<double>& value) { return value ? std::to_string(*value) : "nil"; }
inline std::string describe(const std::optional<platform::Secret>& value) { return value ? "<secret>" : "nil"; }
inline std::string describe(const platform::ipc::SecretDictionary& value) {
    return value.values().empty() && value.secrets().empty() ? "nil" : value.description();
}
inline std::string describe(const std::optional<platform::ipc::SecretDictionary>& value) {
    return value ? describe(*value) : "nil";
}
inline std::string describe(const std::optional<platform::Error>& value) {
    if (!value)
        return "nil";
    return value->domain == platform::ipc::IpcError::kDomain ? "delivery error" : "error " + value->domain;
}

class ReplyRecorder {
public:
    ReplyRecorder() = default;
    ReplyRecorder(const ReplyRecorder&) = delete;
    ReplyRecorder& operator=(const ReplyRecorder&) = delete;

    // A reply block that records its values, joined by ", ". The block keeps
    // what it records into alive by itself: a waiter that has seen the reply
    // may end its test, and destroy the recorder, while the thread that
    // delivered the reply is still on its way out of the block.
    template <typename... T>
    std::function<void(T...)> block() {
        return [state = state_](T... values) {
            std::vector<std::string> parts = {describe(values)...};
            std::string text;
            for (std::size_t i = 0; i < parts.size(); ++i)
                text += (i ? ", " : "") + parts[i];
            std::lock_guard lock(state->mutex);
            state->replies.push_back(text);
            state->changed.notify_all();
        };
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, timeout, [&] { return state_->replies.size() >= count; });
    }
    std::vector<std::string> replies() const {
        std::lock_guard lock(state_->mutex);
        return state_->replies;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> replies;
    };
    const std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Calls every row of an operation table at once, each on a thread of its own
// (a synchronous operation blocks its caller until its reply), and answers
// each row's recorder once every call has returned.
template <typename Row, typename Client>
std::vector<std::unique_ptr<ReplyRecorder>> callEachOnItsOwnThread(const std::vector<Row>& rows, Client& client) {
    std::vector<std::unique_ptr<ReplyRecorder>> recorders;
    for (std::size_t i = 0; i < rows.size(); ++i)
        recorders.push_back(std::make_unique<ReplyRecorder>());
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < rows.size(); ++i)
        callers.emplace_back([&, i] { rows[i].call(client, *recorders[i]); });
    for (auto& caller : callers)
        caller.join();
    return recorders;
}

}  // namespace daemons_testing
