#pragma once
// Implementation of platform::onceOnly (included by Sync.h).
//
// std::function must be copyable and copies of a completion handler travel
// through queues, so every copy of the wrapper shares one state: the handler,
// whether it was called, and what to call it in a message.

#include "platform/dispatch/Assert.h"

#include <string>

namespace platform {
namespace detail {

template <typename... Args>
class OnceOnlyState {
public:
    OnceOnlyState(std::function<void(Args...)> handler, const char* what, bool mustBeCalled)
        : handler_(std::move(handler)), what_(what ? what : "completion handler"), mustBeCalled_(mustBeCalled) {}

    OnceOnlyState(const OnceOnlyState&) = delete;
    OnceOnlyState& operator=(const OnceOnlyState&) = delete;

    // The last copy of the handler is gone: it can never be called now.
    ~OnceOnlyState() {
        if (mustBeCalled_ && !called_.load())
            dispatchAssertionFailed(std::string(what_) + " was destroyed without being called");
    }

    void call(Args... args) {
        if (called_.exchange(true))
            dispatchAssertionFailed(std::string(what_) + " was called more than once");
        handler_(std::forward<Args>(args)...);
    }

private:
    std::function<void(Args...)> handler_;
    const char* what_;
    bool mustBeCalled_;
    std::atomic<bool> called_{false};
};

}  // namespace detail

template <typename... Args>
std::function<void(Args...)> onceOnly(std::function<void(Args...)> handler, const char* what, bool mustBeCalled) {
#ifdef NDEBUG
    (void)what;
    (void)mustBeCalled;
    return handler;
#else
    if (!handler)
        return handler;
    auto state = std::make_shared<detail::OnceOnlyState<Args...>>(std::move(handler), what, mustBeCalled);
    return [state](Args... args) { state->call(std::forward<Args>(args)...); };
#endif
}

template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, decltype(std::function(std::declval<F>()))>)
auto onceOnly(F&& handler, const char* what, bool mustBeCalled) {
    return onceOnly(std::function(std::forward<F>(handler)), what, mustBeCalled);
}

}  // namespace platform
