#pragma once
// What NotificationCenter::addObserver returns: the observation lasts as long
// as the token. Destroying or reset()ting it removes the observer; a delivery
// already queued for it then does nothing. A default token observes nothing.

#include <memory>

namespace platform {

namespace detail {
class ObserverRegistry;
struct Observation;
}

class NotificationToken {
public:
    NotificationToken() = default;
    NotificationToken(std::weak_ptr<detail::ObserverRegistry> registry, std::shared_ptr<detail::Observation> observer);
    ~NotificationToken();

    NotificationToken(NotificationToken&& other) noexcept = default;
    NotificationToken& operator=(NotificationToken&& other) noexcept;
    NotificationToken(const NotificationToken&) = delete;
    NotificationToken& operator=(const NotificationToken&) = delete;

    // Removes the observer now. Does nothing on an empty token.
    void reset();
    explicit operator bool() const { return observer_ != nullptr; }

private:
    std::weak_ptr<detail::ObserverRegistry> registry_;
    std::shared_ptr<detail::Observation> observer_;
};

}  // namespace platform
