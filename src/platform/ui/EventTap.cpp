#include "platform/ui/EventTap.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::ui {

namespace {

// The window server's number of each event type: the bit of an event mask
// that selects it. The gestures sit at 30 (magnify) and 31 (swipe).
unsigned eventTypeNumber(EventType type) {
    switch (type) {
        case EventType::MouseDown: return 1;
        case EventType::MouseUp: return 2;
        case EventType::MouseMoved: return 5;
        case EventType::MouseDragged: return 6;
        case EventType::KeyDown: return 10;
        case EventType::KeyUp: return 11;
        case EventType::ScrollWheel: return 22;
        case EventType::Magnify: return 30;
        case EventType::Swipe: return 31;
    }
    return 0;
}

// The live taps of the session, in the order they were made. Held weakly: a
// tap leaves the stream when its owner lets it go.
class TapRegistry {
public:
    static TapRegistry& shared() {
        static TapRegistry registry;
        return registry;
    }

    void add(const std::shared_ptr<EventTap>& tap) {
        std::lock_guard lock(mutex_);
        prune();
        taps_.push_back(tap);
    }

    // The taps alive now; their callbacks run outside the lock, so a callback
    // may make or drop taps.
    std::vector<std::shared_ptr<EventTap>> live() {
        std::lock_guard lock(mutex_);
        prune();
        std::vector<std::shared_ptr<EventTap>> out;
        out.reserve(taps_.size());
        for (const auto& weak : taps_) {
            if (auto tap = weak.lock()) out.push_back(std::move(tap));
        }
        return out;
    }

private:
    void prune() {
        taps_.erase(std::remove_if(taps_.begin(), taps_.end(), [](const auto& weak) { return weak.expired(); }),
                    taps_.end());
    }

    std::mutex mutex_;
    std::vector<std::weak_ptr<EventTap>> taps_;
};

}  // namespace

std::shared_ptr<EventTap> EventTap::create(std::uint64_t eventMask, Callback callback) {
    auto tap = std::make_shared<EventTap>(Token{}, eventMask, std::move(callback));
    TapRegistry::shared().add(tap);
    return tap;
}

EventTap::EventTap(Token, std::uint64_t eventMask, Callback callback)
    : mask_(eventMask), callback_(std::move(callback)) {}

EventTap::~EventTap() = default;

void EventTap::setEnabled(bool enabled) { enabled_ = enabled; }

bool EventTap::dropsEvent(const Event& event) {
    const std::uint64_t bit = std::uint64_t{1} << eventTypeNumber(event.type);
    for (const auto& tap : TapRegistry::shared().live()) {
        if (!tap->enabled_ || (tap->mask_ & bit) == 0 || !tap->callback_) continue;
        if (tap->callback_(event)) return true;
    }
    return false;
}

}  // namespace platform::ui
