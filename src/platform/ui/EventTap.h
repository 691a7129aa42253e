#pragma once
// A filter at the head of the login session's event stream: it sees the
// events of the types in its mask before any window does and drops those its
// callback answers true for. The window server may refuse to make one.
// Main thread.

#include "platform/ui/Event.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::ui {

class EventTap {
public:
    // Answers true to drop the event.
    using Callback = std::function<bool(const Event&)>;

    // A tap for the event types whose bits are set in the mask (bit n is the
    // event type with number n); nothing when the window server refuses.
    static std::shared_ptr<EventTap> create(std::uint64_t eventMask, Callback callback);
    ~EventTap();
    EventTap(const EventTap&) = delete;
    EventTap& operator=(const EventTap&) = delete;

    // A tap filters only while enabled (it is made disabled).
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    std::uint64_t eventMask() const { return mask_; }

    // Whether an enabled tap drops the event (called by the application
    // before it delivers an event).
    static bool dropsEvent(const Event& event);

    struct Token {};
    EventTap(Token, std::uint64_t eventMask, Callback callback);

private:
    std::uint64_t mask_;
    Callback callback_;
    bool enabled_ = false;
};

}  // namespace platform::ui
