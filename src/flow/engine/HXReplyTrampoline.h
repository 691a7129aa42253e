#pragma once
// Asks something that answers through a reply, and tells the caller whether
// the answer came before the question returned. A loop over many items that
// mostly answer at once (the walk over the catalogue) then runs as a plain
// loop instead of growing the stack one frame per item; only a late answer
// continues through `later`, on whatever thread it arrives.
//
// A reply called more than once is ignored after the first call.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

template <typename T>
std::optional<T> answerNowOrLater(const std::function<void(std::function<void(T)>)>& ask,
                                  std::function<void(T)> later) {
    struct State {
        std::mutex mutex;
        bool returned = false;
        bool answered = false;
        std::optional<T> early;
        std::function<void(T)> later;
    };
    auto state = std::make_shared<State>();
    state->later = std::move(later);
    ask([state](T value) {
        std::unique_lock lock(state->mutex);
        if (state->answered) return;
        state->answered = true;
        if (!state->returned) {
            state->early = std::move(value);
            return;
        }
        auto continuation = std::move(state->later);
        lock.unlock();
        continuation(std::move(value));
    });
    std::lock_guard lock(state->mutex);
    state->returned = true;
    if (state->early) state->later = nullptr;
    return std::move(state->early);
}
