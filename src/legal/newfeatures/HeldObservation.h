#pragma once
// An observation of a notification that any thread may end, also the thread
// of its first delivery, which can come before the registering call has
// returned. Registering and keeping the token happen under one lock, so an
// end that races the registration waits for the token and removes it,
// instead of finding nothing and leaving the observation running for good.

#include "platform/notify/NotificationToken.h"

#include <functional>
#include <mutex>
#include <optional>

class HeldObservation {
public:
    using Register = std::function<platform::NotificationToken()>;

    // Registers (under the lock) and keeps the token; an observation already
    // held is replaced.
    void start(const Register& registerObserver);
    // Ends the observation; nothing when none is held.
    void end();
    bool isHeld() const;

private:
    mutable std::mutex mutex_;
    std::optional<platform::NotificationToken> token_;
};
